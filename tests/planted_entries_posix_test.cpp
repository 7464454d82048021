// Links and folders that another user put at any depth below a
// world-writable folder: the walk of trusted_paths.h on its own, and the
// real programs saving through such a way, which end with the create
// failure and write nothing.
//
// Another user's entry is made by root handing it to uid 12345 (chown,
// lchown), and a program runs as a user other than root through setpriv;
// without root these tests are skipped.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "posix/trusted_paths.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kAlice = 12345;

const std::string kProgram = "%\r\nM104\r\nG1 X1\r\nM80\r\nM81\r\nM30\r\n";
const std::string kLayout = "<layouts>\r\n<figureLayout id=\"1\"/>\r\n<position x=\"1\"/>\r\n</layouts>\r\n";
const std::string kJob = "P1\r\nG0\r\nM30\r\n";

// Every entry below folder with what it holds (bytes, link text, or that it
// is a folder) and its owner, links not followed: the whole of what a run
// may have written. The programs (their folder bin, or a copy named in
// leftOut) are left out.
std::map<std::string, std::string> Tree(const std::string& folder, const std::set<std::string>& leftOut = {"bin"}) {
  std::map<std::string, std::string> tree;
  for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
    if (leftOut.count(entry->path().filename().string()) != 0) {
      entry.disable_recursion_pending();
      continue;
    }
    struct stat info;
    lstat(entry->path().c_str(), &info);
    std::string what = "uid " + std::to_string(info.st_uid) + ": ";
    if (entry->is_symlink()) {
      what += "-> " + fs::read_symlink(entry->path()).string();
    } else if (entry->is_directory()) {
      what += "folder";
    } else {
      what += ReadBytes(entry->path().string());
    }
    tree[entry->path().string()] = what;
  }
  return tree;
}

// A scratch folder as root, other users let in.
// Whether path or a folder above it lets anyone add entries.
bool BelowWorldWritable(const std::string& path) {
  for (fs::path at = fs::weakly_canonical(path);; at = at.parent_path()) {
    struct stat info;
    if (stat(at.c_str(), &info) == 0 && (info.st_mode & S_IWOTH) != 0) return true;
    if (at == at.root_path() || at.empty()) return false;
  }
}

class PlantedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand entries to another user";
    folder_ = MakeScratchFolder("planted");
    chmod(folder_.c_str(), 0755);
    fs::create_directory(Path("bin"));
  }
  void TearDown() override {
    if (!folder_.empty()) RemoveScratchFolder(folder_);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // The tool's copy in bin, where its settings lie too.
  std::string Install(const std::string& tool) const { return CopyProgram(ToolProgram(tool), Path("bin")); }

  // A sticky world-writable folder, as /tmp is.
  std::string MakeShared() {
    const std::string shared = Path("shared");
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    return shared;
  }
  static void Plant(const std::string& path) { ASSERT_EQ(0, lchown(path.c_str(), kAlice, kAlice)); }

  // How another user's entry lies on the way to a file.
  enum Kind { kFolder, kFolderLink, kFileLink };
  static constexpr const char* kKinds[] = {"folder", "link to a folder", "link as the file"};

  struct Way {
    std::string folder;  // the file's folder as a program is given it
    std::string real;    // that folder really
  };
  // Anew, the folders shared/d1/d2/... that lead to a file at depth (a link
  // as the file) or at depth 4; the one at depth is owner's own folder, or
  // owner's link to the root-only folder private (kFolderLink).
  Way LayFolders(Kind kind, int depth, uid_t owner) {
    fs::remove_all(Path("shared"));
    fs::remove_all(Path("private"));
    fs::remove(Path("secret"));
    Way way{MakeShared(), Path("shared")};
    for (int d = 1; d <= (kind == kFileLink ? depth - 1 : 3); ++d) {
      const std::string name = "/d" + std::to_string(d);
      way.folder += name;
      if (d == depth && kind == kFolderLink) {
        way.real = Path("private");
        fs::create_directory(way.real);
        chmod(way.real.c_str(), 0700);
        fs::create_directory_symlink(way.real, way.folder);
      } else {
        way.real += name;
        fs::create_directory(way.real);
      }
      if (d == depth && owner != 0) Plant(way.folder);
    }
    return way;
  }
  // The file at path as owner's link to the root-only file secret, which
  // holds bytes; secret's path.
  std::string LayFileLink(const std::string& path, uid_t owner, const std::string& bytes) {
    const std::string secret = Path("secret");
    WriteBytes(secret, bytes);
    chmod(secret.c_str(), 0600);
    fs::create_symlink(secret, path);
    if (owner != 0) Plant(path);
    return secret;
  }

  std::string folder_;
};

// ---------------------------------------------------------------------------
// The walk

// shared/d1/d2/d3/FILE with the entry at one depth another user's, as a
// folder, as a link to a folder, or as the file's own link; the same with
// root's entry goes through to the real path.
TEST_F(PlantedTest, WalkRefusesAnotherUsersEntryAtEveryDepth) {
  for (const Kind kind : {kFolder, kFolderLink, kFileLink}) {
    for (int depth = 1; depth <= 3; ++depth) {
      for (const uid_t owner : {kAlice, uid_t{0}}) {
        SCOPED_TRACE(std::string(kKinds[kind]) + " at depth " + std::to_string(depth) + " of uid " +
                     std::to_string(owner));
        const Way way = LayFolders(kind, depth, owner);
        std::string path = way.folder + "/FILE";
        const std::string real =
            kind == kFileLink ? LayFileLink(path, owner, "secret\r\n") : way.real + "/FILE";

        int error = 0;
        const bool passes = platform::ResolveTrustedTarget(path, error);

        if (owner == 0) {
          EXPECT_TRUE(passes) << std::strerror(error);
          EXPECT_EQ(real, path);
        } else {
          EXPECT_FALSE(passes) << path;
          EXPECT_EQ(EACCES, error);
        }
      }
    }
  }
}

// A folder checked once, then its entries one by one: a link of another
// user among them is refused, the others resolve; a folder whose way holds
// another user's folder fails the check itself.
TEST_F(PlantedTest, FolderCheckedOnceThenEachEntry) {
  const std::string shared = MakeShared();
  fs::create_directories(shared + "/nc/JOB12");
  WriteBytes(Path("secret"), "secret\r\n");
  fs::create_symlink(Path("secret"), shared + "/nc/JOB12/P001001");
  Plant(shared + "/nc/JOB12/P001001");
  fs::create_symlink("JOB12.NC", shared + "/nc/JOB12/P001002");

  platform::TrustedFolder folder;
  int error = 0;
  ASSERT_TRUE(platform::CheckTrustedFolder(shared + "/nc/JOB12/", folder, error)) << std::strerror(error);
  EXPECT_EQ(shared + "/nc/JOB12", folder.Path());
  std::string path;
  EXPECT_TRUE(platform::ResolveTrustedEntry(folder, "JOB12.NC", path, error));
  EXPECT_EQ(shared + "/nc/JOB12/JOB12.NC", path);
  EXPECT_TRUE(platform::ResolveTrustedEntry(folder, "P001002", path, error));
  EXPECT_EQ(shared + "/nc/JOB12/JOB12.NC", path);
  EXPECT_FALSE(platform::ResolveTrustedEntry(folder, "P001001", path, error));
  EXPECT_EQ(EACCES, error);

  Plant(shared + "/nc");
  EXPECT_FALSE(platform::CheckTrustedFolder(shared + "/nc/JOB12", folder, error));
  EXPECT_EQ(EACCES, error);
  EXPECT_FALSE(platform::CheckTrustedFolder(shared + "/nc", folder, error));
  EXPECT_EQ(EACCES, error);
  // The world-writable folder itself is root's: entries go into it.
  EXPECT_TRUE(platform::CheckTrustedFolder(shared, folder, error));
}

// What counts is the real path: a link out of the exposed part leaves it
// behind, ".." above the world-writable folder does too, a relative path is
// judged through the current folder, and a file of another user's is no way.
TEST_F(PlantedTest, WalkJudgesTheRealPath) {
  // A folder below no world-writable one: beside the test program, or else
  // in the running user's home.
  std::string programFolder;
  {
    std::vector<char> self(4096);
    const ssize_t got = readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(got, 0);
    programFolder = fs::path(std::string(self.data(), static_cast<size_t>(got))).parent_path().string();
  }
  const char* home = std::getenv("HOME");
  if (BelowWorldWritable(programFolder) && home != nullptr && *home == '/' && !BelowWorldWritable(home)) {
    programFolder = home;
  }
  if (BelowWorldWritable(programFolder)) {
    GTEST_SKIP() << "the build folder and the home folder lie below a world-writable folder: runs where one does not";
  }
  int error = 0;
  const std::string calm = programFolder + "/planted_calm_" + std::to_string(getpid());
  fs::remove_all(calm);
  fs::create_directories(calm + "/open");
  chmod((calm + "/open").c_str(), 0777);  // only this one and what is below it are exposed
  WriteBytes(calm + "/secret", "secret\r\n");
  fs::create_symlink(calm + "/secret", calm + "/alices");
  Plant(calm + "/alices");
  fs::create_symlink(calm + "/alices", calm + "/open/mine");
  fs::create_symlink(calm + "/secret", calm + "/open/hers");
  Plant(calm + "/open/hers");
  const std::string shared = MakeShared();
  fs::create_directory(shared + "/hers");
  Plant(shared + "/hers");
  fs::create_symlink(shared + "/hers", calm + "/into-hers");
  WriteBytes(shared + "/her-file", "hers\r\n");
  Plant(shared + "/her-file");

  struct Case {
    const char* what;
    std::string path;
    bool passes;
    std::string real;
  };
  const Case cases[] = {
      {"another user's link where nobody else writes", calm + "/alices", true, calm + "/secret"},
      {"one's own link out of the exposed part", calm + "/open/mine", true, calm + "/secret"},
      {"\"..\" above the world-writable folder", calm + "/open/../alices", true, calm + "/secret"},
      {"another user's link in it", calm + "/open/hers", false, ""},
      {"a link into another user's folder", calm + "/into-hers/FILE", false, ""},
      {"another user's file is no way", shared + "/her-file", true, shared + "/her-file"},
      {"through another user's file", shared + "/her-file/x", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = c.path;
    EXPECT_EQ(c.passes, platform::ResolveTrustedTarget(path, error)) << path;
    if (c.passes) {
      EXPECT_EQ(c.real, path);
    }
  }

  const fs::path before = fs::current_path();
  fs::current_path(shared + "/hers");
  std::string relative = "FILE";
  const bool relativePasses = platform::ResolveTrustedTarget(relative, error);
  fs::current_path(before);
  EXPECT_FALSE(relativePasses) << "a relative name in another user's folder";
  fs::remove_all(calm);
}

// ---------------------------------------------------------------------------
// The programs

// Each way of each tool's saving (korbel's part, the .tap of vasto and
// lumbrant, their replaced input) through another user's folder, link to a
// folder or link as the file at depth 1, 2 and 3 below a sticky folder: the
// create failure, and nothing anywhere changed. The same way of root's own
// entries is written through.
TEST_F(PlantedTest, ProgramsWriteNothingThroughAnotherUsersEntry) {
  struct Output {
    const char* what;
    const char* tool;
    const char* input;    // beside the file written; "" for korbel, whose input lies outside
    const char* written;  // "" for korbel: its first part, named after the job folder
    bool testMode;
    const std::string& bytes;
  };
  const Output outputs[] = {
      {"korbel's part", "korbel", "", "", false, kJob},
      {"vasto's .tap", "vasto", "A.NC", "A.tap", true, kProgram},
      {"lumbrant's .tap", "lumbrant", "A.XML", "A.tap", true, kLayout},
      {"vasto's replaced input", "vasto", "A.NC", "A.NC", false, kProgram},
      {"lumbrant's replaced input", "lumbrant", "A.XML", "A.XML", false, kLayout},
  };
  std::map<std::string, std::string> results = {{"korbel", "\r\n" + kJob}};
  for (const Output& output : outputs) {
    const std::string program = Install(output.tool);
    if (results.count(output.tool) != 0) continue;
    WriteBytes(Path(output.input), output.bytes);
    ASSERT_EQ(0, RunTool(program, {Path(output.input)}, folder_).exitCode);
    results[output.tool] = ReadBytes(Path(output.input));
    fs::remove(Path(output.input));
  }

  for (const Output& output : outputs) {
    const bool korbel = output.input[0] == '\0';
    const bool replaced = std::string(output.input) == output.written;
    WriteBytes(Path("bin/" + std::string(output.tool) + ".ini"), output.testMode ? "[common]\r\ntest=1\r\n" : "");
    for (const Kind kind : {kFolder, kFolderLink, kFileLink}) {
      for (int depth = 1; depth <= 3; ++depth) {
        // korbel's part lies in a job folder: never at depth 1.
        if (korbel && kind == kFileLink && depth == 1) continue;
        for (const uid_t owner : {kAlice, uid_t{0}}) {
          // Root's own way differs from another's only in its owner: one depth shows it.
          if (owner == 0 && depth != 2) continue;
          SCOPED_TRACE(std::string(output.what) + " through another user's " + kKinds[kind] + " at depth " +
                       std::to_string(depth) + (owner == 0 ? ", root's own" : ""));
          const Way way = LayFolders(kind, depth, owner);
          const std::string written = korbel ? fs::path(way.folder).filename().string() + ".NC" : output.written;
          std::string input = way.folder + "/" + output.input;
          if (korbel) {
            input = Path(written);
            WriteBytes(input, kJob);
            const std::string machineDir = fs::path(way.folder).parent_path().string();
            WriteBytes(Path("bin/korbel.ini"), "[Common]\r\nmachinedir=" + machineDir + "\r\n");
          } else if (!replaced || kind != kFileLink) {
            WriteBytes(way.real + "/" + output.input, output.bytes);
          }
          const std::string realFile = kind == kFileLink
                                           ? LayFileLink(way.folder + "/" + written, owner, replaced ? output.bytes : "secret\r\n")
                                           : way.real + "/" + written;
          const std::map<std::string, std::string> before = Tree(folder_);

          const RunOutcome outcome = RunTool(Path("bin/" + std::string(output.tool)), {input}, folder_);

          if (owner == 0) {
            EXPECT_EQ(0, outcome.exitCode) << outcome.stderrText;
            EXPECT_EQ(results[output.tool], ReadBytes(realFile));
          } else {
            EXPECT_EQ(1, outcome.exitCode);
            EXPECT_EQ(0u, outcome.stderrText.rfind("Exception EFCreateError ", 0)) << outcome.stderrText;
            EXPECT_NE(std::string::npos, outcome.stderrText.find("Datei \"" + way.folder + "/" + written +
                                                                 "\" kann nicht erstellt werden. Permission denied."))
                << outcome.stderrText;
            EXPECT_EQ(before, Tree(folder_));
          }
          if (korbel) fs::remove(input);
        }
      }
    }
  }
}

// korbel's output folder to be made below another user's folder, or through
// her link to a folder: not made; the message that names the folder, and
// nothing anywhere changed.
TEST_F(PlantedTest, KorbelMakesNoFolderThroughAnotherUsersEntry) {
  const std::string program = Install("korbel");
  WriteBytes(Path("JOB12.NC"), kJob);
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "her link to a root-only folder" : "her folder");
    fs::remove_all(Path("shared"));
    fs::remove_all(Path("private"));
    const std::string shared = MakeShared();
    fs::create_directory(shared + "/d1");
    if (link) {
      fs::create_directory(Path("private"));
      chmod(Path("private").c_str(), 0700);
      fs::create_directory_symlink(Path("private"), shared + "/d1/nc");
    } else {
      fs::create_directory(shared + "/d1/nc");
    }
    Plant(shared + "/d1/nc");
    WriteBytes(Path("bin/korbel.ini"), "[Common]\r\nmachinedir=" + shared + "/d1/nc\r\n");
    const std::map<std::string, std::string> before = Tree(folder_);

    const RunOutcome outcome = RunTool(program, {Path("JOB12.NC")}, folder_);

    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ("Konnte Verzeichnis nicht erzeugen:" + shared + "/d1/nc/JOB12\n0 Dateien erzeugt.\n", outcome.stderrText);
    EXPECT_EQ(before, Tree(folder_));
  }
}

// The settings file korbel makes on its first run beside its program, in
// another user's folder at each depth: the failure report, no settings file
// and no part anywhere. (A link on the way does not count here: the program
// knows itself by its real path.)
TEST_F(PlantedTest, KorbelMakesNoSettingsFileInAnotherUsersFolder) {
  // Without settings the parts would go below /tmp.
  const std::string job = "PLANTED" + std::to_string(getpid());
  WriteBytes(Path(job + ".NC"), kJob);
  for (int depth = 1; depth <= 3; ++depth) {
    SCOPED_TRACE("at depth " + std::to_string(depth));
    const Way way = LayFolders(kFolder, depth, kAlice);
    CopyProgram(ToolProgram("korbel"), way.real);
    const std::map<std::string, std::string> before = Tree(folder_, {"bin", "korbel"});

    const RunOutcome outcome = RunTool(way.folder + "/korbel", {Path(job + ".NC")}, folder_);

    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_EQ(0u, outcome.stderrText.rfind("Exception EIniFileException ", 0)) << outcome.stderrText;
    EXPECT_NE(std::string::npos,
              outcome.stderrText.find("In " + way.folder + "/korbel.ini kann nicht geschrieben werden."))
        << outcome.stderrText;
    EXPECT_EQ(before, Tree(folder_, {"bin", "korbel"}));
    EXPECT_FALSE(PathExists("/tmp/" + job));
  }
}

// For a user other than root the rule is the same with that user in root's
// place: her own link and root's are followed, a third user's is not.
TEST_F(PlantedTest, RunningUsersOwnLinksAreHers) {
  if (!PathExists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv (util-linux)";
  constexpr uid_t kBob = 12347;
  const std::string program = Install("vasto");
  WriteBytes(Path("bin/vasto.ini"), "[common]\r\ntest=1\r\n");
  const std::string shared = MakeShared();
  const std::string folder = shared + "/d1";
  fs::create_directory(folder);
  ASSERT_EQ(0, chown(folder.c_str(), kBob, kBob));
  WriteBytes(folder + "/A.NC", kProgram);
  ASSERT_EQ(0, chown((folder + "/A.NC").c_str(), kBob, kBob));
  struct Case {
    const char* what;
    uid_t linkOwner;
    bool written;
  };
  const Case cases[] = {
      {"her own link", kBob, true},
      {"root's link", 0, true},
      {"another user's link", kAlice, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = folder + "/target";
    WriteBytes(target, "old\r\n");
    ASSERT_EQ(0, chown(target.c_str(), kBob, kBob));
    fs::remove(folder + "/A.tap");
    fs::create_symlink(target, folder + "/A.tap");
    ASSERT_EQ(0, lchown((folder + "/A.tap").c_str(), c.linkOwner, c.linkOwner));

    const RunOutcome outcome = RunProgram("/usr/bin/setpriv",
                                          {"--reuid=" + std::to_string(kBob), "--regid=" + std::to_string(kBob),
                                           "--clear-groups", program, folder + "/A.NC"},
                                          folder_);

    EXPECT_EQ(c.written ? 0 : 1, outcome.exitCode) << outcome.stderrText;
    EXPECT_EQ(c.written ? "%\r\nM104 M180\r\nG1 X1\r\nM30\r\n" : "old\r\n", ReadBytes(target));
    EXPECT_EQ(kProgram, ReadBytes(folder + "/A.NC"));
  }
}

}  // namespace
