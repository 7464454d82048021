// The walk of trusted_paths.h: a path taken part by part from the root, each
// part opened once relative to the folder held before it, links followed
// where the rule allows.

#include "trusted_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "internal.h"

namespace platform {

namespace {

constexpr int kMostLinks = 40;
// A part as it is, whatever it is: a link is not followed but opened itself.
constexpr int kPartFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

bool OursOrRoots(uid_t owner) { return owner == 0 || owner == geteuid(); }

// The parts of a path pushed last first, so the next one is at the back.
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

// The text of the link held open as linkFd; false with error when it
// cannot be read.
bool ReadLink(int linkFd, size_t sizeHint, std::string& to, int& error) {
  std::vector<char> target(sizeHint + 1);
  while (true) {
    const ssize_t got = readlinkat(linkFd, "", target.data(), target.size());
    if (got < 0) {
      error = errno;
      return false;
    }
    if (static_cast<size_t>(got) < target.size()) {
      to.assign(target.data(), static_cast<size_t>(got));
      return true;
    }
    target.resize(target.size() * 2);
  }
}

// An open descriptor closed at the end of its scope unless handed on.
class OpenPart {
 public:
  explicit OpenPart(int fd) : fd_(fd) {}
  OpenPart(const OpenPart&) = delete;
  OpenPart& operator=(const OpenPart&) = delete;
  ~OpenPart() {
    if (fd_ >= 0) close(fd_);
  }
  int Fd() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

TrustedFolder& TrustedFolder::operator=(TrustedFolder&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) close(fd_);
  real_ = std::move(other.real_);
  exposedFrom_ = other.exposedFrom_;
  fd_ = other.fd_;
  device_ = other.device_;
  inode_ = other.inode_;
  other.fd_ = -1;
  return *this;
}

TrustedFolder::~TrustedFolder() {
  if (fd_ >= 0) close(fd_);
}

// One walk: the folder it stands in, held, with its real path and where on
// that path the exposed part begins.
class TrustedWalk {
 public:
  // Stands where from stands, holding that folder a second time.
  bool Start(const TrustedFolder& from, int& error) {
    const int fd = fcntl(from.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      error = errno;
      return false;
    }
    way_.real_ = from.real_;
    way_.exposedFrom_ = from.exposedFrom_;
    Hold(fd, from.device_, from.inode_);
    return true;
  }

  // Walks on through path (an absolute one from the root, a relative one
  // from where the walk stands); lastIsWay judges its last part as a folder
  // that entries go into, not as the file itself. Otherwise the walk ends in
  // the folder holding that file, its name in Leaf().
  bool Walk(const std::string& path, bool lastIsWay, int& error) {
    if (!path.empty() && path[0] == '/' && !Restart(error)) return false;
    std::vector<std::string> parts;
    PushParts(path, parts);
    leaf_.clear();
    while (!parts.empty()) {
      const std::string part = std::move(parts.back());
      parts.pop_back();
      if (part == ".") continue;
      if (part == "..") {
        if (!Leave(error)) return false;
        continue;
      }
      const bool last = parts.empty();
      OpenPart next(openat(way_.fd_, part.c_str(), kPartFlags));
      struct stat info;
      if (next.Fd() < 0 || fstat(next.Fd(), &info) != 0) {
        // A file that is not there yet: the name it will be made under.
        if (errno == ENOENT && last && !lastIsWay) {
          leaf_ = part;
          return true;
        }
        error = errno;
        return false;
      }
      const bool isWay = S_ISLNK(info.st_mode) || lastIsWay || !last;
      if (isWay && Exposed() && !OursOrRoots(info.st_uid)) {
        error = EACCES;
        return false;
      }
      if (S_ISLNK(info.st_mode)) {
        if (++links_ > kMostLinks) {
          error = ELOOP;
          return false;
        }
        std::string to;
        if (!ReadLink(next.Fd(), static_cast<size_t>(info.st_size > 0 ? info.st_size : 255), to, error)) return false;
        if (!to.empty() && to[0] == '/' && !Restart(error)) return false;
        PushParts(to, parts);
        continue;
      }
      if (!isWay) {
        leaf_ = part;
        return true;
      }
      if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
        return false;
      }
      Enter(part, next.Release(), info);
    }
    return true;
  }

  int Links() const { return links_; }
  const std::string& Leaf() const { return leaf_; }
  TrustedFolder TakeWay() { return std::move(way_); }

 private:
  bool Exposed() const { return way_.exposedFrom_ != std::string::npos; }

  void Hold(int fd, dev_t device, ino_t inode) {
    if (way_.fd_ >= 0) close(way_.fd_);
    way_.fd_ = fd;
    way_.device_ = device;
    way_.inode_ = inode;
  }
  bool HoldOpened(int fd, int& error) {
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
      error = errno;
      if (fd >= 0) close(fd);
      return false;
    }
    Hold(fd, info.st_dev, info.st_ino);
    return true;
  }
  bool Restart(int& error) {
    way_.real_.clear();
    way_.exposedFrom_ = std::string::npos;
    return HoldOpened(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), error);
  }
  void Enter(const std::string& part, int fd, const struct stat& info) {
    way_.real_ += "/" + part;
    Hold(fd, info.st_dev, info.st_ino);
    if ((info.st_mode & S_IWOTH) != 0 && !Exposed()) way_.exposedFrom_ = way_.real_.size();
  }
  // ".." on the real path: the held folder's parent. Above the first
  // world-writable folder nothing on the way is exposed any more.
  bool Leave(int& error) {
    if (!HoldOpened(openat(way_.fd_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC), error)) return false;
    const size_t slash = way_.real_.rfind('/');
    way_.real_.resize(slash == std::string::npos ? 0 : slash);
    if (Exposed() && way_.real_.size() < way_.exposedFrom_) way_.exposedFrom_ = std::string::npos;
    return true;
  }

  TrustedFolder way_;
  std::string leaf_;
  int links_ = 0;
};

namespace {

// A walk ready for path: an absolute one starts at the root by itself, a
// relative one at the current folder, walked from the root.
bool StartWalk(const std::string& path, TrustedWalk& walk, int& error) {
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  if (path[0] == '/') return true;
  std::string current;
  return CurrentFolder(current, error) && walk.Walk(current, true, error);
}

// The entry's absolute path.
std::string PathOf(const TrustedEntry& entry) {
  const std::string folder = entry.folder.Path();
  if (entry.name.empty()) return folder;
  return (folder == "/" ? "" : folder) + "/" + entry.name;
}

}  // namespace

bool CheckTrustedFolder(const std::string& folder, TrustedFolder& checked, int& error) {
  TrustedWalk walk;
  if (!StartWalk(folder, walk, error) || !walk.Walk(folder, true, error)) return false;
  checked = walk.TakeWay();
  return true;
}

bool CheckTrustedSubfolder(const TrustedFolder& parent, const std::string& name, TrustedFolder& checked,
                           int& error) {
  TrustedWalk walk;
  if (!walk.Start(parent, error) || !walk.Walk(name, true, error)) return false;
  checked = walk.TakeWay();
  return true;
}

bool ResolveTrustedEntry(const TrustedFolder& folder, const std::string& name, TrustedEntry& entry, int& error) {
  if (name.empty()) {
    error = ENOENT;
    return false;
  }
  TrustedWalk walk;
  if (!walk.Start(folder, error) || !walk.Walk(name, false, error)) return false;
  entry.name = walk.Leaf();
  entry.throughLink = walk.Links() > 0;
  entry.folder = walk.TakeWay();
  return true;
}

bool ResolveTrustedEntry(const TrustedFolder& folder, const std::string& name, std::string& path, int& error) {
  TrustedEntry entry;
  if (!ResolveTrustedEntry(folder, name, entry, error)) return false;
  path = PathOf(entry);
  return true;
}

bool ResolveTrustedTarget(const std::string& path, TrustedEntry& entry, int& error) {
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  // The folder as a way, then the last part as the entry in it.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  TrustedFolder checked;
  return CheckTrustedFolder(folder, checked, error) &&
         ResolveTrustedEntry(checked, name.empty() ? "." : name, entry, error);
}

bool ResolveTrustedTarget(std::string& path, int& error) {
  TrustedEntry entry;
  if (!ResolveTrustedTarget(path, entry, error)) return false;
  path = PathOf(entry);
  return true;
}

}  // namespace platform
