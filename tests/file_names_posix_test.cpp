// File-system answers of the name operations on POSIX: files, folders and
// links as the system shows them.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "failures.h"
#include "file_names.h"
#include "platform.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Checks existence queries, attribute lookups, opening and folder creation against real entries in
// a scratch folder. The fixture fills that folder before a test and removes it afterwards, so
// tests can add entries without affecting one another. Two tables differ on purpose about links:
// the existence answers judge what a link leads to, while the attribute and listing answers also
// report a link whose target is missing. The derived fixture further down also makes the scratch
// folder the process's current folder, so that relative names can be tried.
class FileNamesPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder("file_names");
    WriteBytes(folder_ + "/file.nc", "M30\r\n");
    fs::create_directory(folder_ + "/folder");
    fs::create_symlink(folder_ + "/file.nc", folder_ + "/link-to-file");
    fs::create_symlink(folder_ + "/folder", folder_ + "/link-to-folder");
    // No entry named gone is ever made, so this link has no target.
    fs::create_symlink(folder_ + "/gone", folder_ + "/dangling");
    // The relative target is resolved beside the link, so the link leads back to itself and
    // following it can never finish.
    fs::create_symlink("loop", folder_ + "/loop");
    // POSIX allows these characters in a name; the answers still treat them as a pattern.
    WriteBytes(folder_ + "/a*b", "");
  }
  void TearDown() override { RemoveScratchFolder(folder_); }

  // An empty argument still yields the scratch folder with a trailing slash, so tests of the empty
  // name pass u"" directly.
  Text At(const std::string& relative) const { return TextFromUtf8(folder_ + "/" + relative); }

  std::string folder_;
};

// One name is asked both questions, and no row expects yes to both. A missing entry, a link
// without a reachable target and a pattern get no twice; "a*b" does so although SetUp made a file
// of exactly that name.
TEST_F(FileNamesPosixTest, ExistenceAnswers) {
  struct Case { const char* what; std::string name; bool file, folder; };
  const Case cases[] = {
      {"file",                   "file.nc",             true,  false},
      {"folder",                 "folder",              false, true},
      {"folder with /",          "folder/",             false, true},
      {"missing",                "missing.nc",          false, false},
      {"in a missing folder",    "nowhere/file.nc",     false, false},
      {"below a file",           "file.nc/x",           false, false},
      {"file with /",            "file.nc/",            false, false},
      {"pattern *",              "*.nc",                false, false},
      {"pattern ?",              "file.n?",             false, false},
      {"pattern naming a file",  "a*b",                 false, false},
      {"link to a file",         "link-to-file",        true,  false},
      {"link to a folder",       "link-to-folder",      false, true},
      {"dangling link",          "dangling",            false, false},
      {"link to itself",         "loop",                false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.file, IsExistingFile(At(c.name)));
    EXPECT_EQ(c.folder, IsExistingFolder(At(c.name)));
  }
  EXPECT_FALSE(IsExistingFile(u""));
  EXPECT_FALSE(IsExistingFolder(u""));
  EXPECT_TRUE(IsExistingFolder(u"/"));
}

TEST_F(FileNamesPosixTest, AttributesAndReasons) {
  using platform::EntryError;
  // The name is a finished Text, unlike in the other tables, because the empty row must not go
  // through At.
  struct Case { const char* what; Text name; EntryError error; bool folder, reparse; };
  // The error tells which part of the path failed: "missing" lacks only its last part and gives
  // FileNotFound, while "nowhere/x" and "file.nc/x" have no folder to look in and give
  // PathNotFound. A dangling link is no error here, since the link itself exists; folder follows
  // the target, reparse marks the link.
  const Case cases[] = {
      {"file",                At("file.nc"),          EntryError::None,         false, false},
      {"folder",              At("folder"),             EntryError::None,         true,  false},
      {"link to a file",      At("link-to-file"),       EntryError::None,         false, true},
      {"link to a folder",    At("link-to-folder"),     EntryError::None,         true,  true},
      {"dangling link",       At("dangling"),           EntryError::None,         false, true},
      {"missing",             At("missing"),            EntryError::FileNotFound, false, false},
      {"in a missing folder", At("nowhere/x"),          EntryError::PathNotFound, false, false},
      {"below a file",        At("file.nc/x"),          EntryError::PathNotFound, false, false},
      {"pattern",             At("*"),                  EntryError::InvalidName,  false, false},
      {"empty",               u"",                      EntryError::FileNotFound, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::Attributes got = platform::GetAttributes(c.name);
    EXPECT_EQ(c.error, got.error);
    EXPECT_EQ(c.folder, got.folder);
    EXPECT_EQ(c.reparse, got.reparse);
  }
}

// The listing is what IsExistingFile falls back on when the entry itself
// cannot be asked (access denied); under root that never happens, so it is
// checked on its own.
TEST_F(FileNamesPosixTest, FindEntryLooksInTheListing) {
  struct Case { const char* what; std::string name; bool found, folder; };
  // A dangling link is found because the listing holds its name, whatever became of the target.
  // Names match by exact case, so FILE.NC does not find file.nc.
  const Case cases[] = {
      {"file",             "file.nc",        true,  false},
      {"folder",           "folder",         true,  true},
      {"link to a folder", "link-to-folder", true,  true},
      {"dangling link",    "dangling",       true,  false},
      {"missing",          "missing",        false, false},
      {"other case",       "FILE.NC",        false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::FoundEntry got = platform::FindEntry(At(c.name));
    EXPECT_EQ(c.found, got.found);
    EXPECT_EQ(c.folder, got.folder);
  }
}

// The second argument decides whether a folder may be opened: the same folder fails with false and
// succeeds with true. Links are followed, so the dangling one reports its missing target.
TEST_F(FileNamesPosixTest, OpeningForReading) {
  EXPECT_TRUE(platform::TryOpenForReading(At("link-to-file"), false).ok);
  EXPECT_FALSE(platform::TryOpenForReading(At("folder"), false).ok);
  EXPECT_TRUE(platform::TryOpenForReading(At("folder"), true).ok);
  EXPECT_EQ(platform::EntryError::FileNotFound, platform::TryOpenForReading(At("dangling"), false).error);
}

TEST_F(FileNamesPosixTest, MakeFolderMakesOneLevel) {
  EXPECT_TRUE(MakeFolder(At("new")));
  EXPECT_TRUE(fs::is_directory(folder_ + "/new"));
  EXPECT_FALSE(MakeFolder(At("new")));          // exists
  EXPECT_FALSE(MakeFolder(At("none/new")));     // parent missing
  EXPECT_FALSE(MakeFolder(u""));

  // Default access rights: everything the process's umask leaves.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so the call above cleared it and this one puts it back
  // at once; otherwise later files of this process would get wider rights.
  umask(mask);
  struct stat info;
  ASSERT_EQ(0, stat((folder_ + "/new").c_str(), &info));
  // With a mask of 022, for example, the new folder must have mode 0755.
  EXPECT_EQ(0777 & ~mask, info.st_mode & 0777);
}

TEST_F(FileNamesPosixTest, MakeFolderPathOnAbsoluteNames) {
  EXPECT_TRUE(MakeFolderPath(At("a/b/c")));
  EXPECT_TRUE(fs::is_directory(folder_ + "/a/b/c"));

  // The file shows that a second call on an existing path, now with a trailing slash, succeeds and
  // leaves the contents alone.
  WriteBytes(folder_ + "/a/b/c/keep", "x");
  EXPECT_TRUE(MakeFolderPath(At("a/b/c/")));
  EXPECT_EQ("x", ReadBytes(folder_ + "/a/b/c/keep"));

  EXPECT_TRUE(MakeFolderPath(At("link-to-folder/sub")));
  EXPECT_TRUE(fs::is_directory(folder_ + "/folder/sub"));

  EXPECT_FALSE(MakeFolderPath(At("file.nc")));    // a file of that name
  EXPECT_FALSE(MakeFolderPath(At("file.nc/x")));  // a file where the parent should be
  EXPECT_FALSE(fs::exists(folder_ + "/file.nc/x"));
  EXPECT_EQ("M30\r\n", ReadBytes(folder_ + "/file.nc"));

  // The root is a folder, as a drive is on Windows.
  EXPECT_TRUE(MakeFolderPath(u"/"));
}

// Relative names resolve below the current folder; the test moves there and back.
class MakeFolderPathRelativeTest : public FileNamesPosixTest {
 protected:
  // The base must run first, since it sets folder_. The current folder belongs to the whole
  // process, hence the saved path.
  void SetUp() override {
    FileNamesPosixTest::SetUp();
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  // Steps back out before the base removes the folder, so the process is not left in a deleted
  // current folder.
  void TearDown() override {
    fs::current_path(previous_);
    FileNamesPosixTest::TearDown();
  }
  fs::path previous_;
};

// "ab" is missing and gets made, while "folder" already exists; the next test shows a longer
// missing top folder failing.
TEST_F(MakeFolderPathRelativeTest, ShortTopFolderIsMade) {
  EXPECT_TRUE(MakeFolderPath(u"ab/JOB12"));
  EXPECT_TRUE(fs::is_directory(folder_ + "/ab/JOB12"));
  EXPECT_TRUE(MakeFolderPath(u"folder/JOB12"));
  EXPECT_TRUE(fs::is_directory(folder_ + "/folder/JOB12"));
}

// The folder part of "temp" is empty, and an empty name is a failure.
TEST_F(MakeFolderPathRelativeTest, LongTopFolderMissingRaises) {
  try {
    MakeFolderPath(u"temp/JOB12");
    // Reached only if nothing was thrown; it also ends the test, so the checks below are skipped.
    FAIL() << "no EInOutError";
  } catch (const EInOutError& failure) {
    EXPECT_EQ(u"Verzeichnis kann nicht erstellt werden\r\n[]", failure.Message());
    EXPECT_EQ(3, failure.ErrorCode);
    EXPECT_STREQ("EInOutError", failure.ClassName());
  }
  EXPECT_FALSE(fs::exists(folder_ + "/temp"));
  // The empty name raises here, whereas MakeFolder answers it with false.
  EXPECT_THROW(MakeFolderPath(u""), EInOutError);
}

}  // namespace
