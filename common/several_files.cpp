/*
 * Turns a marked argument list into one run per file and folds the results into a single message.
 * RunSeveralFiles finishes each run before the next, has OutcomeOfRun reduce it to a name, a
 * failure flag and a text, and lets SummaryOf join these once all runs are done.
 */
#include "several_files.h"

#include "failure_texts.h"
#include "file_names.h"
#include "platform.h"
#include "tool_frame.h"

namespace {

// CR LF and CR become LF; the line feeds at the end go.
Text LinesOf(const Text& shown) {
  Text lines;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == u'\r') {
      // The CR is dropped here and its LF is copied on the next pass, so CR CR LF gives two line
      // feeds.
      if (i + 1 < shown.size() && shown[i + 1] == u'\n') continue;
      lines.push_back(u'\n');
      continue;
    }
    lines.push_back(shown[i]);
  }
  while (!lines.empty() && lines.back() == u'\n') lines.pop_back();
  return lines;
}

}  // namespace

SeveralFiles SeveralFilesOf(const std::vector<Text>& arguments) {
  SeveralFiles several;
  // The emptiness test must come first, since arguments[0] needs an element.
  if (arguments.empty() || arguments[0] != kSeveralFilesMarker) return several;
  several.marked = true;
  several.files.assign(arguments.begin() + 1, arguments.end());
  return several;
}

FileOutcome OutcomeOfRun(const Text& name, bool started, int32_t exitCode, const std::string& errorOutput) {
  FileOutcome outcome;
  outcome.name = name;
  outcome.failed = !started || exitCode != 0;
  if (!started) {
    outcome.shown = NotStartedFailureText() + u".";
    return outcome;
  }
  outcome.shown = LinesOf(TextFromUtf8(errorOutput));
  // Output of line ends alone counts as silent too, as LinesOf has emptied it; a silent success
  // stays empty.
  if (outcome.failed && outcome.shown.empty()) outcome.shown = EndedSilentlyFailureText(exitCode) + u".";
  return outcome;
}

SeveralSummary SummaryOf(const std::vector<FileOutcome>& outcomes) {
  SeveralSummary summary;
  for (const FileOutcome& outcome : outcomes) {
    // Taken before the skip below, so a failure counts even without text.
    summary.anyFailed = summary.anyFailed || outcome.failed;
    if (outcome.shown.empty()) continue;
    // Put in front of later entries only, so skipped outcomes leave no blank lines.
    if (!summary.text.empty()) summary.text += u"\n";
    summary.text += JoinTexts({NamePart(outcome.name), u": ", outcome.shown});
  }
  return summary;
}

void RunSeveralFiles(const std::vector<Text>& files) {
  std::vector<FileOutcome> outcomes;
  for (const Text& file : files) {
    const platform::FileRun run = platform::RunOnOneFile(file);
    outcomes.push_back(OutcomeOfRun(file, run.started, run.exitCode, run.errorOutput));
  }
  const SeveralSummary summary = SummaryOf(outcomes);
  if (summary.anyFailed) {
    // Ended by a line end, as the failure report is.
    ShowFailureReport(summary.text + u"\n");
    platform::EndProcess(1);
  }
  if (!summary.text.empty()) ShowToolMessage(summary.text);
  EndRun();
}
