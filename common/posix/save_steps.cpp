// The primitive steps of a save (platform.h), POSIX: finding and locking the
// target, the new file beside it, and putting it at the name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "content_hash.h"
#include "internal.h"
#include "kept_access.h"
#include "save_files.h"
#include "trusted_paths.h"
#include "tuning.h"

namespace platform {

namespace {

bool SameFile(const struct stat& one, const struct stat& two) {
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// The folder and name that path really means, its trust checked once per
// folder: a later file in a checked folder costs one look at the folder's
// name, unless the entry itself is a link. look false: in a checked folder
// the entry is not looked at (looked stays false, files.given is set).
Result Locate(const std::string& path, SaveFiles& files, bool& looked, bool look = true) {
  const std::string given = FolderOf(path);
  const std::string leaf = BaseOf(path);
  const bool plainLeaf = !leaf.empty() && leaf != "." && leaf != "..";
  if (plainLeaf && path[0] == '/') {
    const SaveFolder folder = CheckedSaveFolder(given);
    struct stat& entry = files.found;
    if (folder.fd >= 0 && !look) {
      files.folder = folder;
      files.leaf = leaf;
      files.given = given;
      return {};
    }
    if (folder.fd >= 0) {
      files.exists = fstatat(folder.fd, leaf.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
      if (!files.exists && errno != ENOENT) return Failed(errno);
      if (!files.exists || !S_ISLNK(entry.st_mode)) {
        // What the entry is is known already: no link, so no other file behind it.
        files.folder = folder;
        files.leaf = leaf;
        files.given = given;
        looked = true;
        return {};
      }
    }
  }
  // Walked from the root, each folder held open on the way (trusted_paths.h):
  // every later step goes into the folder that was checked.
  TrustedEntry entry;
  int error = 0;
  if (!ResolveTrustedTarget(path, entry, error)) return Failed(error);
  if (entry.name.empty()) return Failed(EISDIR);  // the name ended at a folder ("x/.")
  files.folder = OpenSaveFolder(entry.folder);
  if (files.folder.fd < 0) return Failed(errno);
  files.leaf = entry.name;
  // The folder stands for the one given only when no link at the end led elsewhere.
  if (plainLeaf && !entry.throughLink && path[0] == '/') RememberTrusted(given, files.folder);
  return {};
}

#if defined(O_TMPFILE)
// A new file without any name in the folder, where WriteAll goes; false
// with errno set when the folder makes none.
bool OpenAnonymous(SaveFiles& files, int folderFd, mode_t mode) {
  files.temporaryFd = openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  return files.temporaryFd >= 0;
}
#endif

}  // namespace

void SaveFilesDeleter::operator()(SaveFiles* files) const {
  DropTemporary(*files);
  if (files->targetFd >= 0) close(files->targetFd);
  if (files->ownsFolder && files->folder.fd >= 0) close(files->folder.fd);
  delete files;
}

SaveFilesPtr NewSaveFiles() { return SaveFilesPtr(new SaveFiles()); }

Result FindTarget(SaveFiles& files, const Text& name, TargetFacts& facts) {
  const std::string path = Utf8FromText(name);
  if (path.empty()) return Failed(ENOENT);
  bool looked = false;
  const Result located = Locate(path, files, looked);
  if (!located.ok) return located;
  struct stat& info = files.found;
  if (!looked) {
    files.exists = fstatat(files.folder.fd, files.leaf.c_str(), &info, 0) == 0;
    if (!files.exists && errno != ENOENT) return Failed(errno);
  }
  if (!files.exists) return {};
  if (S_ISDIR(info.st_mode)) return Failed(EISDIR);
  // A device or pipe must not be replaced by a plain file.
  if (!S_ISREG(info.st_mode)) return Failed(EACCES);
  const uid_t user = RunningUser();
  // No write bit for anyone is the read-only attribute, for root as well.
  const bool writable = info.st_uid == user ? (info.st_mode & 0200) != 0
                                            : (info.st_mode & 0222) != 0 &&
                                                  faccessat(files.folder.fd, files.leaf.c_str(), W_OK, 0) == 0;
  if (!writable) return Failed(EACCES);
  facts.exists = true;
  facts.holdsBytes = info.st_size > 0;
  facts.othersOwn = info.st_uid != user;
  ReplacedFile replaced{info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777), false, 0};
  struct stat folder;
  if (facts.othersOwn && user != 0 && fstat(files.folder.fd, &folder) == 0) {
    replaced.stickyFolder = (folder.st_mode & S_ISVTX) != 0;
    replaced.folderOwner = folder.st_uid;
  }
  Runner runner{user, user == 0 || RunnerInGroup(info.st_gid), false};
  // Asked of the user database only where the answer may matter.
  if (user != 0 && facts.othersOwn && runner.inGroup) runner.ownerInGroup = UserInGroup(info.st_uid, info.st_gid);
  facts.keepsAccess = NewFileKeepsAccess(replaced, runner);
  return {};
}

Result LockTarget(SaveFiles& files) {
  if (files.targetFd >= 0) return {};
  files.targetFd = openat(files.folder.fd, files.leaf.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (files.targetFd < 0) return Failed(errno);
  struct stat held;
  struct stat named;
  // Under the lock the name must still lead to the file held: a save that
  // replaced it meanwhile leaves this one holding a file without the name.
  if (fstat(files.targetFd, &held) != 0 || !SameFile(held, files.found) || !S_ISREG(held.st_mode) ||
      !Lock(files.targetFd, F_WRLCK) ||
      fstatat(files.folder.fd, files.leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, held)) {
    close(files.targetFd);
    files.targetFd = -1;
    return Failed(EBUSY);
  }
  files.found = held;
  return {};
}

bool TargetMatches(const SaveFiles& files, const FileStamp& loaded) {
  struct stat now;
  if (files.targetFd < 0 || fstat(files.targetFd, &now) != 0) return false;
  FileStamp seen = StampOf(now);
  // Whether the bytes are the same is TargetContentIs's to say.
  seen.recent = loaded.recent;
  seen.content = loaded.content;
  return seen == loaded;
}

bool TargetContentIs(const SaveFiles& files, uint64_t size, uint64_t content, char* room, size_t roomSize) {
  if (files.targetFd < 0 || roomSize == 0) return false;
  ContentHash hash;
  uint64_t done = 0;
  while (done < size) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size - done, roomSize));
    const ssize_t got = pread(files.targetFd, room, wanted, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    hash.Add(room, static_cast<size_t>(got));
    done += static_cast<uint64_t>(got);
  }
  return hash.Value() == content;
}

bool TargetIsFile(const SaveFiles& files, const FileStamp& file) {
  return file.known && files.exists && static_cast<uint64_t>(files.found.st_dev) == file.device &&
         static_cast<uint64_t>(files.found.st_ino) == file.file;
}

Result OpenTemporary(SaveFiles& files, uint32_t bits) {
  const int folderFd = files.folder.fd;
  // Where names cannot be removed, nothing may take a name and then fail:
  // a replacement needs a name of its own before its rename.
  if (files.folder.appendOnly && files.exists) return Failed(EPERM);
  const mode_t mode = static_cast<mode_t>(bits & 0666);
  // Flushed at the commit: the disk starts on it while it is written.
  files.writeBehind = kWriteBehind;
  files.written = files.sent = 0;
#if defined(O_TMPFILE)
  if (AnonymousFilesNameable()) {
    if (OpenAnonymous(files, folderFd, mode)) return {};
    const int error = errno;
    // A remembered folder removed since: the next save looks at the name again.
    if (error == ENOENT && !files.given.empty()) ForgetTrusted(files.given);
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return Failed(error);
  }
#endif
  // A name from the start would stay after a failure where names cannot be removed.
  if (files.folder.appendOnly) return Failed(EPERM);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = NewTemporaryName();
    files.guard = Guard(folderFd, name);
    files.temporaryFd = openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (files.temporaryFd >= 0) {
      files.temporaryName = name;
      return {};
    }
    const int error = errno;
    Unguard(files.guard);
    files.guard = -1;
    if (error != EEXIST) return Failed(error);
  }
  return Failed(EEXIST);
}

Result OpenNamelessFolder(SaveFiles& ahead, const Text& folder) {
#if defined(O_TMPFILE)
  if (!AnonymousFilesNameable()) return Failed(EOPNOTSUPP);
  // The folder the saves will hold (walked as theirs is, or already held
  // for that name), never what the name leads to by now.
  const std::string path = Utf8FromText(folder);
  SaveFolder held = path.empty() || path[0] != '/' ? SaveFolder() : CheckedSaveFolder(path);
  if (held.fd < 0) {
    TrustedFolder walked;
    int error = 0;
    if (!CheckTrustedFolder(path.empty() ? "." : path, walked, error)) return Failed(error);
    held = OpenSaveFolder(walked);
    if (held.fd < 0) return Failed(errno);
  }
  // A descriptor of its own: the registry may let its one go meanwhile.
  ahead.folder = held;
  ahead.folder.fd = fcntl(held.fd, F_DUPFD_CLOEXEC, 0);
  if (ahead.folder.fd < 0) return Failed(errno);
  ahead.ownsFolder = true;
  return {};
#else
  (void)ahead;
  (void)folder;
  return Failed(EOPNOTSUPP);
#endif
}

Result OpenNameless(SaveFiles& files, const SaveFiles& aheadFolder, uint32_t bits) {
#if defined(O_TMPFILE)
  if (aheadFolder.folder.fd < 0) return Failed(EBADF);
  if (!OpenAnonymous(files, aheadFolder.folder.fd, static_cast<mode_t>(bits & 0666))) return Failed(errno);
  // Its one flush is the file system's, at the end of a batch: a large file
  // goes to the disk meanwhile, so that flush finds little of it left.
  files.writeBehind = kAheadWriteBehind;
  // Its identity only: the save names the file in the folder it found.
  files.folder.device = aheadFolder.folder.device;
  files.folder.inode = aheadFolder.folder.inode;
  return {};
#else
  (void)files;
  (void)aheadFolder;
  (void)bits;
  return Failed(EOPNOTSUPP);
#endif
}

bool TakeNameless(SaveFiles& files, SaveFiles& ahead) {
  if (ahead.temporaryFd < 0 || files.folder.fd < 0 || files.temporaryFd >= 0) return false;
  if (ahead.folder.device != files.folder.device || ahead.folder.inode != files.folder.inode) return false;
  // Its bytes are all written: nothing more goes into it before the name.
  files.temporaryFd = ahead.temporaryFd;
  files.written = ahead.written;
  ahead.temporaryFd = -1;
  return true;
}

Result LinkAhead(SaveFiles& files, const Text& name, SaveFiles& ahead) {
  const std::string path = Utf8FromText(name);
  bool looked = false;
  if (path.empty() || ahead.temporaryFd < 0 || !Locate(path, files, looked, false).ok || files.given.empty()) {
    return Failed(EAGAIN);
  }
  if (ahead.folder.device != files.folder.device || ahead.folder.inode != files.folder.inode) return Failed(EXDEV);
  // A link never takes a name that is there: a file, a link, anything planted.
  if (LinkOpenFile(ahead.temporaryFd, files.folder.fd, files.leaf.c_str()) != 0) return Failed(errno);
  return {};
}

Result FlushFileSystem(SaveFiles& aheadFolder) {
  if (aheadFolder.folder.fd < 0) return Failed(EBADF);
  return syncfs(aheadFolder.folder.fd) == 0 ? Result{} : Failed(errno);
}

Result TakeOwnerAndMode(SaveFiles& files) {
  if (files.targetFd < 0 || files.temporaryFd < 0) return Failed(EBADF);
  return KeepAccess(files.targetFd, files.temporaryFd, files.found);
}

Result WriteAll(SaveFiles& files, const char* bytes, size_t size) {
  if (files.temporaryFd < 0) return Failed(EBADF);
  const Result result = WriteFully(files.temporaryFd, bytes, size);
  if (!result.ok) return result;
  files.written += size;
#if defined(SYNC_FILE_RANGE_WRITE)
  if (files.writeBehind != 0 && files.written - files.sent >= files.writeBehind) {
    sync_file_range(files.temporaryFd, static_cast<off_t>(files.sent), static_cast<off_t>(files.written - files.sent),
                    SYNC_FILE_RANGE_WRITE);
    files.sent = files.written;
  }
#endif
  return {};
}

Result FlushWritten(SaveFiles& files) {
  if (files.temporaryFd < 0) return Failed(EBADF);
  return fsync(files.temporaryFd) == 0 ? Result{} : Failed(errno);
}

Result PlaceTemporary(SaveFiles& files, bool replace) {
  if (files.temporaryFd < 0) return Failed(EBADF);
  const int folderFd = files.folder.fd;
  const char* leaf = files.leaf.c_str();
  if (!replace) {
    // A link never takes a name that another program gave a file meanwhile.
    const bool linked = files.temporaryName.empty()
                            ? LinkOpenFile(files.temporaryFd, folderFd, leaf) == 0
                            : linkat(folderFd, files.temporaryName.c_str(), folderFd, leaf, 0) == 0;
    const int error = errno;
    if (!linked) return Failed(error);
    DropTemporary(files);  // the named one's own name goes; the file keeps the target's
    return {};
  }
  if (files.temporaryName.empty()) {
    for (int attempt = 0; attempt < 100 && files.temporaryName.empty(); ++attempt) {
      const std::string name = NewTemporaryName();
      files.guard = Guard(folderFd, name);
      if (LinkOpenFile(files.temporaryFd, folderFd, name.c_str()) == 0) {
        files.temporaryName = name;
        break;
      }
      const int error = errno;
      Unguard(files.guard);
      files.guard = -1;
      if (error != EEXIST) return Failed(error);
    }
    if (files.temporaryName.empty()) return Failed(EEXIST);
  }
  if (renameat(folderFd, files.temporaryName.c_str(), folderFd, leaf) != 0) return Failed(errno);
  files.temporaryName.clear();
  DropTemporary(files);
  return {};
}

void FlushFolder(SaveFiles& files) {
  if (files.folder.fd >= 0) fsync(files.folder.fd);
}

void DropTemporary(SaveFiles& files) {
  if (files.temporaryFd >= 0) close(files.temporaryFd);
  files.temporaryFd = -1;
  if (!files.temporaryName.empty()) unlinkat(files.folder.fd, files.temporaryName.c_str(), 0);
  files.temporaryName.clear();
  Unguard(files.guard);
  files.guard = -1;
}

}  // namespace platform
