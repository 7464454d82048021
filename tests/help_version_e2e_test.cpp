// --help and --version of the Linux programs: as the first argument, where
// no file of that name lies in the working folder, the usage or the version
// goes to standard output with exit code 0 and nothing else happens; a file
// so named is the input, as any other name is.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

const std::string kVersion = NCTOOLS_VERSION;

struct Tool {
  const char* name;
  std::string program;
};
const Tool kTools[] = {{"korbel", kKorbel}, {"vasto", kVasto}, {"lumbrant", kLumbrant}};

TEST(HelpAndVersion, AnswerOnStandardOutputWhereNoFileHasTheName) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool help;  // the usage, else the version
  };
  const Case cases[] = {
      {"--help", {"--help"}, true},
      {"--version", {"--version"}, false},
      {"after an empty word", {"", "--version"}, false},
      {"further arguments are ignored", {"--help", "A.NC"}, true},
  };
  for (const Tool& tool : kTools) {
    const std::string folder = MakeScratchFolder("help_version");
    const std::string program = CopyProgram(tool.program, folder);
    const std::string name = tool.name;
    for (const Case& c : cases) {
      SCOPED_TRACE(name + " " + c.what);
      const RunOutcome outcome = RunProgram(program, c.args, folder);
      EXPECT_EQ(0, outcome.exitCode);
      EXPECT_EQ("", outcome.stderrText);
      if (c.help) {
        EXPECT_EQ(0u, outcome.stdoutText.find("Usage: " + name + " FILE\n       " + name + " --help | --version\n\n"))
            << outcome.stdoutText;
        EXPECT_NE(std::string::npos, outcome.stdoutText.find("See man " + name + ".\n")) << outcome.stdoutText;
      } else {
        EXPECT_EQ(name + " (NC tools) " + kVersion + "\n", outcome.stdoutText);
      }
    }
    // Nothing was made beside the program: no settings file, no result.
    EXPECT_EQ((std::set<std::string>{name}), Names(folder));
    RemoveScratchFolder(folder);
  }
}

// Anywhere but first, or as a file's name, the words are file names as before.
TEST(HelpAndVersion, FileOfThatNameIsTheInput) {
  const std::string folder = MakeScratchFolder("help_version_file");
  const std::string program = CopyProgram(kVasto, folder);
  const std::string program_text = "%\r\nM104\r\nX10\r\nM80\r\nY20\r\n";
  for (const char* word : {"--help", "--version"}) {
    SCOPED_TRACE(word);
    WriteBytes(folder + "/" + word, program_text);
    const RunOutcome outcome = RunProgram(program, {word}, folder);
    EXPECT_EQ(0, outcome.exitCode);
    EXPECT_EQ("", outcome.stdoutText);
    EXPECT_EQ("", outcome.stderrText);
    EXPECT_EQ("%\r\nM104 M180\r\nX10\r\nY20\r\n", ReadBytes(folder + "/" + word));
  }
  WriteBytes(folder + "/A.NC", program_text);
  const RunOutcome second = RunProgram(program, {"A.NC", "--help"}, folder);
  EXPECT_EQ(0, second.exitCode);
  EXPECT_EQ("", second.stdoutText);
  EXPECT_EQ("%\r\nM104 M180\r\nX10\r\nY20\r\n", ReadBytes(folder + "/A.NC"));
  RemoveScratchFolder(folder);

  // A dangling link is a name that exists too.
  const std::string other = MakeScratchFolder("help_version_link");
  const std::string korbel = CopyProgram(kKorbel, other);
  std::filesystem::create_symlink(other + "/missing", other + "/--help");
  const RunOutcome linked = RunProgram(korbel, {"--help"}, other);
  EXPECT_EQ("", linked.stdoutText);
  EXPECT_EQ("File not Found:--help\n", linked.stderrText);
  RemoveScratchFolder(other);
}

}  // namespace
