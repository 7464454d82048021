// The new file of a replacement, beside its target. Private to common/posix/.
//
// It is anonymous (O_TMPFILE) where the file system allows, so a crash
// leaves nothing behind; it gets a name only for the moment between linking
// it and the rename. Without anonymous files it has a name from the start.
// The name is short and of its own pattern, ".nct.PID.N", so it never grows
// with the target's name, and a later save into the same folder knows what
// a process that is gone left there.
//
//   OpenTemporary(folder, bits, true)   -> anonymous where allowed, else named
//   OpenTemporary(folder, bits, false)  -> named (what a file system without
//                                          anonymous files gets)
//   NameTemporary(t)                    -> an anonymous file gets its name
//   RenameTemporary(t, target)          -> named, then renamed over target
//   DropTemporary(t)                    -> closed; its name, if any, removed
//
// While a temporary file has a name, Ctrl-C, SIGTERM and SIGHUP remove it
// on their way to ending the process (where they end it by default).
#pragma once

#include <sys/types.h>

#include <string>

#include "platform.h"

namespace platform {

struct Temporary {
  int fd = -1;
  int folderFd = -1;  // the folder, held open so the name is always found
  std::string name;   // within the folder; empty while anonymous
};

// Opens a new file in folder with the permission bits (less the umask).
// Before the first one in a folder, removes the stale ones there.
Result OpenTemporary(const std::string& folder, mode_t bits, bool anonymousAllowed, Temporary& temporary);
Result NameTemporary(Temporary& temporary);
// The file keeps no name of its own afterwards, whatever the result; on
// failure it is gone and target is as it was.
Result RenameTemporary(Temporary& temporary, const std::string& target);
void DropTemporary(Temporary& temporary);

// Removes the files of the pattern in folder that belong to the running user
// and whose process is gone; once per folder and process.
void ClearStaleTemporaries(int folderFd);

// Whether name is of the pattern, and the process id it holds.
bool IsTemporaryName(const char* name, long& pid);

}  // namespace platform
