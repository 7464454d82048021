#include "tool_frame.h"

#include "platform.h"

// Stub, replaced by the frame's real start, messages and failure report.
int RunToolBody() {
  ToolMain();
  EndRun();
}
int32_t ArgumentCount() { return 0; }
Text ArgumentText(int32_t) { return Text(); }
const Text& ApplicationTitle() { static Text title; return title; }
void ShowToolMessage(const Text&) {}
void ReportFailure(const Exception&) { platform::EndProcess(1); }
void EndRun() { platform::EndProcess(0); }
void SetLeakReportSwitch() {}
Text FailureReportText(const char*, const Text&, uintptr_t, const Text&) { return Text(); }
