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
//
// Settings file names must be full paths: the Windows profile functions look
// for a bare name in the Windows folder.
#include <string>
#include <vector>

#include "ini_file.h"
#include "platform.h"
#include "save_protocol.h"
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

}  // namespace

void ToolMain() {
  const Text command = ArgumentText(1);
  if (command == u"ini") {
    AnswerQueries(ArgumentText(2), ArgumentText(3));
  } else if (command == u"message") {
    ShowToolMessage(ArgumentText(2));
  } else if (command == u"fail") {
    throw EFOpenError(ArgumentText(2));
  }
  EndRun();
}
