// What one save of the POSIX half holds open: the SaveFiles that the
// primitive steps of platform.h act on (save_steps.cpp).
// Private to common/posix/.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform.h"
#include "temporary_files.h"

namespace platform {

struct SaveFiles {
  SaveFolder folder;       // borrowed from the save registry (or from the folder made ahead in)
  bool ownsFolder = false; // the folder of files made ahead, opened by OpenNamelessFolder
  std::string leaf;        // the target's name in the folder
  std::string given;       // the folder as named, when its trust came from the registry
  struct stat found = {};  // the target as FindTarget, then LockTarget, saw it
  bool exists = false;

  int targetFd = -1;       // the existing target, write-locked
  int temporaryFd = -1;    // the new file
  std::string temporaryName;  // its name while it has one
  int guard = -1;          // its slot in the registry's guarded names

  uint64_t writeBehind = 0;  // the disk starts on what WriteAll wrote, this many bytes at a time (0: never)
  uint64_t written = 0;
  uint64_t sent = 0;
};

}  // namespace platform
