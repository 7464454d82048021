// The line document and its platform half on POSIX: locks, links,
// permission bits, a disk that fills up, and the lexical full path.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "content_hash.h"
#include "plain_string_list.h"
#include "platform.h"
#include "save_protocol.h"
#include "string_list.h"
#include "test_util.h"
#include "tuning.h"

namespace {

namespace fs = std::filesystem;

Text T(const std::string& path) { return TextFromUtf8(path); }

// Uses lstat, so a symbolic link reports its own bits and not its target's. The mask 07777 drops
// the file type and keeps the permission, setuid, setgid and sticky bits. A path that can't be
// examined gives 0, the same as a file with mode 0000.
unsigned ModeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Another open file description on path holding a lock of the given type.
class ForeignLock {
 public:
  // The open mode has to fit the lock: a write lock needs a descriptor open for writing, a read
  // lock one open for reading. F_OFD_SETLK ties the lock to this open file description, so it
  // conflicts with other opens in the same process, which ordinary per-process fcntl locks would
  // not. It doesn't wait; a conflict just leaves ok_ false.
  ForeignLock(const std::string& path, short type) {
    fd_ = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
    // Zeroing matters: l_start 0 with l_len 0 covers the file to its end however long it grows,
    // and open file description locks require l_pid to be 0.
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    ok_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  // Closing the descriptor also releases the lock, so the enclosing scope decides how long the
  // file stays held.
  ~ForeignLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

class StringListPosixTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("string_list_posix"); }
  void TearDown() override { RemoveScratchFolder(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // Lists one level only, folders included. The names are sorted because directory_iterator gives
  // no fixed order. A sub must bring its own leading slash, as in "/real".
  std::vector<std::string> Entries(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_ + sub)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string folder_;
};

TEST_F(StringListPosixTest, LoadIsRefusedWhileAnotherHoldsTheFileForWriting) {
  WriteBytes(Path("in.nc"), "M30\r\n");
  TStringList list;
  {
    ForeignLock writer(Path("in.nc"), F_WRLCK);
    ASSERT_TRUE(writer.ok());
    const std::string message = MessageOf<EFOpenError>([&] { list.LoadFromFile(T(Path("in.nc"))); });
    // Finding the text at position 0 makes it a prefix check; the reason after it is left open.
    EXPECT_EQ(0u, message.find("Datei " + Path("in.nc") + " kann nicht geöffnet werden. ")) << message;
    EXPECT_EQ(0, list.Count());
  }
  {
    ForeignLock reader(Path("in.nc"), F_RDLCK);
    ASSERT_TRUE(reader.ok());
    list.LoadFromFile(T(Path("in.nc")));  // readers may read along
    EXPECT_EQ(u"M30", list.Get(0));
  }
}

TEST_F(StringListPosixTest, SaveIsRefusedWhileAnotherHoldsTheFile) {
  WriteBytes(Path("out.nc"), "old\r\n");
  TStringList list;
  list.Append(u"new");
  // Even a read lock must stop a save, though it lets a load through. The holder dies at the end
  // of each round, so the second lock doesn't meet the first.
  for (const short type : {F_RDLCK, F_WRLCK}) {
    ForeignLock holder(Path("out.nc"), type);
    ASSERT_TRUE(holder.ok());
    const std::string message = MessageOf<EFCreateError>([&] { list.SaveToFile(T(Path("out.nc"))); });
    EXPECT_EQ(0u, message.find("Datei \"" + Path("out.nc") + "\" kann nicht erstellt werden. ")) << message;
    EXPECT_EQ("old\r\n", ReadBytes(Path("out.nc")));
    EXPECT_EQ(std::vector<std::string>{"out.nc"}, Entries());
  }
  // The same list now saves to the same name with the locks gone, which shows that the lock alone
  // caused the refusals.
  list.SaveToFile(T(Path("out.nc")));
  EXPECT_EQ("new\r\n", ReadBytes(Path("out.nc")));
}

TEST_F(StringListPosixTest, SavingThroughALinkKeepsTheLink) {
  fs::create_directory(Path("real"));
  fs::create_directory(Path("links"));
  WriteBytes(Path("real/job.nc"), "old\r\n");
  chmod(Path("real/job.nc").c_str(), 0640);
  // A relative link target is resolved from the folder of the link, not from the current one:
  // links/job.nc leads to real/job.nc.
  fs::create_symlink("../real/job.nc", Path("links/job.nc"));
  fs::create_symlink("job.nc", Path("links/second.nc"));        // a link to a link
  // The target doesn't exist yet; saving through this link has to create real/fresh.nc and leave
  // the link in place.
  fs::create_symlink("../real/fresh.nc", Path("links/dangling.nc"));

  TStringList list;
  list.LoadFromFile(T(Path("links/second.nc")));
  list.Put(0, u"new");
  list.SaveToFile(T(Path("links/second.nc")));
  list.SaveToFile(T(Path("links/dangling.nc")));

  EXPECT_TRUE(fs::is_symlink(Path("links/job.nc")));
  EXPECT_TRUE(fs::is_symlink(Path("links/second.nc")));
  EXPECT_TRUE(fs::is_symlink(Path("links/dangling.nc")));
  EXPECT_EQ("new\r\n", ReadBytes(Path("real/job.nc")));
  EXPECT_EQ("new\r\n", ReadBytes(Path("real/fresh.nc")));
  EXPECT_EQ(0640u, ModeOf(Path("real/job.nc")));
  // An exact listing, so a temporary file left beside the link's target would show up here.
  EXPECT_EQ((std::vector<std::string>{"fresh.nc", "job.nc"}), Entries("/real"));
}

TEST_F(StringListPosixTest, PermissionBitsAreKept) {
  // The mask is process-wide, so it is fixed for known results and put back afterwards. A new file
  // gets 0666 without 022, which is 0644; 0604 can't come from that default, so finding it on
  // kept.nc shows the old bits were carried over.
  const mode_t mask = umask(022);
  WriteBytes(Path("kept.nc"), "x\r\n");
  chmod(Path("kept.nc").c_str(), 0604);
  TStringList list;
  list.Append(u"y");
  list.SaveToFile(T(Path("kept.nc")));
  list.SaveToFile(T(Path("new.nc")));
  umask(mask);
  EXPECT_EQ(0604u, ModeOf(Path("kept.nc")));
  EXPECT_EQ(0644u, ModeOf(Path("new.nc")));
}

TEST_F(StringListPosixTest, CreateFailures) {
  WriteBytes(Path("plain"), "");
  WriteBytes(Path("ro.nc"), "old\r\n");
  chmod(Path("ro.nc").c_str(), 0444);
  // A pipe without a reader would block an ordinary open for writing, and a rename onto its name
  // would replace it. The save must do neither.
  ASSERT_EQ(0, mkfifo(Path("pipe").c_str(), 0644));
  struct Case { const char* what; std::string name; };
  const Case cases[] = {
      {"read-only file", "ro.nc"},
      {"folder below a file", "plain/out.nc"},
      {"missing folder", "missing/out.nc"},
      {"a pipe is not replaced", "pipe"},
  };
  TStringList list;
  list.Append(u"new");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = Path(c.name);
    const std::string message = MessageOf<EFCreateError>([&] { list.SaveToFile(T(name)); });
    const std::string head = "Datei \"" + name + "\" kann nicht erstellt werden. ";
    EXPECT_EQ(head, message.substr(0, head.size()));
    // Something must follow the fixed head, so a failure without a reason doesn't pass.
    EXPECT_GT(message.size(), head.size());
  }
  EXPECT_EQ("old\r\n", ReadBytes(Path("ro.nc")));
  EXPECT_EQ(0444u, ModeOf(Path("ro.nc")));
  EXPECT_TRUE(fs::is_fifo(Path("pipe")));
  EXPECT_EQ((std::vector<std::string>{"pipe", "plain", "ro.nc"}), Entries());
}

// An output of an input: the save itself refuses the input under every
// name that leads to it, before anything is written; any other target is
// saved, an existing one replaced.
TEST_F(StringListPosixTest, OutputIsNeverSavedOverItsInput) {
  fs::create_directory(Path("out"));
  WriteBytes(Path("in.nc"), "P1\r\nM30\r\n");
  ASSERT_EQ(0, symlink(Path("in.nc").c_str(), Path("out/link").c_str()));
  ASSERT_EQ(0, link(Path("in.nc").c_str(), Path("out/hard").c_str()));
  WriteBytes(Path("out/other"), "old\r\n");
  TStringList input;
  input.LoadFromFile(T(Path("in.nc")));
  TStringList output;
  output.Append(u"new");
  struct Case { const char* what; std::string name; bool refused; };
  const Case cases[] = {
      {"the input's own name", Path("in.nc"), true},
      {"spelled otherwise", Path("out/../in.nc"), true},
      {"a link to it", Path("out/link"), true},
      {"a second hard link", Path("out/hard"), true},
      {"another file", Path("out/other"), false},
      {"a new file", Path("out/new"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refused) {
      EXPECT_EQ("Datei \"" + c.name + "\" kann nicht erstellt werden. Sie ist die Eingabedatei selbst",
                MessageOf<EFCreateError>([&] { output.SaveToFileNotOver(T(c.name), input); }));
    } else {
      output.SaveToFileNotOver(T(c.name), input);
      EXPECT_EQ("new\r\n", ReadBytes(c.name));
    }
  }
  EXPECT_EQ("P1\r\nM30\r\n", ReadBytes(Path("in.nc")));
  EXPECT_TRUE(fs::is_symlink(Path("out/link")));
  EXPECT_EQ(2u, fs::hard_link_count(Path("in.nc")));
  EXPECT_EQ((std::vector<std::string>{"hard", "link", "new", "other"}), Entries("/out"));
  // A list never loaded holds no file to keep.
  TStringList none;
  output.SaveToFileNotOver(T(Path("out/new")), none);
  EXPECT_EQ("new\r\n", ReadBytes(Path("out/new")));
}

// A disk that fills up: the file size limit makes write fail part way,
// early or late in a short or a long document, and while the lines are
// written beside an edit, which then goes to its end before the failure
// comes out.
TEST_F(StringListPosixTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  struct Case {
    const char* what;
    int lines;
    rlim_t limit;
    bool afterEdit;
  };
  // With its CR LF, a line takes 15 bytes plus the digits of its number. That makes 4,088,890
  // bytes for 200,000 lines and 8,288,890 for 400,000, so a limit of 100,000 strikes near the
  // start and 5,000,000 past the middle.
  const Case cases[] = {{"short", 200000, 100000, false},
                        {"long", 400000, 100000, false},
                        {"long, later part", 400000, 5000000, false},
                        {"long, during an edit", 400000, 100000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Path("out.nc"), "old\r\n");
    TStringList list;
    for (int i = 0; i < c.lines; ++i) list.Append(u"N" + IntToDecimal(i) + u" G01 X10 Y20");

    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report.
    sigaction(SIGXFSZ, &ignore, &before);
    struct rlimit limit, saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    // Only the soft limit is lowered; an unprivileged process could not raise a lowered hard limit
    // again.
    limit.rlim_cur = c.limit;
    setrlimit(RLIMIT_FSIZE, &limit);
    int32_t edited = 0;
    const std::string message = MessageOf<EWriteError>([&] {
      if (!c.afterEdit) {
        list.SaveToFile(T(Path("out.nc")));
        return;
      }
      list.SaveToFileAfter(T(Path("out.nc")), [&] {
        for (; edited < list.Count(); ++edited) {
          // Settle covers the lines below edited, which this loop doesn't touch again, so they may
          // be written while the Put changes the line at edited.
          list.Settle(edited);
          list.Put(edited, u"M30");
        }
      });
    });
    // The limit goes back before the signal action; the other way round, a write in between could
    // still end the process. Both are restored before the checks, as they apply to the whole
    // process.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);
    if (c.afterEdit) {
      // The count reaches the last line although the write can't get past 100,000 bytes: the
      // failure must not cut the edit short.
      EXPECT_EQ(c.lines, edited);
    }

    EXPECT_EQ("Stream-Schreibfehler", message);
    EXPECT_EQ("old\r\n", ReadBytes(Path("out.nc")));
    EXPECT_EQ(std::vector<std::string>{"out.nc"}, Entries());
  }
}

// A loaded file's bytes are the document's own copy: should another program
// cut the file short afterwards, every line still reads as it was loaded, and
// the save writes the loaded bytes to another file; over the cut one it is
// the create failure, and the other program's bytes stay.
// Both a short document and one long enough to be saved beside an edit.
TEST_F(StringListPosixTest, FileCutShortAfterLoadingChangesNothing) {
  for (const size_t size : {size_t{3} << 20, size_t{7} << 20}) {
    SCOPED_TRACE(size);
    std::string bytes;
    std::vector<Text> lines;
    for (int i = 0; bytes.size() < size; ++i) {
      const std::string line = "N" + std::to_string(i) + " G01 X10 Y20";
      bytes += line + "\r\n";
      lines.push_back(T(line));
    }
    WriteBytes(Path("cut.nc"), bytes);
    TStringList list;
    list.LoadFromFile(T(Path("cut.nc")));
    ASSERT_EQ(0, truncate(Path("cut.nc").c_str(), 4096));
    ASSERT_EQ(static_cast<int32_t>(lines.size()), list.Count());
    Text line;
    int32_t same = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
      list.GetInto(i, line);
      same += line == lines[static_cast<size_t>(i)] ? 1 : 0;
    }
    EXPECT_EQ(list.Count(), same);
    list.SaveToFile(T(Path("out.nc")));
    EXPECT_EQ(bytes, ReadBytes(Path("out.nc")));
    EXPECT_THROW(list.SaveToFileAfter(T(Path("cut.nc")), [&] { list.Settle(list.Count()); }), EFCreateError);
    EXPECT_EQ(bytes.substr(0, 4096), ReadBytes(Path("cut.nc")));
    EXPECT_EQ((std::vector<std::string>{"cut.nc", "out.nc"}), Entries());
  }
}

// A file that ends before the size it gave when opened changed while it was
// read: the open failure at once, never a part of it. The files of sysfs do
// just that (a size of a page, a few bytes to read).
TEST_F(StringListPosixTest, FileShorterThanItsSizeIsRefusedAtOnce) {
  const std::string shortFile = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat info;
  if (stat(shortFile.c_str(), &info) != 0 || info.st_size <= static_cast<off_t>(ReadBytes(shortFile).size())) {
    GTEST_SKIP() << "no file here that ends before its size";
  }
  TStringList list;
  list.Append(u"kept");
  EXPECT_EQ("Datei " + shortFile + " kann nicht geöffnet werden. Die Datei wurde während der Bearbeitung gekürzt",
            MessageOf<EFOpenError>([&] { list.LoadFromFile(T(shortFile)); }));
  EXPECT_EQ(1, list.Count());
  const platform::ReadResult read = platform::ReadWholeFile(T(shortFile));
  EXPECT_FALSE(read.result.ok);
  EXPECT_EQ(platform::ReadChange::Shortened, read.changedWhileRead);
  EXPECT_EQ(nullptr, read.data);
}

// A file written just now may change again within the same tick of the
// file times, so its load keeps the hash of its bytes, taken piece by piece
// as they were read: the same as the bytes' hash at once, around every
// piece's edge. A row whose load came too late to count as just now has no
// hash to compare.
TEST_F(StringListPosixTest, FileWrittenJustNowIsHashedAsItIsRead) {
  const size_t piece = kHashedReadPiece;
  const size_t sizes[] = {1, 100, piece - 1, piece, piece + 1, 3 * piece + 7};
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'G');
    for (size_t i = 0; i < size; i += 61) bytes[i] = static_cast<char>(i * 7);
    WriteBytes(Path("fresh.nc"), bytes);
    const platform::ReadResult read = platform::ReadWholeFile(T(Path("fresh.nc")));
    ASSERT_TRUE(read.result.ok);
    ASSERT_EQ(bytes, std::string(read.data, read.size));
    platform::FreeLarge(read.data, read.size);
    if (!read.stamp.recent) continue;
    platform::ContentHash whole;
    whole.Add(bytes.data(), bytes.size());
    EXPECT_EQ(whole.Value(), read.stamp.content);
  }
}

// Another program's change that the file's times never show: bytes written
// through a shared mapping into pages written through it before (a page
// gives the file new times at its first write at most, never at later
// ones). Touch writes the first and the last page once, Change the last
// byte.
class MappedWriter {
 public:
  explicit MappedWriter(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct stat info;
    if (fd_ < 0 || fstat(fd_, &info) != 0 || info.st_size == 0) return;
    size_ = static_cast<size_t>(info.st_size);
    void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    bytes_ = map == MAP_FAILED ? nullptr : static_cast<volatile char*>(map);
  }
  ~MappedWriter() {
    if (bytes_ != nullptr) munmap(const_cast<char*>(bytes_), size_);
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return bytes_ != nullptr; }
  void Touch() {
    bytes_[0] = bytes_[0];
    bytes_[size_ - 1] = bytes_[size_ - 1];
  }
  void Change() { bytes_[size_ - 1] = static_cast<char>(bytes_[size_ - 1] ^ 0x20); }
  // The file's size and times as a save's check compares them.
  std::string Times() const {
    struct stat info;
    if (fstat(fd_, &info) != 0) return "?";
    return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_sec) + "." +
           std::to_string(info.st_ctim.tv_nsec);
  }

 private:
  int fd_;
  size_t size_ = 0;
  volatile char* bytes_ = nullptr;
};

// A file changed just before its load, and changed again after it without
// a trace in its size or times: every kind of save over it is the create
// failure, the other program's bytes stay and nothing of the new file is
// left; unchanged, the same save writes it. Sizes on both sides of where
// the save's hash goes to a thread of its own, the largest one saved beside
// its edit (lines enough for a thread of the save's own as well).
TEST_F(StringListPosixTest, FileChangedWithoutNewTimesAfterAJustWrittenLoadIsNeverReplaced) {
  using Save = std::function<void(const Text& name)>;
  struct Kind {
    const char* what;
    std::function<Save(TStringList&)> of;
  };
  const Kind kinds[] = {
      {"SaveToFile", [](TStringList& list) -> Save { return [&list](const Text& name) { list.SaveToFile(name); }; }},
      {"SaveToFileAfter",
       [](TStringList& list) -> Save {
         return [&list](const Text& name) { list.SaveToFileAfter(name, [&list] { list.Settle(list.Count()); }); };
       }},
      {"SaveLinesTo",
       [](TStringList& list) -> Save {
         return [&list](const Text& name) {
           list.SaveLinesTo(name, [&list](TStringList::LineOut& out) {
             for (int32_t i = 0; i < list.Count(); ++i) out.Keep(i);
           });
         };
       }},
      {"PlainStringList", nullptr},
  };
  static_assert(kHashedBesideFrom > 300'000 && kHashedBesideFrom < 2'000'000);
  const size_t sizes[] = {100, 300'000, 2'000'000, 7'000'000};
  // In memory where the system has a folder for it: pages there never go to
  // a disk, so no flush (korbel's syncfs in a test beside this one) makes
  // the next write through the mapping take new times.
  struct MemoryFolder {
    std::string path = "/dev/shm/nctools_mapped_XXXXXX";
    bool made = mkdtemp(path.data()) != nullptr;
    ~MemoryFolder() {
      if (made) RemoveScratchFolder(path);
    }
  } memory;
  const std::string folder = memory.made ? memory.path : folder_;
  const std::string name = folder + "/fresh.nc";
  for (const size_t size : sizes) {
    std::string bytes;
    for (int i = 0; bytes.size() < size; ++i) bytes += "N" + std::to_string(i) + " G01 X1\r\n";
    for (const Kind& kind : kinds) {
      for (const bool changed : {true, false}) {
        SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(bytes.size()) + " bytes" +
                     (changed ? ", changed" : ", unchanged"));
        bool met = false;
        for (int attempt = 0; attempt < 20 && !met; ++attempt) {
          WriteBytes(name, bytes);
          MappedWriter other(name);
          ASSERT_TRUE(other.ok());
          TStringList list;
          PlainStringList plain;
          // The load asks whether the file changed just now before it reads
          // (ReadWholeFile), right after the touch, however long it reads.
          other.Touch();
          const std::string times = other.Times();
          if (kind.of) {
            list.LoadFromFile(T(name));
          } else {
            plain.LoadFromFile(T(name));
          }
          // Met where the change left the times as they were (a flush of
          // the file to the disk in between makes the next write take new
          // ones).
          if (changed) other.Change();
          if (other.Times() != times) continue;
          met = true;
          const std::string now = ReadBytes(name);
          const Save save = kind.of ? kind.of(list) : Save([&plain](const Text& to) { plain.SaveToFile(to); });
          if (changed) {
            EXPECT_EQ("Datei \"" + name + "\" kann nicht erstellt werden. " + Utf8FromText(platform::kChangedMeanwhile),
                      MessageOf<EFCreateError>([&] { save(T(name)); }));
            EXPECT_TRUE(now == ReadBytes(name)) << "the other program's bytes went";
            EXPECT_TRUE(now != bytes);
          } else {
            save(T(name));
            EXPECT_TRUE(bytes == ReadBytes(name)) << "not the document's bytes";
          }
          std::vector<std::string> entries;
          for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename().string());
          EXPECT_EQ(std::vector<std::string>{"fresh.nc"}, entries);
        }
        EXPECT_TRUE(met) << "every change came with new times";
      }
    }
  }
}

// A file that another program writes to while it is loaded: the open
// failure says what happened to it. A load the writer did not meet gets the
// bytes whole, so loads are tried until one meets it.
TEST_F(StringListPosixTest, FileWrittenWhileReadSaysHowItChanged) {
  struct Case {
    const char* what;
    bool append;
    const char* reason;
  };
  const Case cases[] = {
      {"written past its end", true, "Die Datei wurde während der Bearbeitung verlängert"},
      {"written over in place", false, "Die Datei wurde während der Bearbeitung geändert"},
  };
  std::string bytes;
  while (bytes.size() < (size_t{4} << 20)) bytes += "G1 X1\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Path(c.append ? "growing.nc" : "rewritten.nc");
    WriteBytes(file, bytes);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      const int fd = open(file.c_str(), O_WRONLY | (c.append ? O_APPEND : 0));
      while (!stop) {
        const ssize_t put = c.append ? write(fd, "G1 X1\r\n", 7) : pwrite(fd, "G", 1, 0);
        if (put < 0) break;
      }
      close(fd);
    });
    std::string message;
    for (int load = 0; load < 1000 && message.empty(); ++load) {
      TStringList list;
      message = MessageOf<EFOpenError>([&] { list.LoadFromFile(T(file)); });
    }
    stop = true;
    writer.join();
    EXPECT_EQ("Datei " + file + " kann nicht geöffnet werden. " + c.reason, message);
  }
}

TEST_F(StringListPosixTest, FileOverTwoGigabytesIsRefusedUnread) {
  const int fd = open(Path("huge.nc").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Growing the file this way writes no data, so it takes hardly any disk space. The size is 2^31
  // = 2147483648, one more than an int32_t can hold; the shift is done in off_t because an int
  // would overflow.
  const bool sized = ftruncate(fd, off_t{1} << 31) == 0;
  close(fd);
  if (!sized) GTEST_SKIP() << "no sparse file of 2 GiB here";
  TStringList list;
  list.Append(u"kept");
  EXPECT_EQ("Datei " + Path("huge.nc") + " kann nicht geöffnet werden. Die Datei ist zu groß",
            MessageOf<EFOpenError>([&] { list.LoadFromFile(T(Path("huge.nc"))); }));
  EXPECT_EQ(1, list.Count());
}

TEST_F(StringListPosixTest, RelativeNamesAreReportedWithTheFullPath) {
  // The current folder belongs to the whole process, so it is restored before the checks. Seen
  // from sub, "../missing.nc" must be reported as missing.nc in the scratch folder, and
  // "./no/out.nc" as sub/no/out.nc.
  const fs::path before = fs::current_path();
  fs::create_directory(Path("sub"));
  fs::current_path(Path("sub"));
  TStringList list;
  const std::string openMessage = MessageOf<EFOpenError>([&] { list.LoadFromFile(u"../missing.nc"); });
  const std::string createMessage = MessageOf<EFCreateError>([&] { list.SaveToFile(u"./no/out.nc"); });
  list.SaveToFile(u"here.nc");
  fs::current_path(before);
  EXPECT_EQ(0u, openMessage.find("Datei " + Path("missing.nc") + " kann nicht geöffnet werden. ")) << openMessage;
  EXPECT_EQ(0u, createMessage.find("Datei \"" + Path("sub/no/out.nc") + "\" kann")) << createMessage;
  EXPECT_EQ("", ReadBytes(Path("sub/here.nc")));
}

TEST(FullPathName, LexicalOnCurrentFolder) {
  const std::string cwd = fs::current_path().string();
  // The parent of "/" is "/" itself, so when the tests run there the "relative up" case uses an
  // empty prefix; otherwise it would expect "//a.nc".
  const std::string parent = fs::current_path().parent_path().string();
  struct Case { const char* what; std::string name, want; };
  const Case cases[] = {
      {"absolute",            "/tmp/a.nc",           "/tmp/a.nc"},
      {"dots and doubles",    "/tmp/./x//../a.nc",   "/tmp/a.nc"},
      {"above the root",      "/../a.nc",            "/a.nc"},
      {"trailing slash kept", "/tmp/x/",             "/tmp/x/"},
      {"root",                "/",                   "/"},
      {"relative",            "a.nc",                cwd + "/a.nc"},
      {"relative up",         "../a.nc",             (parent == "/" ? "" : parent) + "/a.nc"},
      {"empty stays empty",   "",                    ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The names need not exist, as the path is worked out from its text: in "/tmp/./x//../a.nc"
    // the dot and the doubled slash drop out and ".." takes away x.
    EXPECT_EQ(c.want, Utf8FromText(platform::FullPathName(T(c.name))));
  }
}

TEST(AllocateLarge, LargeBlocksStartOnHugePages) {
  for (const size_t size : {size_t{1}, size_t{4096}, (size_t{2} << 20) + 1, size_t{9} << 20}) {
    SCOPED_TRACE(size);
    char* block = static_cast<char*>(platform::AllocateLarge(size));
    ASSERT_NE(nullptr, block);
    // Alignment is required only from 2 MiB on: 1 and 4096 just have to be usable, while 2 MiB + 1
    // and 9 MiB must start on a multiple of 2 MiB.
    if (size >= (size_t{2} << 20)) {
      EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % (size_t{2} << 20));
    }
    block[0] = 1;
    // Writing the first and the last byte shows that the whole size is usable; for size 1 they are
    // the same byte.
    block[size - 1] = 2;
    platform::FreeLarge(block, size);
  }
}

}  // namespace
