// The walk of trusted_paths.h: a path taken part by part from the root, each
// part looked at once, links followed where the rule allows.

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

// The link's text; false with error when it cannot be read.
bool ReadLink(const std::string& path, size_t sizeHint, std::string& to, int& error) {
  std::vector<char> target(sizeHint + 1);
  while (true) {
    const ssize_t got = readlink(path.c_str(), target.data(), target.size());
    if (got < 0) {
      error = errno;
      return false;
    }
    if (static_cast<size_t>(got) < target.size()) {
      to.assign(target.data(), static_cast<size_t>(got));
      return true;
    }
    target.resize(target.size() * 2);  // the link changed since lstat
  }
}

}  // namespace

// One walk: the real path so far and where on it the exposed part begins.
class TrustedWalk {
 public:
  explicit TrustedWalk(const TrustedFolder& from) : way_(from) {}

  // Walks on through path; lastIsWay judges its last part as a folder that
  // entries go into, not as the file itself.
  bool Walk(const std::string& path, bool lastIsWay, int& error) {
    if (!path.empty() && path[0] == '/') Restart();
    std::vector<std::string> parts;
    PushParts(path, parts);
    bool missing = false;
    while (!parts.empty()) {
      const std::string part = std::move(parts.back());
      parts.pop_back();
      if (part == ".") continue;
      if (part == ".." && !missing) {
        Leave();
        continue;
      }
      const std::string next = way_.real_ + "/" + part;
      struct stat info;
      // From a missing entry on, the rest stays as written: opening it fails.
      if (!missing) missing = lstat(next.c_str(), &info) != 0;
      if (missing) {
        way_.real_ = next;
        continue;
      }
      const bool isWay = S_ISLNK(info.st_mode) || lastIsWay || !parts.empty();
      if (isWay && Exposed() && !OursOrRoots(info.st_uid)) {
        error = EACCES;
        return false;
      }
      if (!S_ISLNK(info.st_mode)) {
        way_.real_ = next;
        if (S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH) != 0 && !Exposed()) {
          way_.exposedFrom_ = way_.real_.size();
        }
        continue;
      }
      if (++links_ > kMostLinks) {
        error = ELOOP;
        return false;
      }
      std::string to;
      if (!ReadLink(next, static_cast<size_t>(info.st_size > 0 ? info.st_size : 255), to, error)) return false;
      if (!to.empty() && to[0] == '/') Restart();
      PushParts(to, parts);
    }
    return true;
  }

  const TrustedFolder& Way() const { return way_; }

 private:
  bool Exposed() const { return way_.exposedFrom_ != std::string::npos; }
  void Restart() {
    way_.real_.clear();
    way_.exposedFrom_ = std::string::npos;
  }
  // ".." on the real path; above the first world-writable folder nothing
  // on the way is exposed any more.
  void Leave() {
    const size_t slash = way_.real_.rfind('/');
    way_.real_.resize(slash == std::string::npos ? 0 : slash);
    if (Exposed() && way_.real_.size() < way_.exposedFrom_) way_.exposedFrom_ = std::string::npos;
  }

  TrustedFolder way_;
  int links_ = 0;
};

namespace {

// A walk standing at the root, or, for a relative path, at the current
// folder walked from the root.
bool StartWalk(const std::string& path, TrustedWalk& walk, int& error) {
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  if (path[0] == '/') return true;
  std::string current;
  return CurrentFolder(current, error) && walk.Walk(current, true, error);
}

}  // namespace

bool CheckTrustedFolder(const std::string& folder, TrustedFolder& checked, int& error) {
  TrustedWalk walk{TrustedFolder()};
  if (!StartWalk(folder, walk, error) || !walk.Walk(folder, true, error)) return false;
  checked = walk.Way();
  return true;
}

bool ResolveTrustedEntry(const TrustedFolder& folder, const std::string& name, std::string& path, int& error) {
  if (name.empty()) {
    error = ENOENT;
    return false;
  }
  TrustedWalk walk(folder);
  if (!walk.Walk(name, false, error)) return false;
  path = walk.Way().Path();
  return true;
}

bool ResolveTrustedTarget(std::string& path, int& error) {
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
         ResolveTrustedEntry(checked, name.empty() ? "." : name, path, error);
}

}  // namespace platform
