#include "ini_text.h"

#include <vector>

#include "code_pages.h"

namespace {

// ---------------------------------------------------------------------------
// Coding

enum class Coding { Ansi, Utf8, Utf16Le };

struct DecodedFile {
  Coding coding = Coding::Ansi;
  Text text;
  std::string tail;  // an odd last byte of a UTF-16 file, kept as it was
};

DecodedFile Decode(std::string_view bytes) {
  DecodedFile file;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    file.coding = Coding::Utf16Le;
    const size_t units = (bytes.size() - 2) / 2;
    file.text.resize(units);
    for (size_t i = 0; i < units; ++i) {
      const auto low = static_cast<unsigned char>(bytes[2 + 2 * i]);
      const auto high = static_cast<unsigned char>(bytes[3 + 2 * i]);
      file.text[i] = static_cast<char16_t>(low | (high << 8));
    }
    if ((bytes.size() - 2) % 2 != 0) file.tail = std::string(bytes.substr(bytes.size() - 1));
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    // TextFromUtf8 keeps malformed bytes as lone surrogates, so they survive a write.
    file.coding = Coding::Utf8;
    file.text = TextFromUtf8(bytes.substr(3));
  } else {
    // Every byte is one code unit and goes back to the same byte.
    code_pages::AppendDecodedWindows1252(bytes.data(), bytes.size(), file.text);
  }
  return file;
}

std::string Encode(const DecodedFile& file) {
  std::string out;
  switch (file.coding) {
    case Coding::Utf16Le:
      out.reserve(2 + 2 * file.text.size() + file.tail.size());
      out += "\xFF\xFE";
      for (char16_t unit : file.text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
      }
      break;
    case Coding::Utf8:
      out = "\xEF\xBB\xBF" + Utf8FromText(file.text);
      break;
    case Coding::Ansi:
      code_pages::AppendEncodedWindows1252(file.text.data(), file.text.size(), out);
      break;
  }
  out += file.tail;
  return out;
}

// ---------------------------------------------------------------------------
// Lines

struct Line {
  size_t start = 0;  // first code unit
  size_t end = 0;    // one past the content, where the line end begins
  size_t next = 0;   // one past the line end
};

std::vector<Line> SplitLines(TextView text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    size_t next = end;
    if (next < text.size()) {
      next += (text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n') ? 2 : 1;
    }
    lines.push_back({start, end, next});
    start = next;
  }
  return lines;
}

// The first line end in the text, or CR LF when it has none.
TextView LineEndOf(TextView text, const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (line.next > line.end) return text.substr(line.end, line.next - line.end);
  }
  return u"\r\n";
}

// Blanks around lines, names and values: the C white space characters and
// the old end-of-file mark Ctrl-Z, as the Windows profile reader skips them.
bool IsIniBlank(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r') || unit == 0x1A; }

TextView TrimIniBlanks(TextView text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsIniBlank(text[first])) ++first;
  while (last > first && IsIniBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// One pair of matching double or single quotes around a value goes.
TextView Unquoted(TextView value) {
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\'')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

enum class Kind { Blank, Comment, Section, Entry };

struct ParsedLine {
  Kind kind = Kind::Blank;
  TextView name;          // section or key name, without blanks
  bool hasValue = false;  // an entry with its =
  // In the line: where the value begins (after = and its blanks), or for an
  // entry without = where its name ends.
  size_t valueFrom = 0;
};

ParsedLine ParseLine(TextView line) {
  ParsedLine parsed;
  const TextView content = TrimIniBlanks(line);
  if (content.empty()) return parsed;
  // The name runs to the last closing bracket; what follows it is ignored.
  // Without one the line opens nothing, and the section above goes on.
  const size_t close = content.rfind(u']');
  if (content.front() == u'[' && close != TextView::npos) {
    parsed.kind = Kind::Section;
    parsed.name = TrimIniBlanks(content.substr(1, close - 1));
    return parsed;
  }
  if (content.front() == u';') {
    parsed.kind = Kind::Comment;
    return parsed;
  }
  parsed.kind = Kind::Entry;
  const size_t equals = line.find(u'=');
  if (equals == TextView::npos) {
    // A key without a value: it is found, and gives the default.
    parsed.name = content;
    parsed.valueFrom = static_cast<size_t>(content.data() - line.data()) + content.size();
    return parsed;
  }
  parsed.hasValue = true;
  parsed.name = TrimIniBlanks(line.substr(0, equals));
  size_t from = equals + 1;
  while (from < line.size() && IsIniBlank(line[from])) ++from;
  parsed.valueFrom = from;
  return parsed;
}

char16_t FoldAscii(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit; }

bool SameName(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

TextView LineText(TextView text, const Line& line) { return text.substr(line.start, line.end - line.start); }

// Where the first section of that name and, in it, the first entry of that
// key stand. The lines before the first header form the section with the
// empty name.
struct Found {
  bool section = false;
  bool key = false;
  size_t entry = 0;       // line index of the key's entry
  bool hasValue = false;  // whether that entry has its =
  size_t valueFrom = 0;   // in the key's line
  // Where a new entry goes: after this line (the section's last entry, else
  // its header), or at the very start for an empty unnamed section.
  bool afterLine = false;
  size_t insertAfter = 0;
};

Found FindKey(TextView text, const std::vector<Line>& lines, TextView section, TextView key) {
  Found found;
  size_t i = 0;
  if (!section.empty()) {
    for (; i < lines.size(); ++i) {
      const ParsedLine parsed = ParseLine(LineText(text, lines[i]));
      if (parsed.kind == Kind::Section && SameName(parsed.name, section)) break;
    }
    if (i == lines.size()) return found;
    found.afterLine = true;
    found.insertAfter = i++;
  }
  found.section = true;
  for (; i < lines.size(); ++i) {
    const ParsedLine parsed = ParseLine(LineText(text, lines[i]));
    if (parsed.kind == Kind::Section) break;
    if (parsed.kind != Kind::Entry) continue;
    found.afterLine = true;
    found.insertAfter = i;
    if (!found.key && SameName(parsed.name, key)) {
      found.key = true;
      found.entry = i;
      found.hasValue = parsed.hasValue;
      found.valueFrom = parsed.valueFrom;
    }
  }
  return found;
}

Text CutToLimit(TextView value) {
  return Text(value.substr(0, static_cast<size_t>(kIniValueLimit)));
}

}  // namespace

Text IniReadValue(std::string_view fileBytes, TextView section, TextView key, TextView defaultValue) {
  const DecodedFile file = Decode(fileBytes);
  const std::vector<Line> lines = SplitLines(file.text);
  // The unnamed lines before the first header are never read from.
  const Found found = section.empty() ? Found() : FindKey(file.text, lines, section, key);
  if (!found.key || !found.hasValue) {
    // The default loses its trailing spaces (all but its first character)
    // and its quotes, as a stored value would.
    size_t length = defaultValue.size();
    while (length > 1 && defaultValue[length - 1] == u' ') --length;
    return CutToLimit(Unquoted(defaultValue.substr(0, length)));
  }
  const TextView value = Unquoted(TrimIniBlanks(LineText(file.text, lines[found.entry]).substr(found.valueFrom)));
  return CutToLimit(value);
}

std::string IniWriteValue(std::string_view fileBytes, TextView section, TextView key, TextView value) {
  DecodedFile file = Decode(fileBytes);
  const std::vector<Line> lines = SplitLines(file.text);
  const Text lineEnd(LineEndOf(file.text, lines));
  const Found found = FindKey(file.text, lines, section, key);
  Text& text = file.text;

  if (found.key) {
    const Line& line = lines[found.entry];
    const Text replacement = found.hasValue ? Text(value) : JoinTexts({u"=", value});
    text.replace(line.start + found.valueFrom, line.end - line.start - found.valueFrom, replacement);
    return Encode(file);
  }

  const Text entry = JoinTexts({key, u"=", value, lineEnd});
  if (found.section && !found.afterLine) {
    text.insert(0, entry);
    return Encode(file);
  }
  if (found.section) {
    const Line& after = lines[found.insertAfter];
    // A last line without an end gets one before the new line follows it.
    const Text insertion = after.next == after.end ? lineEnd + entry : entry;
    text.insert(after.next, insertion);
    return Encode(file);
  }

  if (!text.empty() && text.back() != u'\r' && text.back() != u'\n') text += lineEnd;
  text += JoinTexts({u"[", section, u"]", lineEnd});
  text += entry;
  return Encode(file);
}
