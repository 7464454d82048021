// The POSIX half of platform.h, settings files: the frame's own INI rules
// (ini_text.h) over the file's bytes; a write replaces the file whole
// through the frame's save (save_protocol.h).

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ini_text.h"
#include "internal.h"
#include "platform.h"
#include "save_protocol.h"
#include "trusted_paths.h"

namespace platform {

namespace {

// The whole content of a regular file; false when it cannot be opened or read.
bool ReadSettingsBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = OpenToRead(path);
  if (fd < 0) return false;
  struct stat info;
  const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadToEnd(fd, bytes).ok;
  close(fd);
  return ok;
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
  // A link is followed: its target gets the new text and the link stays a
  // link; but not one that another user could have laid (trusted_paths.h),
  // and not a dangling one.
  struct stat info;
  const bool link = lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  int error = 0;
  if (!ResolveTrustedTarget(target, error)) return false;
  std::string old;
  const bool exists = stat(target.c_str(), &info) == 0;
  if (link && !exists) return false;
  if (exists) {
    // A folder, a read-only file (no write bit for anyone, as the Windows
    // attribute) and an unreadable file are not written.
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0) return false;
    if (!ReadSettingsBytes(target, old)) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  const std::string bytes = IniWriteValue(old, section, key, value);
  SaveStream stream;
  return stream.Open(TextFromUtf8(target)).ok && stream.Write(bytes.data(), bytes.size()).ok && stream.Commit().ok;
}

// Nothing is held back: every write has taken the file's place when
// ProfileWrite returns.
void ProfileFlush(const Text&) {}

}  // namespace platform
