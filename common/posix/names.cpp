// The POSIX half of platform.h, names and folders: the full path, the
// entries' attributes and listing, opening for reading, making a folder, and
// whether two names lead to one file, answered as Windows answers.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "file_names.h"
#include "internal.h"
#include "platform.h"
#include "temporary_files.h"
#include "trusted_paths.h"

namespace platform {

namespace {

// Windows refuses these in a name; the answers below do the same.
bool NameIsInvalid(const Text& name) { return name.find_first_of(u"*?", 0, 3) != Text::npos || name.find(u'\0') != Text::npos; }

// ENOENT covers both a missing entry and a missing folder above it; Windows
// tells them apart, and so do we by looking at the holding folder.
EntryError EntryErrorFromErrno(int error, const Text& name) {
  switch (error) {
    case ENOENT: {
      struct stat info;
      const std::string folder = Utf8FromText(HoldingFolder(name, kPosixDelimiters));
      return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EntryError::FileNotFound
                                                                         : EntryError::PathNotFound;
    }
    case ENOTDIR:
    case ELOOP:
      return EntryError::PathNotFound;
    case ENAMETOOLONG:
      return EntryError::InvalidName;
    default:
      return EntryError::Other;
  }
}

}  // namespace

Text FullPathName(const Text& name) {
  // Lexical, as GetFullPathNameW: links are not looked at.
  if (name.empty()) return name;
  if (name[0] == u'/') return CollapsedPath(name, kPosixDelimiters);
  std::string folder;
  int error = 0;
  if (!CurrentFolder(folder, error)) return name;
  return CollapsedPath(TextFromUtf8(folder) + u'/' + name, kPosixDelimiters);
}

Attributes GetAttributes(const Text& name) {
  if (name.empty()) return {EntryError::FileNotFound, false, false};
  if (NameIsInvalid(name)) return {EntryError::InvalidName, false, false};
  const std::string path = Utf8FromText(name);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return {EntryErrorFromErrno(errno, name), false, false};
  if (!S_ISLNK(info.st_mode)) return {EntryError::None, S_ISDIR(info.st_mode), false};
  // A link carries the folder attribute when it leads to a folder.
  struct stat target;
  const bool toFolder = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  return {EntryError::None, toFolder, true};
}

FoundEntry FindEntry(const Text& name) {
  if (name.empty() || NameIsInvalid(name)) return {};
  const std::string path = Utf8FromText(name);
  if (path.back() == '/') return {};
  const std::string leaf = Utf8FromText(NamePart(name, kPosixDelimiters));
  DIR* listing = opendir(Utf8FromText(HoldingFolder(name, kPosixDelimiters)).c_str());
  if (listing == nullptr) return {};
  FoundEntry found;
  while (const dirent* entry = readdir(listing)) {
    if (leaf != entry->d_name) continue;
    found.found = true;
    if (entry->d_type == DT_DIR) {
      found.folder = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info;
      found.folder = fstatat(dirfd(listing), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    break;
  }
  closedir(listing);
  return found;
}

OpenAnswer TryOpenForReading(const Text& name, bool forFolder) {
  if (name.empty()) return {false, EntryError::FileNotFound};
  if (NameIsInvalid(name)) return {false, EntryError::InvalidName};
  const std::string path = Utf8FromText(name);
  const int fd = OpenToRead(path);
  if (fd < 0) return {false, EntryErrorFromErrno(errno, name)};
  struct stat info;
  const bool isFolder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  close(fd);
  // Without backup semantics Windows denies opening a folder.
  if (isFolder && !forFolder) return {false, EntryError::Other};
  return {true, EntryError::None};
}

bool CreateFolder(const Text& name) {
  if (name.empty() || NameIsInvalid(name)) return false;
  // A folder is made only where a file could be saved (trusted_paths.h):
  // not through a link or into a folder that another user laid. It is made
  // in the parent the walk holds, and held from there in turn, so the
  // saves into it go where it was made.
  std::string path = Utf8FromText(name);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string leaf = BaseOf(path);
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf == "/") return false;
  TrustedFolder parent;
  TrustedFolder made;
  int error = 0;
  if (!CheckTrustedFolder(FolderOf(path), parent, error) || mkdirat(parent.Fd(), leaf.c_str(), 0777) != 0) {
    return false;
  }
  if (CheckTrustedSubfolder(parent, leaf, made, error)) {
    const SaveFolder folder = OpenSaveFolder(made);
    // Named as a save into it will name its folder.
    if (folder.fd >= 0) RememberTrusted(FolderOf(path + "/entry"), folder);
  }
  return true;
}

bool SameFile(const Text& first, const Text& second) {
  struct stat one;
  struct stat two;
  if (first.empty() || second.empty()) return false;
  if (stat(Utf8FromText(first).c_str(), &one) != 0 || stat(Utf8FromText(second).c_str(), &two) != 0) return false;
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

}  // namespace platform
