#include "tool_frame.h"

void ToolMain() {}
