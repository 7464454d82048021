// The POSIX half of platform.h: system calls and their error mapping, nothing
// else. The plain-text rules it needs (INI text, code page tables) come from
// the portable frame files.
//
// Each section below belongs to one area of the frame; keep edits inside it.

#include "platform.h"

#include <cstdlib>

// Start, arguments, end, modules; dialogs.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Names and folders; settings files.
#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "display_text.h"
#include "ini_text.h"

// Memory and files; code pages.
#include <sys/mman.h>


#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "code_pages.h"

namespace platform {

// ===== Start, arguments, end, modules =======================================

namespace {

int startArgc = 0;
char** startArgv = nullptr;

// A small file of /proc read whole; empty when it cannot be read.
std::string ReadProcFile(const char* name) {
  std::string all;
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return all;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) all.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return all;
}

}  // namespace

void Start(int argc, void* argv) {
  startArgc = argc;
  startArgv = static_cast<char**>(argv);
}

std::vector<Text> CommandLineWords() {
  std::vector<Text> words;
  for (int i = 0; i < startArgc && startArgv[i] != nullptr; ++i) words.push_back(TextFromUtf8(startArgv[i]));
  return words;
}

Text ProgramPath() {
  char* path = realpath("/proc/self/exe", nullptr);
  if (path == nullptr) {
    return startArgc > 0 && startArgv[0] != nullptr ? TextFromUtf8(startArgv[0]) : Text();
  }
  Text result = TextFromUtf8(path);
  std::free(path);
  return result;
}

Text LowerCase(const Text& text) { return SimpleLowerCase(text); }

bool DebuggerAttached() {
  const std::string status = ReadProcFile("/proc/self/status");
  const size_t key = status.find("TracerPid:");
  if (key == std::string::npos) return false;
  size_t pos = key + 10;
  while (pos < status.size() && (status[pos] == ' ' || status[pos] == '\t')) ++pos;
  return pos < status.size() && status[pos] >= '1' && status[pos] <= '9';
}

void EndProcess(int exitCode) { _exit(exitCode); }

Module ModuleOfAddress(uintptr_t address) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fbase == nullptr) return {};
  Module module;
  module.ok = true;
  module.base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  // The frame is linked into the program, so its own base is the program's;
  // the loader names the program only as the caller wrote it, if at all.
  Dl_info self{};
  const bool inProgram = dladdr(reinterpret_cast<void*>(&ModuleOfAddress), &self) != 0 &&
                         self.dli_fbase == info.dli_fbase;
  if (inProgram || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    module.path = ProgramPath();
  } else {
    module.path = TextFromUtf8(info.dli_fname);
  }
  return module;
}

// ===== Dialogs ================================================================

namespace {

// GTK 3, reached through dlopen only when a dialog has to be shown, so the
// programs neither link it nor pay for it in runs that show nothing. The
// types are opaque: only pointers pass through.
using Gpointer = void*;
using GtkWidgetP = void*;

constexpr int kGtkOrientationHorizontal = 0;
constexpr int kGtkWinPosCenter = 1;
constexpr int kGtkResponseOk = -5;
constexpr int kGtkIconSizeDialog = 6;
constexpr int kGtkButtonBoxCenter = 5;
constexpr int kPangoWrapWord = 0;
constexpr int kPangoScale = 1024;
constexpr int kGLogWriterHandled = 1;

struct Gtk {
  int (*init_check)(int*, char***);
  GtkWidgetP (*dialog_new)();
  void (*window_set_title)(GtkWidgetP, const char*);
  void (*window_set_modal)(GtkWidgetP, int);
  void (*window_set_resizable)(GtkWidgetP, int);
  void (*window_set_position)(GtkWidgetP, int);
  GtkWidgetP (*dialog_get_content_area)(GtkWidgetP);
  GtkWidgetP (*dialog_add_button)(GtkWidgetP, const char*, int);
  void (*dialog_set_default_response)(GtkWidgetP, int);
  int (*dialog_run)(GtkWidgetP);
  void (*button_box_set_layout)(GtkWidgetP, int);
  GtkWidgetP (*box_new)(int, int);
  void (*box_pack_start)(GtkWidgetP, GtkWidgetP, int, int, unsigned);
  GtkWidgetP (*label_new)(const char*);
  void (*label_set_line_wrap)(GtkWidgetP, int);
  void (*label_set_line_wrap_mode)(GtkWidgetP, int);
  void (*label_set_max_width_chars)(GtkWidgetP, int);
  void (*label_set_xalign)(GtkWidgetP, float);
  GtkWidgetP (*image_new_from_icon_name)(const char*, int);
  void (*container_set_border_width)(GtkWidgetP, unsigned);
  GtkWidgetP (*widget_get_parent)(GtkWidgetP);
  void (*widget_set_valign)(GtkWidgetP, int);
  void (*widget_grab_focus)(GtkWidgetP);
  void (*widget_show_all)(GtkWidgetP);
  void (*widget_destroy)(GtkWidgetP);
  int (*events_pending)();
  int (*main_iteration)();
  int (*screen_width)();
  Gpointer (*widget_get_pango_context)(GtkWidgetP);
  Gpointer (*context_get_metrics)(Gpointer, const void*, const void*);
  int (*metrics_char_width)(Gpointer);
  int (*metrics_digit_width)(Gpointer);
  void (*metrics_unref)(Gpointer);
  Gpointer (*log_set_default_handler)(void (*)(const char*, int, const char*, Gpointer), Gpointer);
  void (*log_set_writer_func)(int (*)(int, const void*, size_t, Gpointer), Gpointer, void (*)(Gpointer));
  Gpointer (*set_printerr_handler)(void (*)(const char*));
};

void IgnoreLog(const char*, int, const char*, Gpointer) {}
int IgnoreStructuredLog(int, const void*, size_t, Gpointer) { return kGLogWriterHandled; }
void IgnorePrint(const char*) {}

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

bool LoadGtk(Gtk& g) {
  // The accessibility bridge would start a session bus helper (dbus-launch)
  // that outlives the run; a one-button dialog does not need it.
  setenv("NO_AT_BRIDGE", "1", 1);
  void* library = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  // dlsym on GTK's handle also finds its own dependencies (GDK, Pango, GLib).
  const bool found =
      Find(library, "gtk_init_check", g.init_check) && Find(library, "gtk_dialog_new", g.dialog_new) &&
      Find(library, "gtk_window_set_title", g.window_set_title) &&
      Find(library, "gtk_window_set_modal", g.window_set_modal) &&
      Find(library, "gtk_window_set_resizable", g.window_set_resizable) &&
      Find(library, "gtk_window_set_position", g.window_set_position) &&
      Find(library, "gtk_dialog_get_content_area", g.dialog_get_content_area) &&
      Find(library, "gtk_dialog_add_button", g.dialog_add_button) &&
      Find(library, "gtk_dialog_set_default_response", g.dialog_set_default_response) &&
      Find(library, "gtk_dialog_run", g.dialog_run) &&
      Find(library, "gtk_button_box_set_layout", g.button_box_set_layout) &&
      Find(library, "gtk_box_new", g.box_new) && Find(library, "gtk_box_pack_start", g.box_pack_start) &&
      Find(library, "gtk_label_new", g.label_new) &&
      Find(library, "gtk_label_set_line_wrap", g.label_set_line_wrap) &&
      Find(library, "gtk_label_set_line_wrap_mode", g.label_set_line_wrap_mode) &&
      Find(library, "gtk_label_set_max_width_chars", g.label_set_max_width_chars) &&
      Find(library, "gtk_label_set_xalign", g.label_set_xalign) &&
      Find(library, "gtk_image_new_from_icon_name", g.image_new_from_icon_name) &&
      Find(library, "gtk_container_set_border_width", g.container_set_border_width) &&
      Find(library, "gtk_widget_get_parent", g.widget_get_parent) &&
      Find(library, "gtk_widget_set_valign", g.widget_set_valign) &&
      Find(library, "gtk_widget_grab_focus", g.widget_grab_focus) &&
      Find(library, "gtk_widget_show_all", g.widget_show_all) &&
      Find(library, "gtk_widget_destroy", g.widget_destroy) &&
      Find(library, "gtk_events_pending", g.events_pending) &&
      Find(library, "gtk_main_iteration", g.main_iteration) &&
      Find(library, "gdk_screen_width", g.screen_width) &&
      Find(library, "gtk_widget_get_pango_context", g.widget_get_pango_context) &&
      Find(library, "pango_context_get_metrics", g.context_get_metrics) &&
      Find(library, "pango_font_metrics_get_approximate_char_width", g.metrics_char_width) &&
      Find(library, "pango_font_metrics_get_approximate_digit_width", g.metrics_digit_width) &&
      Find(library, "pango_font_metrics_unref", g.metrics_unref) &&
      Find(library, "g_log_set_default_handler", g.log_set_default_handler) &&
      Find(library, "g_log_set_writer_func", g.log_set_writer_func) &&
      Find(library, "g_set_printerr_handler", g.set_printerr_handler);
  if (!found) return false;
  // Standard error belongs to the no-display fallback: GLib and GTK keep
  // their warnings to themselves.
  g.log_set_writer_func(IgnoreStructuredLog, nullptr, nullptr);
  g.log_set_default_handler(IgnoreLog, nullptr);
  g.set_printerr_handler(IgnorePrint);
  return g.init_check(nullptr, nullptr) != 0;
}

// GTK, loaded and connected to the display on the first dialog; nullptr when
// no dialog can be shown.
const Gtk* DisplayGtk() {
  static Gtk gtk;
  static const bool available = [] {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool display = (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
    return display && LoadGtk(gtk);
  }();
  return available ? &gtk : nullptr;
}

// Modal, fixed-size, centred dialog with the text (wrapped at blanks to half
// the screen width), an optional icon and one OK button that Enter and
// Escape both press. Returns when it has been closed in any way.
void RunDialog(const Gtk& g, const Text& caption, const Text& text, const char* iconName) {
  GtkWidgetP dialog = g.dialog_new();
  g.window_set_title(dialog, DisplayUtf8(caption).c_str());
  g.window_set_modal(dialog, 1);
  g.window_set_resizable(dialog, 0);
  g.window_set_position(dialog, kGtkWinPosCenter);

  GtkWidgetP row = g.box_new(kGtkOrientationHorizontal, 12);
  g.container_set_border_width(row, 12);
  if (iconName != nullptr) {
    GtkWidgetP icon = g.image_new_from_icon_name(iconName, kGtkIconSizeDialog);
    g.widget_set_valign(icon, 1);  // GTK_ALIGN_START
    g.box_pack_start(row, icon, 0, 0, 0);
  }
  GtkWidgetP label = g.label_new(DisplayUtf8(text).c_str());
  g.label_set_line_wrap(label, 1);
  g.label_set_line_wrap_mode(label, kPangoWrapWord);
  g.label_set_xalign(label, 0.0f);
  int charPixels = 8;
  if (Gpointer metrics = g.context_get_metrics(g.widget_get_pango_context(label), nullptr, nullptr)) {
    // GTK measures a label's width in characters by the wider of the two.
    const int widest = std::max(g.metrics_char_width(metrics), g.metrics_digit_width(metrics));
    if (widest >= kPangoScale) charPixels = (widest + kPangoScale - 1) / kPangoScale;
    g.metrics_unref(metrics);
  }
  g.label_set_max_width_chars(label, std::max(1, g.screen_width() / 2 / charPixels));
  g.box_pack_start(row, label, 1, 1, 0);
  g.box_pack_start(g.dialog_get_content_area(dialog), row, 1, 1, 0);

  GtkWidgetP ok = g.dialog_add_button(dialog, "OK", kGtkResponseOk);
  g.button_box_set_layout(g.widget_get_parent(ok), kGtkButtonBoxCenter);
  g.dialog_set_default_response(dialog, kGtkResponseOk);
  g.widget_show_all(dialog);
  g.widget_grab_focus(ok);
  g.dialog_run(dialog);
  g.widget_destroy(dialog);
  while (g.events_pending()) g.main_iteration();
}

void WriteToStandardError(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(2, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace

void ShowMessageDialog(const Text& caption, const Text& text) {
  if (const Gtk* gtk = DisplayGtk()) {
    RunDialog(*gtk, caption, text, nullptr);
    return;
  }
  WriteToStandardError(Utf8FromText(text) + "\n");
}

void ShowFailureDialog(const Text& caption, const Text& text) {
  const Text lineFeeds = LineFeedsOnly(text);
  if (const Gtk* gtk = DisplayGtk()) {
    RunDialog(*gtk, caption, lineFeeds, "dialog-error");
    return;
  }
  WriteToStandardError(Utf8FromText(lineFeeds));
}

// ===== Memory and files =======================================================

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

Result Failed(int error) {
  Result result;
  result.ok = false;
  result.reason = TextFromUtf8(std::strerror(error));
  return result;
}

// The folder part of a path ("." when it has none) and the name after it.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the entry that is really written, so that a
// saved link stays a link. A dangling link leads to the name it points at.
bool ResolveLinks(std::string& path, int& error) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t got = readlink(path.c_str(), target.data(), target.size());
    if (got < 0) {
      error = errno;
      return false;
    }
    const std::string next(target.data(), static_cast<size_t>(got));
    if (next.empty() || next[0] == '/' || path.find('/') == std::string::npos) {
      path = next;
    } else {
      path = FolderOf(path) + "/" + next;
    }
  }
  error = ELOOP;
  return false;
}

// Whether another open file description holds a lock on any part of fd's file.
bool LockedByAnother(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool Lock(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  // Only a holder refuses; a file system without such locks shares freely.
  return errno != EAGAIN && errno != EACCES;
}

}  // namespace

void* AllocateLarge(size_t size) {
  if (size < kHugePage) return std::malloc(size == 0 ? 1 : size);
  if (size > SIZE_MAX / 2) return nullptr;
  const size_t length = RoundUp(size, kHugePage);
  // One huge page more than needed, trimmed so the block starts on a huge-page
  // boundary: faulting in 2 MB pages instead of 4 KB ones is most of what a
  // large read into fresh memory costs.
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = RoundUp(start, kHugePage);
  const uintptr_t end = start + length + kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

// ===== A second thread ========================================================

void Beside::Start(void (*work)(void*), void* context) {
  Join();
  work_ = work;
  context_ = context;
  pthread_t thread;
  auto entry = [](void* self) -> void* {
    Beside::Run(self);
    return nullptr;
  };
  running_ = pthread_create(&thread, nullptr, entry, this) == 0;
  if (running_) thread_ = static_cast<uintptr_t>(thread);
}

void Beside::Join() {
  if (running_) {
    pthread_join(static_cast<pthread_t>(thread_), nullptr);
  } else if (work_ != nullptr) {
    work_(context_);
  }
  running_ = false;
  work_ = nullptr;
}

void FreeLarge(void* pointer, size_t size) {
  if (pointer == nullptr) return;
  if (size < kHugePage) {
    std::free(pointer);
  } else {
    munmap(pointer, RoundUp(size, kHugePage));
  }
}

Text FullPathName(const Text& name) {
  if (name.empty()) return name;
  std::string path = Utf8FromText(name);
  if (path[0] != '/') {
    std::vector<char> folder(256);
    while (getcwd(folder.data(), folder.size()) == nullptr) {
      if (errno != ERANGE) return name;
      folder.resize(folder.size() * 2);
    }
    path = std::string(folder.data()) + "/" + path;
  }
  // Lexical, as GetFullPathNameW: "." and empty parts go, ".." takes the part
  // before it away; links are not looked at.
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  if (full.empty() || path.back() == '/') full += "/";
  return TextFromUtf8(full);
}

namespace {

// Reads exactly size bytes. A file that ends before them, or goes on after
// them, changed while it was read: sizeChanged, ok false. The end shows as a
// read of nothing, so this never waits for more to come.
Result ReadExactly(int fd, char* data, size_t size, bool& sizeChanged) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ssize_t past = 0;
  if (got == size) {
    char more;
    do {
      past = read(fd, &more, 1);
    } while (past < 0 && errno == EINTR);
    if (past < 0) return Failed(errno);
  }
  sizeChanged = got != size || past > 0;
  return sizeChanged ? Result{false, Text()} : Result{};
}

}  // namespace

ReadResult ReadWholeFile(const Text& name) {
  ReadResult answer;
  const int fd = open(Utf8FromText(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    answer.result = Failed(errno);
    return answer;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    answer.result = Failed(errno);
  } else if (S_ISDIR(info.st_mode)) {
    // Windows refuses to open a folder as a file.
    answer.result = Failed(EISDIR);
  } else if (!Lock(fd, F_RDLCK)) {
    // Others may read along; a holder of a write lock refuses us.
    answer.result = Failed(EBUSY);
  } else if (info.st_size > INT32_MAX) {
    answer.result.ok = false;
    answer.tooLarge = true;
  } else if (info.st_size > 0) {
    const size_t size = static_cast<size_t>(info.st_size);
    char* data = static_cast<char*>(AllocateLarge(size));
    if (data == nullptr) {
      close(fd);
      throw std::bad_alloc();
    }
    answer.result = ReadExactly(fd, data, size, answer.changedWhileRead);
    if (answer.result.ok) {
      answer.data = data;
      answer.size = size;
    } else {
      FreeLarge(data, size);
    }
  }
  close(fd);
  return answer;
}

SaveStream::~SaveStream() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  if (!temporary_.empty()) unlink(Utf8FromText(temporary_).c_str());
}

Result SaveStream::Open(const Text& name) {
  if (handle_ >= 0 || !temporary_.empty()) return Failed(EBUSY);
  std::string path = Utf8FromText(name);
  int error = 0;
  if (!ResolveLinks(path, error)) return Failed(error);
  if (path.empty()) return Failed(ENOENT);

  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return Failed(errno);
  if (exists) {
    if (S_ISDIR(info.st_mode)) return Failed(EISDIR);
    // A device or pipe must not be replaced by a plain file.
    if (!S_ISREG(info.st_mode)) return Failed(EACCES);
    // No write bit for anyone is the read-only attribute, for root as well.
    if ((info.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0) return Failed(EACCES);
    // Saving opens the target without sharing: any other holder refuses it.
    const int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe >= 0) {
      const bool held = LockedByAnother(probe);
      close(probe);
      if (held) return Failed(EBUSY);
    }
  }

  // The new file goes beside the target, so the final rename stays within
  // one file system. A long name is cut to leave room for the suffix. A new
  // target is created with 0666 less the umask, as any new file is; an
  // existing one passes its permission bits and owner on.
  static unsigned serial = 0;
  const std::string stem = FolderOf(path) + "/." + BaseOf(path).substr(0, 200) + "." +
                           std::to_string(static_cast<long>(getpid())) + ".";
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = stem + std::to_string(serial++);
    fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return Failed(errno);
  }
  if (fd < 0) return Failed(EEXIST);
  handle_ = fd;
  replaces_ = exists && info.st_size > 0;
  temporary_ = TextFromUtf8(temporary);
  target_ = TextFromUtf8(path);
  Lock(fd, F_WRLCK);
  if (exists) {
    // Owner first: changing it clears the set-id bits that fchmod then sets.
    if (fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Only root hands a file to another owner; the bits below still hold.
    }
    fchmod(fd, info.st_mode & 07777);
  }
  return {};
}

namespace {

// Replacing a file waits for the disk at Commit: the disk starts on what is
// written every few megabytes, so that wait covers only the last of it.
constexpr uint64_t kWriteBehind = uint64_t{8} << 20;

// pwrite, or write at the file's place for offset -1, until all is written.
Result WriteAll(int fd, int64_t offset, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = offset < 0 ? write(fd, bytes, size) : pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno);
    if (n == 0) return Failed(ENOSPC);
    bytes += n;
    size -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return {};
}

}  // namespace

Result SaveStream::Write(const char* bytes, size_t size) {
  if (handle_ < 0) return Failed(EBADF);
  const int fd = static_cast<int>(handle_);
  const Result result = WriteAll(fd, -1, bytes, size);
  if (!result.ok) return result;
  written_ += size;
#if defined(SYNC_FILE_RANGE_WRITE)
  if (replaces_ && written_ - sent_ >= kWriteBehind) {
    sync_file_range(fd, static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_), SYNC_FILE_RANGE_WRITE);
    sent_ = written_;
  }
#endif
  return {};
}

Result SaveStream::WriteAt(uint64_t offset, const char* bytes, size_t size) {
  if (handle_ < 0) return Failed(EBADF);
  const int fd = static_cast<int>(handle_);
  const Result result = WriteAll(fd, static_cast<int64_t>(offset), bytes, size);
  if (!result.ok) return result;
#if defined(SYNC_FILE_RANGE_WRITE)
  // The disk starts on every whole block of kWriteBehind bytes this write
  // completes; the stretch is written in order, so each block once.
  if (replaces_) {
    const uint64_t end = offset + size;
    for (uint64_t block = offset / kWriteBehind + 1; block * kWriteBehind <= end; ++block) {
      sync_file_range(fd, static_cast<off_t>((block - 1) * kWriteBehind), static_cast<off_t>(kWriteBehind),
                      SYNC_FILE_RANGE_WRITE);
    }
  }
#endif
  return {};
}

Result SaveStream::Commit() {
  if (handle_ < 0) return Failed(EBADF);
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  const std::string temporary = Utf8FromText(temporary_);
  const std::string target = Utf8FromText(target_);
  // The new file reaches the disk before it takes the old one's place, so a
  // crash never leaves a replaced file empty. With no old content to lose (no
  // target yet, or an empty one) the flush is skipped: a run that writes many
  // new files would otherwise wait for the disk once per file.
  struct stat info;
  const bool replacesContent = stat(target.c_str(), &info) == 0 && info.st_size > 0;
  int error = 0;
  if (replacesContent && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    temporary_.clear();
    return Failed(error);
  }
  // The folder is not flushed: should the rename be lost, the old file is
  // still there whole.
  temporary_.clear();
  return {};
}

// ===== Names and folders ======================================================

namespace {

// Windows refuses these in a name; the answers below do the same.
bool NameIsInvalid(const Text& name) { return name.find_first_of(u"*?", 0, 3) != Text::npos || name.find(u'\0') != Text::npos; }

// The folder that holds path ("." for a bare name), trailing slashes aside.
std::string HoldingFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ENOENT covers both a missing entry and a missing folder above it; Windows
// tells them apart, and so do we by looking at the holding folder.
EntryError EntryErrorFromErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      struct stat info;
      const std::string folder = HoldingFolder(path);
      return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EntryError::FileNotFound
                                                                         : EntryError::PathNotFound;
    }
    case ENOTDIR:
    case ELOOP:
      return EntryError::PathNotFound;
    case ENAMETOOLONG:
      return EntryError::InvalidName;
    default:
      return EntryError::Other;
  }
}

}  // namespace

Attributes GetAttributes(const Text& name) {
  if (name.empty()) return {EntryError::FileNotFound, false, false};
  if (NameIsInvalid(name)) return {EntryError::InvalidName, false, false};
  const std::string path = Utf8FromText(name);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return {EntryErrorFromErrno(errno, path), false, false};
  if (!S_ISLNK(info.st_mode)) return {EntryError::None, S_ISDIR(info.st_mode), false};
  // A link carries the folder attribute when it leads to a folder.
  struct stat target;
  const bool toFolder = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  return {EntryError::None, toFolder, true};
}

FoundEntry FindEntry(const Text& name) {
  if (name.empty() || NameIsInvalid(name)) return {};
  const std::string path = Utf8FromText(name);
  if (path.back() == '/') return {};
  const size_t slash = path.find_last_of('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* listing = opendir(HoldingFolder(path).c_str());
  if (listing == nullptr) return {};
  FoundEntry found;
  while (const dirent* entry = readdir(listing)) {
    if (leaf != entry->d_name) continue;
    found.found = true;
    if (entry->d_type == DT_DIR) {
      found.folder = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info;
      found.folder = fstatat(dirfd(listing), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    break;
  }
  closedir(listing);
  return found;
}

OpenAnswer TryOpenForReading(const Text& name, bool forFolder) {
  if (name.empty()) return {false, EntryError::FileNotFound};
  if (NameIsInvalid(name)) return {false, EntryError::InvalidName};
  const std::string path = Utf8FromText(name);
  // Non-blocking, so that a named pipe does not wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {false, EntryErrorFromErrno(errno, path)};
  struct stat info;
  const bool isFolder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  close(fd);
  // Without backup semantics Windows denies opening a folder.
  if (isFolder && !forFolder) return {false, EntryError::Other};
  return {true, EntryError::None};
}

bool CreateFolder(const Text& name) {
  if (name.empty() || NameIsInvalid(name)) return false;
  return mkdir(Utf8FromText(name).c_str(), 0777) == 0;
}

bool SameFile(const Text& first, const Text& second) {
  struct stat one;
  struct stat two;
  if (first.empty() || second.empty()) return false;
  if (stat(Utf8FromText(first).c_str(), &one) != 0 || stat(Utf8FromText(second).c_str(), &two) != 0) return false;
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// ===== Settings files =========================================================

namespace {

// The whole content of a regular file; false when it cannot be opened or read.
bool ReadSettingsBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[16384];
  while (ok) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      bytes.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  return ok;
}

bool WriteAllSettingsBytes(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Puts bytes in target's place through a new file beside it, so a failed
// write leaves the old file exactly as it was. old describes the file being
// replaced (its permissions and owner carry over), or is null for a new file.
bool ReplaceSettingsFile(const std::string& target, const std::string& bytes, const struct stat* old) {
  const std::string folder = HoldingFolder(target);
  const size_t slash = target.find_last_of('/');
  // Part of the name is enough to tell whose it is, and keeps a long name in bounds.
  const std::string leaf = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 200);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder + "/." + leaf + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  if (old != nullptr) {
    // Best effort: root hands the file back to its owner; others keep their own.
    const bool ownerKept = fchown(fd, old->st_uid, old->st_gid) == 0;
    static_cast<void>(ownerKept);
    fchmod(fd, old->st_mode & 07777);
  }
  bool ok = WriteAllSettingsBytes(fd, bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
}

}  // namespace

Text ProfileRead(const Text& fileName, const Text& section, const Text& key, const Text& defaultValue) {
  std::string bytes;
  if (fileName.empty() || fileName.find(u'\0') != Text::npos ||
      !ReadSettingsBytes(Utf8FromText(fileName), bytes)) {
    bytes.clear();
  }
  return IniReadValue(bytes, section, key, defaultValue);
}

bool ProfileWrite(const Text& fileName, const Text& section, const Text& key, const Text& value) {
  if (fileName.empty() || fileName.find(u'\0') != Text::npos) return false;
  std::string target = Utf8FromText(fileName);
  // A link is followed: its target gets the new text and the link stays a link.
  struct stat info;
  if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char* resolved = realpath(target.c_str(), nullptr);
    if (resolved == nullptr) return false;
    target = resolved;
    std::free(resolved);
  }
  std::string old;
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists) {
    // A folder, a read-only file (no write bit for anyone, as the Windows
    // attribute) and an unreadable file are not written.
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0) return false;
    if (!ReadSettingsBytes(target, old)) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  return ReplaceSettingsFile(target, IniWriteValue(old, section, key, value), exists ? &info : nullptr);
}

// Every write is on disk when ProfileWrite returns; nothing is held back.
void ProfileFlush(const Text&) {}

// ===== Code pages =============================================================

uint32_t AnsiCodePage() { return code_pages::kWindows1252; }

bool DecodeBytes(uint32_t codePage, const char* bytes, size_t size, bool strict, Text& out) {
  switch (codePage) {
    case code_pages::kUtf8:
      if (strict) return code_pages::AppendDecodedUtf8Strict(bytes, size, out);
      code_pages::AppendDecodedUtf8Lenient(bytes, size, out);
      return true;
    case code_pages::kUtf16Le:
    case code_pages::kUtf16Be:
      code_pages::AppendDecodedUtf16(bytes, size, codePage == code_pages::kUtf16Be, out);
      return true;
    default:
      // Every byte of Windows-1252 decodes, so strict changes nothing here.
      code_pages::AppendDecodedWindows1252(bytes, size, out);
      return true;
  }
}

void EncodeText(uint32_t codePage, const char16_t* text, size_t size, std::string& out) {
  switch (codePage) {
    case code_pages::kUtf8:
      code_pages::AppendEncodedUtf8(text, size, out);
      break;
    case code_pages::kUtf16Le:
    case code_pages::kUtf16Be:
      code_pages::AppendEncodedUtf16(text, size, codePage == code_pages::kUtf16Be, out);
      break;
    default:
      code_pages::AppendEncodedWindows1252(text, size, out);
      break;
  }
}

}  // namespace platform
