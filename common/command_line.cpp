#include "command_line.h"

// Stub, replaced by the command-line splitting.
std::vector<Text> SplitCommandLine(TextView) { return {}; }
