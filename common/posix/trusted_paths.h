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
//   a missing entry on the way                           -> the rest as written (its open fails)
//   a dangling last link that passes                     -> the name it points at
//   more than 40 links                                   -> ELOOP
//
// The walk reads names, so what it found holds while nobody else may
// change those entries: in a sticky folder such as /tmp only their owners
// and root may; in a world-writable folder without the sticky bit anyone
// may still move the running user's own folder away after the check.
//
// Cost in system calls: one lstat for each part of the path, one readlink
// for each link, and for a relative path one getcwd and an lstat for each
// part of the current folder. Checking a folder once and resolving each
// entry in it costs one lstat per entry that is not a link.
#pragma once

#include <string>

namespace platform {

// A folder walked by the rule: its real path, and what the walk of an entry
// in it needs to go on from there.
class TrustedFolder {
 public:
  // The absolute path without links ("/" for the root).
  std::string Path() const { return real_.empty() ? std::string("/") : real_; }

 private:
  friend class TrustedWalk;
  std::string real_;                         // "" stands for the root
  size_t exposedFrom_ = std::string::npos;   // real_'s length at its first world-writable folder
};

// folder (absolute or relative) walked by the rule, the folder itself
// judged as a way to the entries saved into it. false with error set
// (EACCES, ELOOP, ENOENT for an empty name, getcwd's error) when it may not
// be written through or cannot be followed.
bool CheckTrustedFolder(const std::string& folder, TrustedFolder& checked, int& error);

// path becomes the absolute path of the entry really written for name in
// a checked folder (a link at name judged and followed by the rule). false
// with error set as above.
bool ResolveTrustedEntry(const TrustedFolder& folder, const std::string& name, std::string& path, int& error);

// Both in one, for a single file: CheckTrustedFolder of the folder before
// path's last "/", then ResolveTrustedEntry of what follows it. path becomes
// the absolute path of the entry really written.
bool ResolveTrustedTarget(std::string& path, int& error);

}  // namespace platform
