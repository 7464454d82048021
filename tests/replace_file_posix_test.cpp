// FileReplacement, the one place where the POSIX half replaces a file whole,
// and its two users: SaveStream and the settings write.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"
#include "posix/replace_file.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Each test has a folder to itself, so the list of its entries shows whether a replacement left an
// extra file behind.
class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("replace_file"); }
  void TearDown() override { RemoveScratchFolder(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    // A directory is read in no fixed order; sorting lets the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  static unsigned ModeOf(const std::string& path) {
    struct stat info;
    // The mask drops the file type and keeps the permission bits. A file that cannot be examined
    // gives 0, which matches no mode expected here.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  std::string folder_;
};

TEST_F(ReplaceFileTest, CommitPutsTheBytesInPlaceWithTheOldBits) {
  WriteBytes(Path("a.nc"), "old\r\n");
  chmod(Path("a.nc").c_str(), 0640);
  struct stat old;
  ASSERT_EQ(0, stat(Path("a.nc").c_str(), &old));
  platform::FileReplacement replacement;
  ASSERT_TRUE(replacement.Open(Path("a.nc"), &old).ok);
  EXPECT_EQ(1u, Entries().size());  // the new file beside the target has no name yet
  ASSERT_TRUE(replacement.Write("new", 3).ok);
  // Offset 3 is right behind the three bytes just written, so the file becomes five bytes long
  // without a gap.
  ASSERT_TRUE(replacement.WriteAt(3, "\r\n", 2).ok);
  ASSERT_TRUE(replacement.Commit().ok);
  EXPECT_EQ("new\r\n", ReadBytes(Path("a.nc")));
  EXPECT_EQ(0640u, ModeOf(Path("a.nc")));
  EXPECT_EQ(std::vector<std::string>{"a.nc"}, Entries());
}

// Abandoning by hand and by going out of scope both remove the new file.
TEST_F(ReplaceFileTest, AbandonLeavesTheTargetAsItWas) {
  WriteBytes(Path("a.nc"), "old\r\n");
  struct stat old;
  ASSERT_EQ(0, stat(Path("a.nc").c_str(), &old));
  for (const bool byHand : {true, false}) {
    SCOPED_TRACE(byHand ? "Abandon" : "destructor");
    {
      // The inner scope ends the replacement's life before the checks, so in the second round the
      // destructor alone has to clean up.
      platform::FileReplacement replacement;
      ASSERT_TRUE(replacement.Open(Path("a.nc"), &old).ok);
      ASSERT_TRUE(replacement.Write("new\r\n", 5).ok);
      if (byHand) replacement.Abandon();
    }
    EXPECT_EQ("old\r\n", ReadBytes(Path("a.nc")));
    EXPECT_EQ(std::vector<std::string>{"a.nc"}, Entries());
  }
}

TEST_F(ReplaceFileTest, NewTargetAndMissingFolder) {
  // The mode of a new file depends on the process's umask. With 022 fixed, 0666 becomes 0644
  // wherever the test runs; the old mask is put back afterwards.
  const mode_t mask = umask(022);
  {
    platform::FileReplacement replacement;
    // There is no old file whose bits could be taken over, hence the null pointer.
    ASSERT_TRUE(replacement.Open(Path("new.nc"), nullptr).ok);
    ASSERT_TRUE(replacement.Write("M30\r\n", 5).ok);
    ASSERT_TRUE(replacement.Commit().ok);
  }
  umask(mask);
  EXPECT_EQ("M30\r\n", ReadBytes(Path("new.nc")));
  EXPECT_EQ(0644u, ModeOf(Path("new.nc")));
  platform::FileReplacement replacement;
  EXPECT_FALSE(replacement.Open(Path("no/new.nc"), nullptr).ok);
  // After a failed Open, Commit must report failure too instead of passing for a finished save.
  EXPECT_FALSE(replacement.Commit().ok);
}

// Both users replace through it: the old permission bits stay, nothing else
// is left in the folder.
TEST_F(ReplaceFileTest, SaveStreamAndSettingsWriteBothReplace) {
  WriteBytes(Path("a.nc"), "old\r\n");
  WriteBytes(Path("tool.ini"), "[Common]\r\nmachinedir=/tmp\r\n");
  // The two files get different and unusual bits, so a default mode or a mix-up of the two would
  // show.
  chmod(Path("a.nc").c_str(), 0604);
  chmod(Path("tool.ini").c_str(), 0640);
  platform::SaveStream stream;
  ASSERT_TRUE(stream.Open(TextFromUtf8(Path("a.nc"))).ok);
  ASSERT_TRUE(stream.Write("new\r\n", 5).ok);
  ASSERT_TRUE(stream.Commit().ok);
  ASSERT_TRUE(platform::ProfileWrite(TextFromUtf8(Path("tool.ini")), u"Common", u"PrgNumberLen", u"6"));
  EXPECT_EQ("new\r\n", ReadBytes(Path("a.nc")));
  // The new key goes to the end of its section, and the line already there keeps its bytes.
  EXPECT_EQ("[Common]\r\nmachinedir=/tmp\r\nPrgNumberLen=6\r\n", ReadBytes(Path("tool.ini")));
  EXPECT_EQ(0604u, ModeOf(Path("a.nc")));
  EXPECT_EQ(0640u, ModeOf(Path("tool.ini")));
  EXPECT_EQ((std::vector<std::string>{"a.nc", "tool.ini"}), Entries());
}

}  // namespace
