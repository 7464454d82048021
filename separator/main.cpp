// korbel: writes every NC program of one file to a part file of its own, in
// a folder named after the file below the machine directory of its settings.
//
//   korbel D:\nc\JOB12.NC   (machinedir=c:\temp, PrgNumberLen=6)
//     c:\temp\JOB12\JOB12.NC   the first program
//     c:\temp\JOB12\P000012    a later program with the line P12
//     message "2 Dateien erzeugt."
//
// The input file is only read, a piece at a time, and each program is
// written out as soon as its end is read. Failures of the frame (an
// unreadable input, one that changes while it is read, a settings file or
// part file that cannot be written) are not caught here; they end the run
// through the failure report, and the parts named before stay.
#include "failure_texts.h"
#include "failures.h"
#include "file_names.h"
#include "ini_file.h"
#include "ordered_saves.h"
#include "separate.h"
#include "streamed_input.h"
#include "text.h"
#include "tool_frame.h"

namespace {

#ifdef _WIN32
const Text kDefaultMachineDir = u"c:\\temp";
#else
const Text kDefaultMachineDir = u"/tmp";
#endif
const Text kSection = u"Common";
const Text kMachineDirKey = u"machinedir";
const Text kNumberLengthKey = u"PrgNumberLen";

// The parts into the output folder, in order.
class Parts : public PartSink {
 public:
  Parts(OrderedSaves& saves, const Text& partFolder, int32_t numberLength)
      : saves_(saves), partFolder_(partFolder), numberLength_(numberLength) {}

  void Save(PartPieces pieces, const Text& partName) override {
    // A name no file system takes fails as its save would, after the
    // parts before it and before a huge PrgNumberLen makes it take
    // gigabytes.
    if (TextLength(partName) > kLongestNamePart) {
      saves_.Finish();
      throw EFCreateError(NameTooLongFailureText(partFolder_ + partName, int64_t{numberLength_} + 1, kLongestNamePart));
    }
    saves_.Save(pieces, partName);
  }
  bool Add(PartPieces pieces) override { return saves_.Add(pieces); }
  void Drop() override { saves_.DropAdded(); }

 private:
  OrderedSaves& saves_;
  const Text& partFolder_;
  const int32_t numberLength_;
};

}  // namespace

void ToolMain() {
  const Text inputName = ArgumentText(1);
  if (ArgumentCount() == 0 || !IsExistingFile(inputName)) {
    ShowToolMessage(u"File not Found:" + inputName);
    EndRun();
  }

  // The input and the settings object live to the end of the process;
  // EndRun never returns, so nothing here is released.
  StreamedInput input(inputName);

  int32_t numberLength = 6;
  TIniFile settings(ReplaceExtension(ArgumentText(0), u".ini"));
  const Text machineDir = settings.ReadString(kSection, kMachineDirKey, kDefaultMachineDir);
  numberLength = settings.ReadInteger(kSection, kNumberLengthKey, numberLength);
  // Only a first run writes: an existing settings file stays as the user left it.
  if (!IsExistingFile(settings.FileName())) {
    settings.WriteString(kSection, kMachineDirKey, machineDir);
    settings.WriteInteger(kSection, kNumberLengthKey, numberLength);
  }

  const Text outputFolder =
      EnsureTrailingDelimiter(machineDir) + ReplaceExtension(NamePart(inputName), Text());
  int32_t filesWritten = 0;
  // An empty machine directory names no folder. On Windows MakeFolderPath
  // finds that out (the parent of \NAME turns empty); without drives the
  // root would stand in, and the parts would go to /NAME.
  const bool namesFolder = !machineDir.empty() || kSystemDelimiters.drive != 0;
  if (namesFolder && MakeFolderPath(outputFolder)) {
    const Text partFolder = EnsureTrailingDelimiter(outputFolder);
    // An input that lies in its own output folder would be replaced by its
    // first program (or a later one named like it): the saves stop before
    // that, at the entry they look at anyway.
    OrderedSaves saves(partFolder, inputName, input.Stamp(), 0666 & input.Permissions());
    Parts parts(saves, partFolder, numberLength);
    try {
      // A program too large to queue goes to its file as it is read.
      filesWritten = SeparateStreamed(input, NamePart(inputName), numberLength, parts, OrderedSaves::kMostQueuedBytes);
    } catch (const EFOpenError&) {
      // The input changed meanwhile: the programs read before are whole
      // and take their names before the failure ends the run.
      saves.Finish();
      throw;
    } catch (const EEncodingError&) {
      saves.Finish();
      throw;
    }
    saves.Finish();
  } else {
    // Read to its end all the same: an input that does not decode or
    // changes meanwhile fails as it does when there is a folder.
    while (!input.AtEnd()) input.ReadMore(input.Ready());
    ShowToolMessage(u"Konnte Verzeichnis nicht erzeugen:" + outputFolder);
  }

  ShowToolMessage(IntToDecimal(filesWritten) + u" Dateien erzeugt.");
  EndRun();
}
