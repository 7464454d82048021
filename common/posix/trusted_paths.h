// Where a file that the tools write really lies. Private to common/posix/.
//
// Links are followed as the kernel's protected-symlinks rule allows,
// whatever the system's own setting: a link in a world-writable folder
// leads on only when it belongs to the running user or to root, since
// anyone else could point it at any file the running user may write. A
// folder that belongs to another user and lies in a world-writable folder is
// not written into either: its owner could put such a link there at any
// moment.
//
//   /tmp/x -> /root/f, x root's or the running user's  -> /root/f
//   /tmp/x -> /root/f, x another user's                -> EACCES
//   /home/me/x -> /etc/f, x another user's              -> /etc/f (folder not world-writable)
//   /tmp/JOB/P1, JOB another user's folder             -> EACCES
//   /tmp/JOB/P1, JOB another user's link to /root      -> EACCES
//   /home/me/a/../b -> c                                 -> /home/me/c
//   a missing folder on the way                         -> the rest as written (its open fails)
//   a dangling last link                                -> the name it points at
#pragma once

#include <string>

namespace platform {

// path becomes the absolute path of the entry really written, every link on
// the way followed. false with error set (EACCES, ELOOP, ...) when it may
// not be written or cannot be followed.
bool ResolveTrustedTarget(std::string& path, int& error);

}  // namespace platform
