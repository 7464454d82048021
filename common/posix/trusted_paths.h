// Where a file that the tools write really lies, and whether the way there
// is the running user's own. Private to common/posix/.
//
// The rule, for every depth: walking the real path from the root, once a
// folder on it is world-writable (anyone may add entries to it), every
// folder and every link after it must belong to the running user or to
// root. Anyone else's entry there is refused: a link could lead to any file
// the running user may write, and a folder is its owner's to fill with such
// links at any moment. The last part, the file itself, is judged only when
// it is a link; whose the file is, is the save's matter. A link that passes
// is followed, and the walk goes on where it leads, so what counts is always
// the real path: a link out of /tmp into a folder that only its owner writes
// leaves the exposed part behind, and ".." above the first world-writable
// folder does too.
//
//   /tmp/x -> /root/f, x root's or the running user's    -> /root/f
//   /tmp/x -> /root/f, x another user's                  -> EACCES
//   /tmp/a/x, a another user's folder                    -> EACCES
//   /tmp/a/b/c/x, c another user's folder (any depth)    -> EACCES
//   /tmp/a/b -> /root/d, b another user's link           -> EACCES
//   /tmp/a, a another user's folder (a folder checked)   -> EACCES
//   /tmp/x, x another user's file                        -> /tmp/x
//   /home/me/x -> /etc/f, x another user's               -> /etc/f (nothing world-writable on the way)
//   /tmp/a -> /root/d, a root's; /root/d/x another's link -> followed (its real folder is not exposed)
//   /tmp/a/../x                                          -> /tmp/x
//   a relative path                                      -> walked from the root through the current folder
//   a missing folder on the way                          -> ENOENT
//   a missing last entry                                 -> that name (a new file)
//   a dangling last link that passes                     -> the name it points at
//   more than 40 links                                   -> ELOOP
//
// The walk holds each folder open while it looks at the next part: every
// part is opened relative to the folder before it without following a
// link (openat, O_PATH | O_NOFOLLOW), a link's owner and text are read from
// the link itself, and the walk ends holding the folder it found. What is
// made there later (the new file, the look at the target, the lock, the
// name, the folder's flush) goes relative to that held folder, so a folder
// on the way swapped for a link after the check, or moved away, redirects
// nothing: in a world-writable folder without the sticky bit another user
// may still rename the running user's folder, but the save goes into the
// folder that was checked, wherever it now lies. Only the last name is
// looked up again when the file is opened, in the held folder, and never
// through a link (O_NOFOLLOW).
//
// Cost in system calls: an open of the root (again for each link whose
// text starts there), then an openat, an fstat and a close for each part of
// the path, one readlinkat for each link, and for a relative path one
// getcwd and the same for each part of the current folder. Checking a
// folder once and resolving each entry in it costs a dup, an openat, an
// fstat and two closes per entry; a save into a folder already checked by
// the process walks nothing (temporary_files.h).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

namespace platform {

// A folder walked by the rule and held open: its real path, what the walk
// of an entry in it needs to go on from there, and the folder itself.
class TrustedFolder {
 public:
  TrustedFolder() = default;
  TrustedFolder(TrustedFolder&& other) noexcept { *this = std::move(other); }
  TrustedFolder& operator=(TrustedFolder&& other) noexcept;
  TrustedFolder(const TrustedFolder&) = delete;
  TrustedFolder& operator=(const TrustedFolder&) = delete;
  ~TrustedFolder();

  // The absolute path without links ("/" for the root), as it was walked.
  std::string Path() const { return real_.empty() ? std::string("/") : real_; }
  // The folder held (O_PATH: a folder to open things in, not to read); -1
  // before a walk.
  int Fd() const { return fd_; }
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }

 private:
  friend class TrustedWalk;
  std::string real_;                         // "" stands for the root
  size_t exposedFrom_ = std::string::npos;   // real_'s length at its first world-writable folder
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Where an entry named in a checked folder really lies: the folder that
// holds it, held open, and its name there (empty when the name ended at a
// folder, as "." does). throughLink tells whether a link at the name led
// elsewhere.
struct TrustedEntry {
  TrustedFolder folder;
  std::string name;
  bool throughLink = false;
};

// folder (absolute or relative) walked by the rule, the folder itself
// judged as a way to the entries saved into it, and held. false with error
// set (EACCES, ELOOP, ENOENT for an empty name or a missing folder, ENOTDIR,
// getcwd's or openat's error) when it may not be written through or cannot
// be followed.
bool CheckTrustedFolder(const std::string& folder, TrustedFolder& checked, int& error);
// name in the checked folder parent, judged as a folder in turn: a folder
// just made there is held without looking at its way again.
bool CheckTrustedSubfolder(const TrustedFolder& parent, const std::string& name, TrustedFolder& checked,
                           int& error);

// The entry really written for name in a checked folder (a link at name
// judged and followed by the rule). false with error set as above.
bool ResolveTrustedEntry(const TrustedFolder& folder, const std::string& name, TrustedEntry& entry, int& error);
// The same as the entry's absolute path.
bool ResolveTrustedEntry(const TrustedFolder& folder, const std::string& name, std::string& path, int& error);

// Both in one, for a single file: CheckTrustedFolder of the folder before
// path's last "/", then ResolveTrustedEntry of what follows it.
bool ResolveTrustedTarget(const std::string& path, TrustedEntry& entry, int& error);
// The same, path becoming the absolute path of the entry really written.
bool ResolveTrustedTarget(std::string& path, int& error);

}  // namespace platform
