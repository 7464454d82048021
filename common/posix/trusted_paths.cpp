// ResolveTrustedTarget: a path walked part by part, links followed where the
// rule allows.

#include "trusted_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "internal.h"

namespace platform {

namespace {

constexpr int kMostLinks = 40;

bool IsWorldWritable(const std::string& folder) {
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && (info.st_mode & S_IWOTH) != 0;
}

bool OwnedByUsOrRoot(uid_t owner) { return owner == geteuid() || owner == 0; }

// The parent of an absolute path without links ("" stands for the root).
std::string ParentOf(const std::string& real) {
  const size_t slash = real.rfind('/');
  return slash == std::string::npos ? std::string() : real.substr(0, slash);
}

std::string OrRoot(const std::string& real) { return real.empty() ? std::string("/") : real; }

// Whether another user may have filled the folder (a real path): one that
// anyone may write, or another user's in one that anyone may write.
bool OthersFill(const std::string& folder) {
  struct stat info;
  if (stat(OrRoot(folder).c_str(), &info) != 0) return false;
  if ((info.st_mode & S_IWOTH) != 0) return true;
  return !OwnedByUsOrRoot(info.st_uid) && !folder.empty() && IsWorldWritable(OrRoot(ParentOf(folder)));
}

// The parts of a path, last first, so the next one is at the back.
void PushParts(const std::string& path, std::vector<std::string>& parts) {
  size_t end = path.size();
  while (end > 0) {
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

}  // namespace

bool ResolveTrustedTarget(std::string& path, int& error) {
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  // done: the real path walked so far, without links ("" is the root).
  std::string done;
  if (path[0] != '/') {
    std::vector<char> folder(256);
    while (getcwd(folder.data(), folder.size()) == nullptr) {
      if (errno != ERANGE) {
        error = errno;
        return false;
      }
      folder.resize(folder.size() * 2);
    }
    done = folder.data();
    if (done == "/") done.clear();
  }
  std::vector<std::string> parts;
  PushParts(path, parts);
  int links = 0;
  bool missing = false;
  while (!parts.empty()) {
    const std::string part = parts.back();
    parts.pop_back();
    if (part == ".") continue;
    if (part == ".." && !missing) {
      done = ParentOf(done);
      continue;
    }
    std::string next = done;
    next.append(1, '/').append(part);
    struct stat info;
    // From a missing entry on, the rest stays as written: opening it fails.
    if (!missing) missing = lstat(next.c_str(), &info) != 0;
    if (missing || !S_ISLNK(info.st_mode)) {
      done = next;
      continue;
    }
    if (++links > kMostLinks) {
      error = ELOOP;
      return false;
    }
    if (!OwnedByUsOrRoot(info.st_uid) && OthersFill(done)) {
      error = EACCES;
      return false;
    }
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t got = readlink(next.c_str(), target.data(), target.size());
    if (got < 0) {
      error = errno;
      return false;
    }
    const std::string to(target.data(), static_cast<size_t>(got));
    if (!to.empty() && to[0] == '/') done.clear();
    PushParts(to, parts);
  }
  // The folder that takes the file: another user's one in a folder that
  // anyone may write is theirs to fill with links at any moment.
  const std::string folder = ParentOf(done);
  struct stat info;
  if (!folder.empty() && stat(folder.c_str(), &info) == 0 && !OwnedByUsOrRoot(info.st_uid) &&
      IsWorldWritable(OrRoot(ParentOf(folder)))) {
    error = EACCES;
    return false;
  }
  if (done.empty()) done.push_back('/');
  path = done;
  return true;
}

}  // namespace platform
