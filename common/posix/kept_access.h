// What a new file keeps of the file it replaces, POSIX: owner, group,
// permission bits, the ACL and the user's extended attributes, and whether
// it can keep everyone's access at all. Private to common/posix/.
//
// A new file is the runner's, of the runner's group; root hands it to the
// old owner, a member of the old group hands it to that group. Where that
// cannot be done, the rights the old owner or the old group had through
// their own bits would be lost unless the others bits give them too:
//
//   root, any file                                        ->  kept (owner and group set)
//   the runner's file, a group the runner is in           ->  kept
//   the runner's file, another group, g bits within o     ->  kept, the runner's group
//   the runner's file, another group, g bits beyond o     ->  not kept
//   another user's file, u and g bits within o (0666)     ->  kept, the runner's own
//   another user's file, u bits within g, the runner and   ->  kept, the runner's own,
//     the old owner both of its group (0660 in a shop)         of the same group
//   another user's file, u bits beyond o (0644), or beyond ->  not kept
//     g with the old owner not of the group (or unknown)
//   another user's file in a sticky folder not the runner's -> not kept (no rename there)
//
// A set-user-id or set-group-id bit goes with an owner or group not kept,
// as a write by anyone else would clear it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "platform.h"

namespace platform {

struct ReplacedFile {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;          // permission and set-id bits
  bool stickyFolder = false;
  uid_t folderOwner = 0;
};

struct Runner {
  uid_t user = 0;
  bool inGroup = false;       // a member of the file's group (effective or supplementary)
  bool ownerInGroup = false;  // the file's owner is a member of its group, as the user database says
};

// Whether a new file that runner makes in the place of file keeps everyone's
// access to it (the table above). Pure: looks at nothing else.
bool NewFileKeepsAccess(const ReplacedFile& file, const Runner& runner);

// Whether the running process is a member of group (its effective group or
// one of its supplementary groups, taken once).
bool RunnerInGroup(gid_t group);
// Whether user is a member of group by the user database (its primary group
// or a supplementary one); false where the user is not known there.
bool UserInGroup(uid_t user, gid_t group);

// Gives the new file newFd what it keeps of the locked target targetFd, as
// seen in target: owner and group where the runner may set them, the ACL
// (an inherited one goes where the target has none), the user.* extended
// attributes, then the permission bits. ok false with the system's reason
// when any of it cannot be set; nothing is written into the file.
Result KeepAccess(int targetFd, int newFd, const struct stat& target);

}  // namespace platform
