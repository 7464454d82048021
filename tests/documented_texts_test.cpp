// Every text a program can show stands in both guides, in docs/tools.md and
// in the manual page of each program that can show it. The texts are read
// from the sources where they live, so a new message fails here until it is
// written down:
//
//   common/failure_texts.cpp      every u"..." literal (the failures' texts)
//   common/save_protocol.cpp      every u"..." literal (the save's reasons)
//   common/failures.h             the failure kinds the report names
//   any source of the frame or a tool
//                                 the literals of a call that shows a message
//                                 (ShowToolMessage, ShowMessageDialog,
//                                 ShowFailureDialog) and of a constant named
//                                 k...Message
//
// A literal stands for the words it holds: it is trimmed, and one without a
// letter ("]", ")") is no text. The documents are compared with every run of
// blanks and line ends as one blank, so a text may wrap. A text from
// separator/, mcode/ or figurelayout/ belongs to that program's manual page,
// a text of the frame to all three but for the exemptions below.
// GCC 12 takes a std::function inside std::regex's automaton for maybe
// uninitialized: a false alarm in its own headers, silenced for them alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <functional>
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = SOURCE_DIR;
const std::vector<std::string> kPrograms = {"korbel", "vasto", "lumbrant"};

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A source file as code without comments and preprocessor lines, each
// string literal replaced by "\x01N\x02" (N its index in literals), and the
// literals' unescaped text; wide holds those written u"...".
struct ScannedSource {
  std::string code;
  std::vector<std::string> literals;
  std::vector<std::string> wide;
};

// The text of the quoted literal at source[at] (the opening quote); at ends
// past the closing quote. \" \\ \r \n \t are unescaped, others kept.
std::string ReadQuoted(const std::string& source, size_t& at, char quote) {
  std::string text;
  for (++at; at < source.size() && source[at] != quote; ++at) {
    if (source[at] != '\\' || at + 1 >= source.size()) {
      text += source[at];
      continue;
    }
    const char escaped = source[++at];
    text += escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  ++at;
  return text;
}

ScannedSource ScanSource(const std::string& source) {
  ScannedSource scanned;
  size_t at = 0;
  while (at < source.size()) {
    if (source.compare(at, 2, "//") == 0) {
      at = source.find('\n', at);
      if (at == std::string::npos) at = source.size();
    } else if (source.compare(at, 2, "/*") == 0) {
      const size_t end = source.find("*/", at + 2);
      at = end == std::string::npos ? source.size() : end + 2;
    } else if (source[at] == '#' && (at == 0 || source[at - 1] == '\n')) {
      at = source.find('\n', at);
      if (at == std::string::npos) at = source.size();
    } else if (source[at] == '\'' && (at == 0 || !std::isdigit(static_cast<unsigned char>(source[at - 1])))) {
      scanned.code += '\'' + ReadQuoted(source, at, '\'') + '\'';
    } else if (source[at] == '"') {
      const bool wide = at > 0 && source[at - 1] == 'u';
      const std::string text = ReadQuoted(source, at, '"');
      if (wide) scanned.wide.push_back(text);
      scanned.code += "\x01" + std::to_string(scanned.literals.size()) + "\x02";
      scanned.literals.push_back(text);
    } else {
      scanned.code += source[at++];
    }
  }
  return scanned;
}

// The literals inside code[from, to).
std::vector<std::string> LiteralsIn(const ScannedSource& scanned, size_t from, size_t to) {
  static const std::regex kMarker("\x01([0-9]+)\x02");
  std::vector<std::string> found;
  const auto begin = scanned.code.begin() + static_cast<std::ptrdiff_t>(from);
  const auto end = scanned.code.begin() + static_cast<std::ptrdiff_t>(to);
  for (std::sregex_iterator m(begin, end, kMarker), none; m != none; ++m) {
    found.push_back(scanned.literals[std::stoul((*m)[1])]);
  }
  return found;
}

// The literals a program shows: those of a statement that calls one of the
// showing functions, and of a constant named k...Message, to its ';'.
std::vector<std::string> ShownLiterals(const ScannedSource& scanned) {
  static const std::regex kShowing("\\b(ShowToolMessage|ShowMessageDialog|ShowFailureDialog)\\s*\\(|"
                                   "\\bk[A-Za-z0-9_]*Message\\s*(\\[\\s*\\])?\\s*=");
  std::vector<std::string> found;
  for (std::sregex_iterator m(scanned.code.begin(), scanned.code.end(), kShowing), none; m != none; ++m) {
    const size_t from = static_cast<size_t>(m->position());
    size_t to = scanned.code.find(';', from);
    if (to == std::string::npos) to = scanned.code.size();
    for (std::string& literal : LiteralsIn(scanned, from, to)) found.push_back(std::move(literal));
  }
  return found;
}

// The failure kinds of failures.h: FRAME_FAILURE_CLASS(Name, Base); and a
// ClassName() that returns its own literal.
std::vector<std::string> FailureKinds(const ScannedSource& scanned) {
  static const std::regex kKind("FRAME_FAILURE_CLASS\\((\\w+),\\s*\\w+\\);|"
                                "ClassName\\(\\)[^{;]*\\{\\s*return\\s*\x01([0-9]+)\x02");
  std::vector<std::string> found;
  for (std::sregex_iterator m(scanned.code.begin(), scanned.code.end(), kKind), none; m != none; ++m) {
    found.push_back((*m)[1].matched ? (*m)[1].str() : scanned.literals[std::stoul((*m)[2])]);
  }
  return found;
}

// A literal as the words it holds: line ends as blanks, trimmed; empty when
// it holds no letter.
std::string AsText(const std::string& literal) {
  std::string text;
  for (const char c : literal) text += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (const char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) return text;
  }
  return {};
}

// A shown text, with the program it belongs to (empty: the frame's).
struct ShownText {
  std::string text;
  std::string program;
  std::string source;
};

std::string ProgramOf(const fs::path& relative) {
  const std::string folder = relative.begin()->string();
  if (folder == "separator") return "korbel";
  if (folder == "mcode") return "vasto";
  if (folder == "figurelayout") return "lumbrant";
  return {};
}

std::vector<ShownText> CollectShownTexts() {
  std::vector<ShownText> texts;
  auto add = [&texts](const fs::path& relative, const std::vector<std::string>& literals) {
    for (const std::string& literal : literals) {
      const std::string text = AsText(literal);
      if (!text.empty()) texts.push_back({text, ProgramOf(relative), relative.generic_string()});
    }
  };
  for (const char* whole : {"common/failure_texts.cpp", "common/save_protocol.cpp"}) {
    add(whole, ScanSource(ReadWhole(kSourceDir / whole)).wide);
  }
  add("common/failures.h", FailureKinds(ScanSource(ReadWhole(kSourceDir / "common/failures.h"))));
  for (const char* folder : {"common", "separator", "mcode", "figurelayout"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSourceDir / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      add(fs::relative(entry.path(), kSourceDir), ShownLiterals(ScanSource(ReadWhole(entry.path()))));
    }
  }
  return texts;
}

// Texts of the frame that a program cannot show, so its manual page leaves
// them out, and texts no run shows at all (empty programs: every document).
struct Exemption {
  const char* text;
  std::set<std::string> programs;  // empty: no document needs it
  const char* why;
};

const std::vector<Exemption> kExemptions = {
    {"No save is open", {}, "a save used before it was opened: a fault in the code, no run reaches it"},
    {"EStreamError", {}, "the kind the stream failures share; none is raised as it"},
    {"Die Datei wurde seit dem Lesen von einem anderen Programm geändert", {"korbel"},
     "korbel never saves over a file it read"},
    {". TStringList Objektbereich ist 0..", {"lumbrant"}, "lumbrant names only the index"},
    {"In", {"vasto", "lumbrant"}, "only korbel writes its settings file"},
    {"kann nicht geschrieben werden", {"vasto", "lumbrant"}, "only korbel writes its settings file"},
    {"EIniFileException", {"vasto", "lumbrant"}, "only korbel writes its settings file"},
    {"Verzeichnis kann nicht erstellt werden", {"vasto", "lumbrant"}, "only korbel makes a folder"},
    {"EInOutError", {"vasto", "lumbrant"}, "only korbel makes a folder"},
    {"Der Name hat", {"vasto", "lumbrant"}, "only korbel names files after a number"},
    {"Zeichen, mehr als ein Dateisystem erlaubt (", {"vasto", "lumbrant"}, "only korbel names files after a number"},
};

const Exemption* FindExemption(const std::string& text) {
  for (const Exemption& exemption : kExemptions) {
    if (text == exemption.text) return &exemption;
  }
  return nullptr;
}

// A document with every run of blanks and line ends as one blank.
std::string Flattened(const fs::path& path) {
  std::string flat;
  for (const char c : ReadWhole(path)) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (!blank) {
      flat += c;
    } else if (!flat.empty() && flat.back() != ' ') {
      flat += ' ';
    }
  }
  return flat;
}

struct Document {
  std::string name;
  std::string program;  // a manual page's program; empty: every text
};

std::vector<Document> Documents() {
  std::vector<Document> documents = {{"docs/guide/en.txt", {}}, {"docs/guide/de.txt", {}}, {"docs/tools.md", {}}};
  for (const std::string& program : kPrograms) documents.push_back({"packaging/man/" + program + ".1.scd", program});
  return documents;
}

bool Needs(const Document& document, const ShownText& shown) {
  const Exemption* exemption = FindExemption(shown.text);
  if (exemption != nullptr && (exemption->programs.empty() || exemption->programs.count(document.program) > 0)) {
    return false;
  }
  return document.program.empty() || shown.program.empty() || shown.program == document.program;
}

TEST(DocumentedTexts, ScanFindsLiteralsOutsideComments) {
  struct Case { const char* what; std::string source; std::vector<std::string> want; };
  const Case cases[] = {
      {"a call's literals to its end", "ShowToolMessage(u\"File not Found:\" + name);\nf(u\"x\");",
       {"File not Found:"}},
      {"over several lines", "ShowToolMessage(\n    IntToDecimal(n) +\n    u\" Dateien erzeugt.\");",
       {" Dateien erzeugt."}},
      {"a message constant", "inline constexpr char16_t kWrapFailedMessage[] = u\"something goes wrong\";",
       {"something goes wrong"}},
      {"escapes and a quote as a character", "ShowToolMessage(u\"a \\\"b\\\"\\r\\n\" + Text(1, u'\"'));",
       {"a \"b\"\r\n"}},
      {"comments hold no literal", "// ShowToolMessage(u\"old\");\n/* ShowToolMessage(u\"older\"); */ int x;", {}},
      {"other calls and constants are not shown", "const Text kSection = u\"Common\"; Read(u\"test\");", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, ShownLiterals(ScanSource(c.source)));
  }
  EXPECT_EQ((std::vector<std::string>{"EFOpenError", "EInOutError"}),
            FailureKinds(ScanSource("#define FRAME_FAILURE_CLASS(Name, Base) \\\n  x\n"
                                    "FRAME_FAILURE_CLASS(EFOpenError, EStreamError);\n"
                                    "const char* ClassName() const override { return \"EInOutError\"; }")));
}

// Guards the scan itself: texts every release has shown are among those found.
TEST(DocumentedTexts, ScanFindsEachKindOfText) {
  const std::vector<ShownText> texts = CollectShownTexts();
  auto found = [&texts](const std::string& text, const std::string& program) {
    for (const ShownText& shown : texts) {
      if (shown.text == text && shown.program == program) return true;
    }
    return false;
  };
  EXPECT_TRUE(found("File not Found:", "korbel"));
  EXPECT_TRUE(found("Dateien erzeugt.", "korbel"));
  EXPECT_TRUE(found("something goes wrong", "lumbrant"));
  EXPECT_TRUE(found("Anwendungsfehler", ""));
  EXPECT_TRUE(found("Stream-Schreibfehler", ""));
  EXPECT_TRUE(found("Sie ist die Eingabedatei selbst", ""));
  EXPECT_TRUE(found("EFCreateError", ""));
}

TEST(DocumentedTexts, EveryShownTextStandsInEveryDocument) {
  const std::vector<ShownText> texts = CollectShownTexts();
  for (const Document& document : Documents()) {
    const std::string flat = Flattened(kSourceDir / document.name);
    for (const ShownText& shown : texts) {
      if (!Needs(document, shown)) continue;
      EXPECT_NE(std::string::npos, flat.find(shown.text))
          << document.name << " does not say \"" << shown.text << "\" (from " << shown.source << ")";
    }
  }
}

TEST(DocumentedTexts, EveryExemptionNamesAShownText) {
  const std::vector<ShownText> texts = CollectShownTexts();
  for (const Exemption& exemption : kExemptions) {
    bool shown = false;
    for (const ShownText& text : texts) shown = shown || text.text == exemption.text;
    EXPECT_TRUE(shown) << "no source shows \"" << exemption.text << "\" any more: drop its exemption";
  }
}

TEST(DocumentedTexts, GuidesNameTheProjectVersionOnTheirFirstLine) {
  std::smatch version;
  const std::string cmake = ReadWhole(kSourceDir / "CMakeLists.txt");
  ASSERT_TRUE(std::regex_search(cmake, version, std::regex("project\\(\\s*nctools\\s+VERSION\\s+([0-9.]+)")));
  for (const char* guide : {"docs/guide/en.txt", "docs/guide/de.txt"}) {
    std::ifstream in(kSourceDir / guide);
    std::string firstLine;
    std::getline(in, firstLine);
    EXPECT_NE(std::string::npos, firstLine.find(" " + version[1].str())) << guide << ": " << firstLine;
  }
}

}  // namespace
