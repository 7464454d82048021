/*
 * Turns failed checks into a printed reason and an abort, and raw input bytes into texts and
 * lines. The Describe overloads build the printable detail that Fail writes out. The scratch path
 * sits in one process-wide string, which ScratchFolder fills on its first call and an exit handler
 * reads to clean up.
 */
#include "fuzz_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fuzz {

namespace fs = std::filesystem;

void Fail(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\n%s\n", file, line, condition, detail.c_str());
  std::fflush(stderr);
  // abort runs no exit handlers, so the scratch folder and its files stay behind after a failed
  // check.
  std::abort();
}

std::string Describe() { return std::string(); }
std::string Describe(const std::string& note) { return note; }

std::string Describe(const Text& text) {
  std::string out = "\"";
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      out.push_back(static_cast<char>(unit));
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
      out += buffer;
    }
  }
  return out + "\"";
}

std::string Describe(const Text& want, const Text& got) {
  return "want " + Describe(want) + "\n got " + Describe(got);
}

std::string Describe(const std::vector<Text>& want, const std::vector<Text>& got) {
  std::string out = "want " + std::to_string(want.size()) + " lines, got " + std::to_string(got.size());
  // At most 40 rows are printed; the counts above still show a difference in length beyond them.
  const size_t shown = std::min<size_t>(std::max(want.size(), got.size()), 40);
  for (size_t i = 0; i < shown; ++i) {
    const std::string w = i < want.size() ? Describe(want[i]) : "-";
    const std::string g = i < got.size() ? Describe(got[i]) : "-";
    out += "\n  " + std::to_string(i) + (w == g ? "   " : " * ") + w + (w == g ? "" : "  |  " + g);
  }
  return out;
}

void HideDisplay() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

namespace {

// ScratchFolder calls this before it registers RemoveFolder, so the string is built first and
// still exists when the handler runs.
std::string& Folder() {
  static std::string folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ignored;
  if (!Folder().empty()) fs::remove_all(Folder(), ignored);
}

}  // namespace

// Later calls return the first folder, whatever target they pass.
const std::string& ScratchFolder(const char* target) {
  std::string& folder = Folder();
  if (!folder.empty()) return folder;
  std::error_code error;
  fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / (std::string("nctools_fuzz_") + target + "_XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) Fail(__FILE__, __LINE__, "mkdtemp", pattern);
  folder = pattern;
  std::atexit(RemoveFolder);
  return folder;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail(__FILE__, __LINE__, "write", path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(__FILE__, __LINE__, "read", path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order; sorting lets callers compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

Text TextFromInput(const uint8_t* data, size_t size) {
  Text text;
  if (size == 0) return text;
  if ((data[0] & 1) == 0) {
    for (size_t i = 1; i < size; ++i) text.push_back(data[i]);
  } else {
    // A last byte without a partner is dropped: 01 AC 20 41 gives the single unit 20AC.
    for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return text;
}

std::vector<Text> LinesFromInput(const uint8_t* data, size_t size) {
  const Text text = TextFromInput(data, size);
  std::vector<Text> lines;
  // Empty text gives no lines, but a closing LF starts one more: "a\n" gives "a" and "".
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u'\n', start);
    lines.push_back(text.substr(start, end == Text::npos ? Text::npos : end - start));
    if (end == Text::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace fuzz
