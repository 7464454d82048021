// The process's save registry: what every save of the POSIX half shares, for
// as long as the process lives. Private to common/posix/.
//
//   folders       each folder a save writes into, as the walk of
//                 trusted_paths.h held it, opened once and held open to the
//                 end of the process; on its first opening the temporaries
//                 that gone processes left there are removed, and those
//                 named with this process's own id too: they were left by
//                 a gone process that had the same id, as this one has made
//                 none there yet
//   trusted       a folder named by an absolute path whose trust was
//                 checked (trusted_paths.h) is not checked again: the save
//                 writes into the folder it holds open, whatever the name
//                 leads to later (a folder swapped for a link, or moved
//                 away); once that folder is removed, a save there fails
//                 and the next one checks the name anew. A folder korbel
//                 makes is remembered as it is made: held from its parent,
//                 it is not walked again
//   guarded       the names of temporaries that exist for a moment (at most
//                 kGuardedNames at once); Ctrl-C, SIGTERM and SIGHUP remove
//                 them on their way to ending the process. The handler goes
//                 in whenever a name is guarded and the signal's action is
//                 the default one, so a test that resets the actions gets it
//                 back with its next name
//   user          the effective user, taken once
//
// Temporaries are named ".nct.PID.N": short, so they never grow with the
// target's name, and of their own pattern, so a later save into the same
// folder knows what a gone process left there.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

struct SaveFolder {
  int fd = -1;
  std::string real;         // its absolute path, links followed
  bool appendOnly = false;  // entries can be made there but never removed
  dev_t device = 0;         // its identity, so a folder opened another way is known again
  ino_t inode = 0;
};

class TrustedFolder;

// The folder that a walk holds, opened for saves (and cleared) on first
// use; fd -1 with errno set when it cannot be opened.
SaveFolder OpenSaveFolder(const TrustedFolder& walked);
// The folder that the absolute folder path given led to when its trust was
// checked; fd -1 when it was not.
SaveFolder CheckedSaveFolder(const std::string& given);
void RememberTrusted(const std::string& given, const SaveFolder& folder);
void ForgetTrusted(const std::string& given);

uid_t RunningUser();
// Whether an anonymous file can be given a name later (/proc/self/fd).
bool AnonymousFilesNameable();
// Gives the open file fd the name in the folder (linkat; -1 with errno when
// not): straight from the descriptor where the user may (AT_EMPTY_PATH
// needs CAP_DAC_READ_SEARCH; the registry learns it once), else through
// /proc/self/fd.
int LinkOpenFile(int fd, int folderFd, const char* name);

constexpr int kGuardedNames = 8;
// A fresh temporary name for this process: ".nct.PID.N".
std::string NewTemporaryName();
// Guards the name in the folder; the slot to Unguard, or -1 when all slots
// are taken (the name then simply stays unguarded).
int Guard(int folderFd, const std::string& name);
void Unguard(int slot);

// Whether name is of the pattern, and the process id it holds.
bool IsTemporaryName(const char* name, long& pid);

}  // namespace platform
