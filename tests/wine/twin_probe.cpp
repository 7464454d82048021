// A tool body for comparing the POSIX and the Windows build: argument 1 names
// what to do.
//
//   ini <queries> <answers>   each line of <queries> (UTF-8, LF) is
//                             file TAB section TAB key TAB default; each line
//                             of <answers> is what TIniFile::ReadString gives
//                             for it, in UTF-8
//   message <text>            shows <text> in the message dialog
//   fail <text>               raises EFOpenError with <text>: the failure
//                             report, exit code 1
//   fresh <file> <answers>    for files of several sizes and each kind of
//                             save over the input: writes <file>, loads it
//                             at once (changed just now, so the save's check
//                             hashes it), saves it back unchanged; a line of
//                             <answers> per row: its name, then "same" when
//                             <file> then holds its bytes, or what failed
//
// Settings file names must be full paths: the Windows profile functions look
// for a bare name in the Windows folder.
#include <functional>
#include <string>
#include <vector>

#include "failures.h"
#include "ini_file.h"
#include "platform.h"
#include "save_protocol.h"
#include "string_list.h"
#include "tool_frame.h"

namespace {

std::vector<Text> SplitAt(const Text& text, char16_t mark) {
  std::vector<Text> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == mark) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

void AnswerQueries(const Text& queryFile, const Text& answerFile) {
  platform::ReadResult read = platform::ReadWholeFile(queryFile);
  if (!read.result.ok) throw EFOpenError(queryFile);
  const Text queries = TextFromUtf8(std::string_view(read.data, read.size));
  platform::FreeLarge(read.data, read.size);

  std::string answers;
  for (const Text& line : SplitAt(queries, u'\n')) {
    if (line.empty()) continue;
    std::vector<Text> fields = SplitAt(line, u'\t');
    fields.resize(4);
    TIniFile settings(fields[0]);
    answers += Utf8FromText(settings.ReadString(fields[1], fields[2], fields[3]));
    answers += '\n';
  }

  platform::SaveStream out;
  if (!out.Open(answerFile).ok || !out.Write(answers.data(), answers.size()).ok || !out.Commit().ok) {
    throw EFCreateError(answerFile);
  }
}

void WriteFile(const Text& name, const std::string& bytes) {
  platform::SaveStream out;
  if (!out.Open(name).ok || !out.Write(bytes.data(), bytes.size()).ok || !out.Commit().ok) {
    throw EFCreateError(name);
  }
}

std::string ReadFile(const Text& name) {
  platform::ReadResult read = platform::ReadWholeFile(name);
  if (!read.result.ok) throw EFOpenError(name);
  std::string bytes(read.data, read.size);
  platform::FreeLarge(read.data, read.size);
  return bytes;
}

// One kind of save of a loaded list back over its file.
struct SaveKind {
  const char* what;
  std::function<void(TStringList& list, const Text& name)> save;
};

// Each row's load comes right after its file was written: it asks whether
// the file changed just now before it reads, so every save checks the
// file's hash.
void SaveFreshFiles(const Text& file, const Text& answerFile) {
  const SaveKind kinds[] = {
      {"SaveToFile", [](TStringList& list, const Text& name) { list.SaveToFile(name); }},
      {"SaveToFileAfter",
       [](TStringList& list, const Text& name) { list.SaveToFileAfter(name, [&list] { list.Settle(list.Count()); }); }},
      {"SaveLinesTo",
       [](TStringList& list, const Text& name) {
         list.SaveLinesTo(name, [&list](TStringList::LineOut& out) {
           for (int32_t i = 0; i < list.Count(); ++i) out.Keep(i);
         });
       }},
  };
  std::string answers;
  for (const size_t size : {size_t{100}, size_t{300'000}, size_t{2'000'000}, size_t{7'000'000}}) {
    std::string bytes;
    // Appended piece by piece: GCC 12 warns of its own bug (105651) in a chain of std::string +.
    for (int i = 0; bytes.size() < size; ++i) {
      bytes += 'N';
      bytes += std::to_string(i);
      bytes += " G01 X1\r\n";
    }
    for (const SaveKind& kind : kinds) {
      answers += std::to_string(size);
      answers += ' ';
      answers += kind.what;
      answers += ": ";
      std::string answer;
      WriteFile(file, bytes);
      TStringList list;
      list.LoadFromFile(file);
      try {
        kind.save(list, file);
        answer = ReadFile(file) == bytes ? "same" : "other bytes";
      } catch (const Exception& failure) {
        answer = failure.ClassName();
        answer += ' ';
        answer += Utf8FromText(failure.Message());
      }
      answers += answer;
      answers += '\n';
    }
  }
  WriteFile(answerFile, answers);
}

}  // namespace

void ToolMain() {
  const Text command = ArgumentText(1);
  if (command == u"ini") {
    AnswerQueries(ArgumentText(2), ArgumentText(3));
  } else if (command == u"message") {
    ShowToolMessage(ArgumentText(2));
  } else if (command == u"fresh") {
    SaveFreshFiles(ArgumentText(2), ArgumentText(3));
  } else if (command == u"fail") {
    throw EFOpenError(ArgumentText(2));
  }
  EndRun();
}
