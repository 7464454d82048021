// The save registry of temporary_files.h.

#include "temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "trusted_paths.h"

namespace platform {

namespace {

// ----- Guarded names: the handler only unlinks names prepared before and
// ends the process the way the signal would have; both are
// async-signal-safe.

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct GuardedName {
  volatile sig_atomic_t used = 0;
  int folderFd = -1;
  char name[64] = {};
};
GuardedName gGuarded[kGuardedNames];

void RemoveGuardedThenEnd(int sig) {
  for (GuardedName& slot : gGuarded) {
    if (slot.used) unlinkat(slot.folderFd, slot.name, 0);
  }
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns
}

// A signal that is ignored or handled by someone else stays so.
void InstallWhereDefault() {
  for (const int sig : kCleanedSignals) {
    struct sigaction now = {};
    if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveGuardedThenEnd;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// ----- Folders

struct Registry {
  std::mutex mutex;
  std::map<std::string, SaveFolder> folders;  // by real path
  std::map<std::string, SaveFolder> trusted;  // by the path as given
  std::set<std::pair<dev_t, ino_t>> opened;   // every folder ever in folders
  unsigned serial = 0;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // never destroyed: other threads may still save at exit
  return *registry;
}

// Removes the running user's files of the pattern whose process is gone,
// and, where this process has made none yet (ownToo), those with its id.
void ClearStaleTemporaries(int folderFd, bool ownToo) {
  const int listingFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listingFd >= 0 ? fdopendir(listingFd) : nullptr;
  if (listing == nullptr) {
    if (listingFd >= 0) close(listingFd);
    return;
  }
  const long self = static_cast<long>(getpid());
  while (const dirent* entry = readdir(listing)) {
    long pid = 0;
    if (!IsTemporaryName(entry->d_name, pid) || pid <= 0 || (pid == self && !ownToo)) continue;
    struct stat info;
    if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != RunningUser()) {
      continue;
    }
    if (pid == self || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) unlinkat(folderFd, entry->d_name, 0);
  }
  closedir(listing);
}

bool IsAppendOnly(int folderFd) {
  int flags = 0;
  return ioctl(folderFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

}  // namespace

SaveFolder OpenSaveFolder(const TrustedFolder& walked) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  const std::string real = walked.Path();
  auto found = registry.folders.find(real);
  if (found != registry.folders.end()) {
    struct stat info;
    const bool alive = fstat(found->second.fd, &info) == 0 && info.st_nlink > 0;
    if (alive && found->second.device == walked.Device() && found->second.inode == walked.Inode()) {
      return found->second;
    }
    // A folder removed since (a scratch folder of a test) is let go, and
    // every name remembered for it with it, so none leads to a descriptor
    // number the system hands out again; one moved away stays open, as a
    // save may still be writing into it.
    if (!alive) {
      const int gone = found->second.fd;
      for (auto named = registry.trusted.begin(); named != registry.trusted.end();) {
        named = named->second.fd == gone ? registry.trusted.erase(named) : std::next(named);
      }
      close(gone);
    }
    registry.folders.erase(found);
  }
  SaveFolder folder;
  folder.real = real;
  // The folder the walk holds, not whatever the path names by now.
  folder.fd = openat(walked.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0) return folder;
  folder.device = walked.Device();
  folder.inode = walked.Inode();
  folder.appendOnly = IsAppendOnly(folder.fd);
  // Under the registry's lock: no save of this process names a temporary
  // in the folder before this is done.
  const bool firstTime = registry.opened.insert({folder.device, folder.inode}).second;
  ClearStaleTemporaries(folder.fd, firstTime);
  registry.folders[real] = folder;
  return folder;
}

SaveFolder CheckedSaveFolder(const std::string& given) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  auto found = registry.trusted.find(given);
  return found == registry.trusted.end() ? SaveFolder() : found->second;
}

void ForgetTrusted(const std::string& given) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  registry.trusted.erase(given);
}

void RememberTrusted(const std::string& given, const SaveFolder& folder) {
  if (given.empty() || given[0] != '/') return;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  registry.trusted[given] = folder;
}

uid_t RunningUser() {
  static const uid_t user = geteuid();
  return user;
}

bool AnonymousFilesNameable() {
  static const bool nameable = access("/proc/self/fd", X_OK) == 0;
  return nameable;
}

int LinkOpenFile(int fd, int folderFd, const char* name) {
  // 1 untried, 2 allowed, 0 refused: learnt from the first link.
  static std::atomic<int> emptyPath{1};
  if (emptyPath.load(std::memory_order_relaxed) != 0) {
    if (linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0) {
      emptyPath.store(2, std::memory_order_relaxed);
      return 0;
    }
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
    if (errno == EPERM || emptyPath.load(std::memory_order_relaxed) == 1) emptyPath.store(0, std::memory_order_relaxed);
  }
  const std::string source = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, source.c_str(), folderFd, name, AT_SYMLINK_FOLLOW);
}

std::string NewTemporaryName() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  return ".nct." + std::to_string(static_cast<long>(getpid())) + "." + std::to_string(registry.serial++);
}

int Guard(int folderFd, const std::string& name) {
  InstallWhereDefault();
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  for (int slot = 0; slot < kGuardedNames; ++slot) {
    GuardedName& guarded = gGuarded[slot];
    if (guarded.used) continue;
    guarded.folderFd = folderFd;
    std::snprintf(guarded.name, sizeof guarded.name, "%s", name.c_str());
    guarded.used = 1;
    return slot;
  }
  return -1;
}

void Unguard(int slot) {
  if (slot >= 0 && slot < kGuardedNames) gGuarded[slot].used = 0;
}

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

}  // namespace platform
