// Temporary files beside a target: anonymous or of the .nct.PID.N pattern;
// stale ones cleared; a named one removed when a signal ends the process.

#include "temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "internal.h"

namespace platform {

namespace {

// ----- Removing a named temporary file when a signal ends the process
//
// The handler only unlinks the name prepared before and ends the process the
// way the signal would have: both are async-signal-safe.

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t gGuarded = 0;
int gGuardedFolder = -1;
char gGuardedName[64];

void RemoveGuardedThenEnd(int sig) {
  if (gGuarded) unlinkat(gGuardedFolder, gGuardedName, 0);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns
}

// The handler goes in once, for each signal that would end the process by
// default; a signal that is ignored or handled by someone else stays so.
void InstallHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int sig : kCleanedSignals) {
    struct sigaction now = {};
    if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveGuardedThenEnd;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

void Guard(int folderFd, const std::string& name) {
  InstallHandler();
  gGuarded = 0;
  gGuardedFolder = folderFd;
  std::snprintf(gGuardedName, sizeof gGuardedName, "%s", name.c_str());
  gGuarded = 1;
}

void Unguard() { gGuarded = 0; }

// ----- Names

std::string TemporaryName(unsigned serial) {
  return ".nct." + std::to_string(static_cast<long>(getpid())) + "." + std::to_string(serial);
}

unsigned gSerial = 0;

// A path by which linkat finds an open file: /proc's entry for it.
std::string OpenFilePath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

bool IsTemporaryName(const char* name, long& pid) {
  if (std::strncmp(name, ".nct.", 5) != 0) return false;
  const char* at = name + 5;
  const char* digits = at;
  long value = 0;
  while (*at >= '0' && *at <= '9' && at - digits < 10) value = value * 10 + (*at++ - '0');
  if (at == digits || *at != '.') return false;
  const char* serial = ++at;
  while (*at >= '0' && *at <= '9') ++at;
  if (at == serial || *at != '\0') return false;
  pid = value;
  return true;
}

void ClearStaleTemporaries(int folderFd) {
  static std::set<std::pair<dev_t, ino_t>> cleared;
  struct stat self;
  if (fstat(folderFd, &self) != 0 || !cleared.insert({self.st_dev, self.st_ino}).second) return;
  const int listingFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listingFd >= 0 ? fdopendir(listingFd) : nullptr;
  if (listing == nullptr) {
    if (listingFd >= 0) close(listingFd);
    return;
  }
  while (const dirent* entry = readdir(listing)) {
    long pid = 0;
    if (!IsTemporaryName(entry->d_name, pid) || pid <= 0 || pid == static_cast<long>(getpid())) continue;
    struct stat info;
    // Only the running user's own files, and only of processes that are gone.
    if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid()) {
      continue;
    }
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(folderFd, entry->d_name, 0);
  }
  closedir(listing);
}

Result OpenTemporary(const std::string& folder, mode_t bits, bool anonymousAllowed, Temporary& temporary) {
  temporary = Temporary();
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return Failed(errno);
  ClearStaleTemporaries(folderFd);
  temporary.folderFd = folderFd;
#if defined(O_TMPFILE)
  // An anonymous file is only of use when it can be linked at the end.
  if (anonymousAllowed && access("/proc/self/fd", X_OK) == 0) {
    const int fd = openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, bits);
    if (fd >= 0) {
      temporary.fd = fd;
      return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      const int error = errno;
      DropTemporary(temporary);
      return Failed(error);
    }
  }
#endif
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(gSerial++);
    Guard(folderFd, name);
    const int fd = openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, bits);
    if (fd >= 0) {
      temporary.fd = fd;
      temporary.name = name;
      return {};
    }
    Unguard();
    if (errno != EEXIST) {
      const int error = errno;
      DropTemporary(temporary);
      return Failed(error);
    }
  }
  DropTemporary(temporary);
  return Failed(EEXIST);
}

Result NameTemporary(Temporary& temporary) {
  if (!temporary.name.empty()) return {};
  const std::string source = OpenFilePath(temporary.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName(gSerial++);
    Guard(temporary.folderFd, name);
    if (linkat(AT_FDCWD, source.c_str(), temporary.folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary.name = name;
      return {};
    }
    Unguard();
    if (errno != EEXIST) return Failed(errno);
  }
  return Failed(EEXIST);
}

Result RenameTemporary(Temporary& temporary, const std::string& target) {
  Result result = NameTemporary(temporary);
  if (result.ok && renameat(temporary.folderFd, temporary.name.c_str(), AT_FDCWD, target.c_str()) != 0) {
    result = Failed(errno);
  }
  if (result.ok) {
    Unguard();
    temporary.name.clear();
  }
  DropTemporary(temporary);
  return result;
}

void DropTemporary(Temporary& temporary) {
  if (temporary.fd >= 0) close(temporary.fd);
  temporary.fd = -1;
  if (!temporary.name.empty()) unlinkat(temporary.folderFd, temporary.name.c_str(), 0);
  temporary.name.clear();
  Unguard();
  if (temporary.folderFd >= 0) close(temporary.folderFd);
  temporary.folderFd = -1;
}

}  // namespace platform
