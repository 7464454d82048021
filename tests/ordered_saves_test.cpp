// OrderedSaves against the plain saves it stands for: the same files, bytes
// and bits for the same calls, and, with a save that fails at any place in
// the sequence, the same failure, every save before it made and nothing of
// any after it, whatever was already written ahead.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ordered_saves.h"
#include "platform.h"
#include "string_list.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

Text T(const std::string& text) { return TextFromUtf8(text); }

// A folder's files: name -> mode and bytes.
std::map<std::string, std::string> FilesOf(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    struct stat info;
    lstat(entry.path().c_str(), &info);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", info.st_mode & 07777);
    const std::string kind = S_ISDIR(info.st_mode) ? "folder" : mode;
    files[entry.path().filename().string()] = kind + ":" + (S_ISDIR(info.st_mode) ? "" : ReadBytes(entry.path()));
  }
  return files;
}

// The outputs of one run: name and lines; a name saved twice is replaced.
struct Output {
  std::string name;
  int lines;
};

// The queue holds this many bytes at most, so some outputs are saved at
// once and the queue is cut by bytes as well as by count.
constexpr size_t kQueuedBytes = 64 * 1024;

std::vector<Output> Outputs() {
  std::vector<Output> outputs;
  for (int i = 0; i < 90; ++i) outputs.push_back({"P" + std::to_string(i % 70), 3 + i % 5});
  outputs.insert(outputs.begin() + 40, {"LONG", 30000});  // more bytes than kQueuedBytes
  outputs.push_back({"EMPTY", 0});
  return outputs;
}

void Fill(TStringList& list, const Output& output, int round) {
  list.Clear();
  for (int i = 0; i < output.lines; ++i) list.Append(T(output.name + " line " + std::to_string(i + round)));
}

// The input file as a run reads it.
platform::FileStamp StampOf(const std::string& path) { return platform::OpenPieces(T(path)).stamp; }

// The list's bytes in two pieces; added: the first third of them given
// before the save, by Add, as a large output is.
void Save(OrderedSaves& saves, const TStringList& list, const Text& name, bool added = false) {
  const std::string bytes = SavedBytes(list);
  const std::string_view all(bytes);
  if (added) {
    const std::string_view first[] = {all.substr(0, all.size() / 3)};
    ASSERT_TRUE(saves.Add(first));
    const std::string_view rest[] = {all.substr(all.size() / 3)};
    saves.Save(rest, name);
    return;
  }
  const std::string_view pieces[] = {all.substr(0, all.size() / 2), all.substr(all.size() / 2)};
  saves.Save(pieces, name);
}

// Every third save given partly by Add, among the queued ones.
bool AddedOf(const Text& name) { return std::hash<Text>()(name) % 3 == 0; }

class OrderedSavesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder("ordered_saves");
    WriteBytes(folder_ + "/JOB.NC", "P1\r\nM30\r\n");
    chmod((folder_ + "/JOB.NC").c_str(), 0640);
    input_.LoadFromFile(T(folder_ + "/JOB.NC"));
  }
  void TearDown() override { RemoveScratchFolder(folder_); }

  // Runs the outputs through save(list, name) into a fresh folder below
  // the scratch one; the failure raised, or "" when none.
  std::string Run(const std::string& sub, const std::vector<Output>& outputs,
                  const std::function<void(const TStringList&, const Text&)>& save,
                  const std::function<void()>& finish = [] {}) {
    fs::create_directory(folder_ + "/" + sub);
    // A file of the same name from before: replaced, its bits kept.
    WriteBytes(folder_ + "/" + sub + "/P3", "old\r\n");
    chmod((folder_ + "/" + sub + "/P3").c_str(), 0604);
    // Lines of the input, so new files get its bits.
    TStringList list;
    try {
      for (size_t i = 0; i < outputs.size(); ++i) {
        Fill(list, outputs[i], static_cast<int>(i));
        list.AppendLineOf(input_, 0);
        save(list, T(outputs[i].name));
      }
      finish();
    } catch (const Exception& failure) {
      return Utf8FromText(failure.Message());
    }
    return "";
  }

  platform::FileStamp InputStamp() const { return StampOf(folder_ + "/JOB.NC"); }

  std::string folder_;
  TStringList input_;
};

TEST_F(OrderedSavesTest, SavesWhatThePlainSavesSave) {
  const Text plainFolder = T(folder_ + "/plain/");
  Run("plain", Outputs(), [&](const TStringList& list, const Text& name) {
    list.SaveToFileNotOver(plainFolder + name, input_);
  });
  OrderedSaves saves(T(folder_ + "/ordered/"), T(folder_ + "/JOB.NC"), InputStamp(), 0640, kQueuedBytes);
  Run(
      "ordered", Outputs(), [&](const TStringList& list, const Text& name) { Save(saves, list, name); },
      [&] { saves.Finish(); });
  OrderedSaves added(T(folder_ + "/added/"), T(folder_ + "/JOB.NC"), InputStamp(), 0640, kQueuedBytes);
  Run(
      "added", Outputs(), [&](const TStringList& list, const Text& name) { Save(added, list, name, AddedOf(name)); },
      [&] {
        // Bytes added for a save that does not come leave nothing, dropped
        // or left to Finish.
        const std::string_view dropped[] = {"G0\r\n"};
        ASSERT_TRUE(added.Add(dropped));
        added.DropAdded();
        ASSERT_TRUE(added.Add(dropped));
        added.Finish();
      });
  const auto plain = FilesOf(folder_ + "/plain");
  EXPECT_EQ(plain, FilesOf(folder_ + "/ordered"));
  EXPECT_EQ(plain, FilesOf(folder_ + "/added"));
  EXPECT_EQ("604:", plain.at("P3").substr(0, 4));
  EXPECT_EQ("640:", plain.at("P4").substr(0, 4));
}

// A folder where the k-th save's file should go, for every k: the plain
// saves' failure, and the same files left.
TEST_F(OrderedSavesTest, FailureAtAnyPlaceLeavesWhatThePlainSavesLeave) {
  std::vector<Output> outputs;
  for (int i = 0; i < 45; ++i) outputs.push_back({"P" + std::to_string(100 + i), 2 + i % 3});
  for (size_t k = 0; k < outputs.size(); k += 1) {
    SCOPED_TRACE("failing save " + std::to_string(k));
    const std::string plainSub = "plain" + std::to_string(k);
    const std::string orderedSub = "ordered" + std::to_string(k);
    for (const std::string& sub : {plainSub, orderedSub}) {
      fs::create_directories(folder_ + "/" + sub + "/" + outputs[k].name);
    }
    const Text plainFolder = T(folder_ + "/" + plainSub + "/");
    const std::string plainFailure = Run(plainSub, outputs, [&](const TStringList& list, const Text& name) {
      list.SaveToFileNotOver(plainFolder + name, input_);
    });
    const Text orderedFolder = T(folder_ + "/" + orderedSub + "/");
    std::string orderedFailure;
    {
      OrderedSaves saves(orderedFolder, T(folder_ + "/JOB.NC"), InputStamp(), 0640, kQueuedBytes);
      orderedFailure = Run(
          orderedSub, outputs, [&](const TStringList& list, const Text& name) { Save(saves, list, name); },
          [&] { saves.Finish(); });
    }
    const std::string addedSub = "added" + std::to_string(k);
    fs::create_directories(folder_ + "/" + addedSub + "/" + outputs[k].name);
    std::string addedFailure;
    {
      OrderedSaves saves(T(folder_ + "/" + addedSub + "/"), T(folder_ + "/JOB.NC"), InputStamp(), 0640, kQueuedBytes);
      addedFailure = Run(
          addedSub, outputs,
          [&](const TStringList& list, const Text& name) { Save(saves, list, name, AddedOf(name)); },
          [&] { saves.Finish(); });
    }
    ASSERT_NE("", plainFailure);
    EXPECT_EQ(plainFailure.substr(plainFailure.find("kann")), orderedFailure.substr(orderedFailure.find("kann")));
    EXPECT_EQ(plainFailure.substr(plainFailure.find("kann")), addedFailure.substr(addedFailure.find("kann")));
    EXPECT_EQ(FilesOf(folder_ + "/" + plainSub), FilesOf(folder_ + "/" + orderedSub));
    EXPECT_EQ(FilesOf(folder_ + "/" + plainSub), FilesOf(folder_ + "/" + addedSub));
  }
}

// The input among the targets: the create failure in its place.
TEST_F(OrderedSavesTest, InputItselfFailsInItsPlace) {
  const std::vector<Output> outputs = {{"A", 3}, {"B", 3}, {"JOB.NC", 3}, {"C", 3}};
  OrderedSaves saves(T(folder_ + "/"), T(folder_ + "/JOB.NC"), InputStamp(), 0640);
  const std::string failure = Run(
      "unused", outputs, [&](const TStringList& list, const Text& name) { Save(saves, list, name); },
      [&] { saves.Finish(); });
  EXPECT_NE(std::string::npos, failure.find("Sie ist die Eingabedatei selbst")) << failure;
  EXPECT_EQ("P1\r\nM30\r\n", ReadBytes(folder_ + "/JOB.NC"));
  EXPECT_TRUE(fs::exists(folder_ + "/B"));
  EXPECT_FALSE(fs::exists(folder_ + "/C"));
}

// Dropped before Finish: each name holds its whole file or none, and
// nothing else is left.
TEST_F(OrderedSavesTest, DroppedQueueLeavesWholeFilesOrNone) {
  std::vector<Output> outputs;
  for (int i = 0; i < 60; ++i) outputs.push_back({"D" + std::to_string(i), 4});
  const Text plainFolder = T(folder_ + "/plain/");
  Run("plain", outputs, [&](const TStringList& list, const Text& name) {
    list.SaveToFileNotOver(plainFolder + name, input_);
  });
  {
    OrderedSaves saves(T(folder_ + "/dropped/"), T(folder_ + "/JOB.NC"), InputStamp(), 0640, kQueuedBytes);
    Run("dropped", outputs, [&](const TStringList& list, const Text& name) { Save(saves, list, name); });
  }
  const auto whole = FilesOf(folder_ + "/plain");
  for (const auto& [name, file] : FilesOf(folder_ + "/dropped")) {
    ASSERT_TRUE(whole.count(name)) << "left: " << name;
    EXPECT_EQ(whole.at(name), file) << name;
  }
}

// The queue's threads never receive the signals a save handles: they stay
// with the run's thread, which removes the temporaries on the way out.
TEST_F(OrderedSavesTest, QueueThreadsBlockTheSignalsASaveHandles) {
  // SIGHUP, SIGINT and SIGTERM in a SigBlk mask of /proc; threads, blocking.
  constexpr unsigned long long kSaveSignals = (1ull << 0) | (1ull << 1) | (1ull << 14);
  auto threads = [] {
    std::pair<int, int> counted{0, 0};
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
      const std::string status = ReadBytes(task.path() / "status");
      const size_t at = status.find("SigBlk:");
      if (at == std::string::npos) continue;
      ++counted.first;
      const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
      if ((mask & kSaveSignals) == kSaveSignals) ++counted.second;
    }
    return counted;
  };
  const std::pair<int, int> before = threads();
  OrderedSaves saves(T(folder_ + "/"), T(folder_ + "/JOB.NC"), InputStamp(), 0640);
  TStringList list;
  list.Append(T("P1"));
  Save(saves, list, T("A"));
  const std::pair<int, int> running = threads();
  EXPECT_LT(before.first, running.first);
  EXPECT_EQ(running.first - before.first, running.second - before.second);
  saves.Finish();
  EXPECT_EQ(before, threads());
}

}  // namespace
