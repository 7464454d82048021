// What a new file keeps of the file it replaces (kept_access.h).

#include "kept_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "temporary_files.h"

namespace platform {

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The bits a class of users has, as rwx in the low three bits.
mode_t OwnerBits(mode_t mode) { return (mode >> 6) & 7; }
mode_t GroupBits(mode_t mode) { return (mode >> 3) & 7; }
mode_t OtherBits(mode_t mode) { return mode & 7; }
bool WithinOthers(mode_t bits, mode_t mode) { return (bits & ~OtherBits(mode)) == 0; }

// The attributes a replace carries over: the ACL and the user's own.
bool Carried(const char* name) { return std::strcmp(name, kAccessAcl) == 0 || std::strncmp(name, "user.", 5) == 0; }

// The names of fd's extended attributes, each ending in a zero byte; empty
// where the file system keeps none.
Result AttributeNames(int fd, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? Result{} : Failed(errno);
    names.resize(static_cast<size_t>(size));
    if (size == 0) return {};
    const ssize_t got = flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      return {};
    }
    if (errno != ERANGE) return Failed(errno);  // grown meanwhile: once more
  }
}

Result CopyAttribute(int from, int to, const char* name) {
  std::vector<char> value;
  for (;;) {
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) return errno == ENODATA ? Result{} : Failed(errno);
    value.resize(static_cast<size_t>(size));
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return Failed(errno);
  }
  return fsetxattr(to, name, value.data(), value.size(), 0) == 0 ? Result{} : Failed(errno);
}

// The target's ACL and user.* attributes on the new file; an ACL the new
// file inherited from its folder goes where the target has none, so nobody
// gains access by the replace.
Result CopyAttributes(int from, int to) {
  std::vector<char> names;
  const Result listed = AttributeNames(from, names);
  if (!listed.ok) return listed;
  bool acl = false;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (!Carried(name)) continue;
    acl = acl || std::strcmp(name, kAccessAcl) == 0;
    const Result copied = CopyAttribute(from, to, name);
    if (!copied.ok) return copied;
  }
  if (!acl && fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return Failed(errno);
  return {};
}

}  // namespace

bool NewFileKeepsAccess(const ReplacedFile& file, const Runner& runner) {
  if (runner.user == 0) return true;
  if (file.owner != runner.user) {
    if (file.stickyFolder && file.folderOwner != runner.user) return false;
    // The old owner keeps her rights through the group she shares with the runner.
    const mode_t shared = OtherBits(file.mode) | (runner.inGroup && runner.ownerInGroup ? GroupBits(file.mode) : 0);
    if ((OwnerBits(file.mode) & ~shared) != 0) return false;
  }
  return runner.inGroup || WithinOthers(GroupBits(file.mode), file.mode);
}

bool RunnerInGroup(gid_t group) {
  static const std::vector<gid_t> groups = [] {
    std::vector<gid_t> all(1, getegid());
    const int count = getgroups(0, nullptr);
    if (count > 0) {
      std::vector<gid_t> more(static_cast<size_t>(count));
      const int got = getgroups(count, more.data());
      if (got > 0) all.insert(all.end(), more.begin(), more.begin() + got);
    }
    return all;
  }();
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

bool UserInGroup(uid_t user, gid_t group) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  while (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) return false;
  if (entry.pw_gid == group) return true;
  std::vector<gid_t> groups(64);
  for (;;) {
    int count = static_cast<int>(groups.size());
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<size_t>(count));
      break;
    }
    if (count <= static_cast<int>(groups.size())) return false;
    groups.resize(static_cast<size_t>(count));
  }
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

Result KeepAccess(int targetFd, int newFd, const struct stat& target) {
  const bool root = RunningUser() == 0;
  const bool ownerKept = root || target.st_uid == RunningUser();
  const bool groupKept = root || RunnerInGroup(target.st_gid);
  struct stat made;
  if (fstat(newFd, &made) != 0) return Failed(errno);
  // Only what differs is set: a file system without owners gives every file the same.
  const uid_t owner = ownerKept && made.st_uid != target.st_uid ? target.st_uid : static_cast<uid_t>(-1);
  const gid_t group = groupKept && made.st_gid != target.st_gid ? target.st_gid : static_cast<gid_t>(-1);
  if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) && fchown(newFd, owner, group) != 0) {
    return Failed(errno);
  }
  const Result copied = CopyAttributes(targetFd, newFd);
  if (!copied.ok) return copied;
  mode_t mode = target.st_mode & 07777;
  if (!ownerKept) mode &= ~static_cast<mode_t>(S_ISUID);
  if (!groupKept) mode &= ~static_cast<mode_t>(S_ISGID);
  // Last: changing the owner clears the set-id bits, and the ACL's mask is the group bits.
  return fchmod(newFd, mode) == 0 ? Result{} : Failed(errno);
}

}  // namespace platform
