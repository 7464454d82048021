// What a replaced file keeps on POSIX: the rule of whose access a new file
// can keep (kept_access.h), and a save that carries the ACL and the user's
// extended attributes over, while an ACL the folder hands down does not
// widen a file that had none.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "posix/kept_access.h"
#include "save_protocol.h"
#include "test_util.h"

namespace {

using platform::NewFileKeepsAccess;
using platform::ReplacedFile;
using platform::Runner;

// Plain numbers to the rule, so neither user has to exist on the machine that runs the tests. Both
// differ from 0, which stands for root in the cases.
constexpr uid_t kMe = 1000;
constexpr uid_t kAlice = 1001;

TEST(NewFileKeepsAccess, WhoseAccessANewFileKeeps) {
  struct Case {
    const char* what;
    // Read as owner, group, mode, whether the folder is sticky, and the folder's owner. The runner
    // that follows is a user id, whether that user is in the file's group, and whether the file's
    // owner is in it, which counts as false when left out.
    ReplacedFile file;
    Runner runner;
    bool kept;
  };
  const Case cases[] = {
      {"root, another user's private file", {kAlice, 50, 0600, false, 0}, {0, false}, true},
      {"root, in a sticky folder", {kAlice, 50, 0600, true, kAlice}, {0, false}, true},
      {"mine, my group", {kMe, 50, 0660, false, 0}, {kMe, true}, true},
      {"mine, another group, its bits within the others'", {kMe, 50, 0644, false, 0}, {kMe, false}, true},
      {"mine, another group with rights of its own", {kMe, 50, 0664, false, 0}, {kMe, false}, false},
      {"mine, another group that may read, the others not", {kMe, 50, 0640, false, 0}, {kMe, false}, false},
      {"hers, everyone may write", {kAlice, 50, 0666, false, 0}, {kMe, true}, true},
      {"hers, everyone may write, another group", {kAlice, 50, 0666, false, 0}, {kMe, false}, true},
      {"hers, only she and the group may write, she not of it", {kAlice, 50, 0660, false, 0}, {kMe, true}, false},
      {"hers, only she and our group may write", {kAlice, 50, 0660, false, 0}, {kMe, true, true}, true},
      {"hers, our group, she may do more than the group", {kAlice, 50, 0760, false, 0}, {kMe, true, true}, false},
      {"hers, her group, I not of it", {kAlice, 50, 0660, false, 0}, {kMe, false, true}, false},
      {"hers, the others may only read", {kAlice, 50, 0664, false, 0}, {kMe, true}, false},
      {"hers, everyone may write, in a sticky folder", {kAlice, 50, 01666, true, kAlice}, {kMe, true}, false},
      {"hers, everyone may write, in my sticky folder", {kAlice, 50, 0666, true, kMe}, {kMe, true}, true},
      {"mine, in her sticky folder", {kMe, 50, 0644, true, kAlice}, {kMe, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.kept, NewFileKeepsAccess(c.file, c.runner));
  }
}

class KeptAttributes : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("kept_access"); }
  void TearDown() override { RemoveScratchFolder(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Any failure of getxattr gives "(none)", a value longer than the 256 bytes included. The ACLs
  // built here take 4 + 5 * 8 = 44 bytes.
  static std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t got = getxattr(path.c_str(), name, value, sizeof value);
    return got < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(got));
  }

  // Returns void because the ASSERT macros need it. They leave only Save, so a test goes on after
  // a failed save and its own checks then report the file's state.
  static void Save(const std::string& path, const std::string& bytes) {
    platform::SaveStream stream;
    ASSERT_TRUE(stream.Open(TextFromUtf8(path)).ok);
    ASSERT_TRUE(stream.Write(bytes.data(), bytes.size()).ok);
    ASSERT_TRUE(stream.Commit().ok);
  }

  std::string folder_;
};

// An access ACL in its stored form: version 2, then entries of tag,
// permission and id (little endian).
std::string AclOf(std::initializer_list<std::initializer_list<uint32_t>> entries) {
  // The length has to be given: the literal holds zero bytes, and without it the string would end
  // after the first byte.
  std::string bytes("\x02\0\0\0", 4);
  for (const auto& entry : entries) {
    // Each entry must hold three values in this order, as they are read by position.
    const uint32_t* e = entry.begin();
    const uint16_t tag = static_cast<uint16_t>(e[0]);
    const uint16_t perm = static_cast<uint16_t>(e[1]);
    const uint32_t id = e[2];
    // Tag and permission take two bytes each and the id four, low byte first: {kUser, 6, kAlice}
    // becomes 02 00 06 00 E9 03 00 00, since 1001 is 0x3E9.
    bytes += std::string{static_cast<char>(tag & 0xFF), static_cast<char>(tag >> 8), static_cast<char>(perm & 0xFF),
                         static_cast<char>(perm >> 8)};
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((id >> shift) & 0xFF);
  }
  return bytes;
}

constexpr uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
// Fills the id of entries that name no user or group. The system hands the same value back, so a
// stored ACL can be compared byte for byte.
constexpr uint32_t kNoId = 0xFFFFFFFF;
const char kAccess[] = "system.posix_acl_access";
const char kDefault[] = "system.posix_acl_default";

TEST_F(KeptAttributes, AclAndUserAttributesGoOverToTheNewFile) {
  const std::string file = Path("A.NC");
  WriteBytes(file, "old\r\n");
  chmod(file.c_str(), 0640);
  // Alice may write as well, through a named entry.
  const std::string acl = AclOf({{kUserObj, 6, kNoId}, {kUser, 6, kAlice}, {kGroupObj, 4, kNoId},
                                 {kMask, 6, kNoId}, {kOther, 0, kNoId}});
  // A file system without ACLs or user attributes skips the test, as there would be nothing to
  // carry over.
  if (setxattr(file.c_str(), kAccess, acl.data(), acl.size(), 0) != 0) GTEST_SKIP() << "no ACLs here";
  if (setxattr(file.c_str(), "user.job", "12", 2, 0) != 0) GTEST_SKIP() << "no user attributes here";
  // Taken after the ACL is set, because the ACL changes the mode: the group bits now show the
  // mask, so 0640 reads as 0660.
  struct stat before;
  ASSERT_EQ(0, stat(file.c_str(), &before));

  Save(file, "new\r\n");

  struct stat after;
  ASSERT_EQ(0, stat(file.c_str(), &after));
  // Another inode shows that a new file took the name. Without this check, a save that wrote into
  // the old file would pass the attribute checks below without carrying anything over.
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ("new\r\n", ReadBytes(file));
  EXPECT_EQ(acl, Attribute(file, kAccess));
  EXPECT_EQ("12", Attribute(file, "user.job"));
  EXPECT_EQ(before.st_mode, after.st_mode);
}

TEST_F(KeptAttributes, FolderAclGivesNoAccessTheOldFileDidNotHave) {
  // A default ACL on the folder is inherited by files made in it, so the new file of a save would
  // start out open to Alice.
  const std::string open = AclOf({{kUserObj, 7, kNoId}, {kUser, 7, kAlice}, {kGroupObj, 5, kNoId},
                                  {kMask, 7, kNoId}, {kOther, 5, kNoId}});
  if (setxattr(folder_.c_str(), kDefault, open.data(), open.size(), 0) != 0) GTEST_SKIP() << "no ACLs here";
  const std::string file = Path("A.NC");
  WriteBytes(file, "old\r\n");
  // Made before the folder's ACL counts for it, or stripped of it: no ACL.
  removexattr(file.c_str(), kAccess);
  // Comes after the ACL is removed, since with an ACL in place the group bits would set its mask
  // instead of plain group rights.
  chmod(file.c_str(), 0600);

  Save(file, "new\r\n");

  EXPECT_EQ("new\r\n", ReadBytes(file));
  // The inherited ACL has to be gone, not just narrowed by the mode: the old file had none.
  EXPECT_EQ("(none)", Attribute(file, kAccess));
  struct stat after;
  ASSERT_EQ(0, stat(file.c_str(), &after));
  EXPECT_EQ(0600u, after.st_mode & 07777);
}

}  // namespace

// The first argument is the user, the second the group. An id the database lacks must give false,
// not an error, and 54321 is taken to be such an id.
TEST(UserInGroup, AsTheUserDatabaseSays) {
  EXPECT_TRUE(platform::UserInGroup(0, 0));         // root's primary group
  EXPECT_FALSE(platform::UserInGroup(0, 54321));    // a group nobody is in
  EXPECT_FALSE(platform::UserInGroup(54321, 0));    // a user the database does not know
}
