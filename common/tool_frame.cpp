#include "tool_frame.h"

#include <new>

#include "display_text.h"
#include "failure_texts.h"
#include "file_names.h"
#include "platform.h"
#include "several_files.h"

namespace {

constexpr size_t kTitlePathLimit = 255;
constexpr size_t kModuleNameLimit = 260;
constexpr size_t kReportLimit = 1024;
// Where a program file's code starts when no module answers for an address.
constexpr uintptr_t kAssumedCodeOffset = 4096;

Text applicationTitle;
// Made before the tool starts, so reporting exhausted memory needs none.
const EOutOfMemory* outOfMemory = nullptr;
bool leakReportSwitch = false;
// A run on one file of several (several_files.h): what it would show goes
// to standard error, where the run that started it collects it.
bool oneOfSeveral = false;

Text PartAfterLast(TextView path, char16_t delimiter) {
  const size_t last = path.rfind(delimiter);
  // Without a delimiter the whole path is the name; a path that ends in one gives an empty text.
  return Text(last == TextView::npos ? path : path.substr(last + 1));
}

}  // namespace

int RunToolBody() {
  try {
    outOfMemory = new EOutOfMemory(OutOfMemoryFailureText());
    applicationTitle = TitleFromProgramPath(platform::ProgramPath(), kSystemDelimiters.path);
    oneOfSeveral = platform::IsOneOfSeveral();
    if (!oneOfSeveral) {
      // A file named like the marker is a file (POSIX; no such name exists on Windows).
      const SeveralFiles several = SeveralFilesOf(ArgumentsOfWords(platform::CommandLineWords()));
      if (several.marked && !IsExistingFile(kSeveralFilesMarker)) RunSeveralFiles(several.files);
    }
    ToolMain();
  } catch (const Exception& failure) {
    ReportFailure(failure);
  } catch (const std::bad_alloc&) {
    if (outOfMemory == nullptr) platform::EndProcess(1);
    ReportFailure(*outOfMemory);
  } catch (...) {
    // Not one of the frame's failures: reported with no message.
    ReportFailure(Exception(Text()));
  }
  EndRun();
}

std::vector<Text> ArgumentsOfWords(const std::vector<Text>& words) {
  std::vector<Text> arguments;
  for (size_t i = 1; i < words.size(); ++i) {
    if (!words[i].empty()) arguments.push_back(words[i]);
  }
  return arguments;
}

int32_t ArgumentCount() {
  return static_cast<int32_t>(ArgumentsOfWords(platform::CommandLineWords()).size());
}

Text ArgumentText(int32_t index) {
  if (index == 0) return platform::ProgramPath();
  if (index < 0) return Text();
  std::vector<Text> arguments = ArgumentsOfWords(platform::CommandLineWords());
  // Argument n sits at n - 1, so an index equal to the size is still valid.
  if (static_cast<size_t>(index) > arguments.size()) return Text();
  return std::move(arguments[static_cast<size_t>(index) - 1]);
}

const Text& ApplicationTitle() { return applicationTitle; }

Text TitleFromProgramPath(TextView programPath, char16_t delimiter) {
  // The path is cut before the delimiter is searched, so in a path of more than 255 units the
  // title comes from the last part that begins within them.
  Text name = PartAfterLast(programPath.substr(0, kTitlePathLimit), delimiter);
  const size_t dot = name.find(u'.');
  if (dot != Text::npos) name.resize(dot);
  // Nothing to lower after the first character; substr(1) would also throw on an empty name, as
  // for /opt/nc/.hidden.
  if (name.size() <= 1) return name;
  const Text lowered = platform::LowerCase(name.substr(1));
  // Replaces the whole rest, so the lowered text need not have the same length.
  name.replace(1, Text::npos, lowered);
  return name;
}

void ShowToolMessage(const Text& message) {
  if (oneOfSeveral) {
    platform::WriteToStandardError(message + u"\n");
    return;
  }
  platform::ShowMessageDialog(ApplicationTitle(), message);
}

void ReportFailure(const Exception& failure) {
  // Whatever goes wrong while reporting, the run still ends with exit code 1.
  try {
    const uintptr_t address = failure.Address();
    const platform::Module module = address != 0 ? platform::ModuleOfAddress(address) : platform::Module{};
    const Text modulePath = module.ok ? module.path : platform::ProgramPath();
    const Text text =
        FailureReportText(failure.ClassName(), ModuleNameFromPath(modulePath, kSystemDelimiters.path),
                          ReportedAddress(address, module.ok, module.base), failure.Message());
    ShowFailureReport(text);
  } catch (...) {
  }
  platform::EndProcess(1);
}

void ShowFailureReport(const Text& text) {
  if (oneOfSeveral) {
    platform::WriteToStandardError(LineFeedsOnly(text));
    return;
  }
  platform::ShowFailureDialog(TextFromAscii("Anwendungsfehler"), text);
}

void EndRun() {
  // With the leak report switch on there is still nothing to show: the frame
  // keeps no record of the blocks a tool holds at its end.
  platform::EndProcess(0);
}

void SetLeakReportSwitch() { leakReportSwitch = platform::DebuggerAttached(); }

Text FailureReportText(const char* className, const Text& moduleName, uintptr_t shownAddress,
                       const Text& message) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  Text address(16, u'0');
  uint64_t value = shownAddress;
  // Fills from the last place backwards, four bits a digit: 0x1A2B ends as twelve zeros and 1A2B.
  for (size_t i = 16; i-- > 0; value >>= 4) address[i] = static_cast<char16_t>(kHexDigits[value & 0xF]);

  // The test for empty must come first, as back() is not defined on an empty text.
  const bool needsEndMark = !message.empty() && message.back() != u'.';
  Text text = JoinTexts({u"Exception ", TextFromAscii(className), u" in Modul ", moduleName, u" bei ", address,
                         u".\r\n", message, needsEndMark ? u"." : u"", u"\r\n"});
  // Cuts from the end, so an overlong message loses its tail together with the end mark and the
  // line break.
  if (text.size() > kReportLimit) text.resize(kReportLimit);
  return text;
}

uintptr_t ReportedAddress(uintptr_t codeAddress, bool moduleKnown, uintptr_t moduleBase) {
  if (codeAddress == 0) return 0;
  return codeAddress - (moduleKnown ? moduleBase : kAssumedCodeOffset);
}

Text ModuleNameFromPath(TextView modulePath, char16_t delimiter) {
  Text name = PartAfterLast(modulePath, delimiter);
  if (name.size() > kModuleNameLimit) name.resize(kModuleNameLimit);
  return name;
}
