// Helpers the files of the POSIX half share: error texts, path parts,
// following links, writing all bytes, file stamps, and the open file description locks that stand in for
// Windows' share modes. Private to common/posix/.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "platform.h"

namespace platform {

// ok false with strerror's text for the error number.
Result Failed(int error);

// The folder part of a path ("." when it has none, "/" for the root) and the
// name after it.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

// The folder that holds path ("." for a bare name), trailing slashes aside.
std::string HoldingFolder(std::string path);

// Follows symbolic links to the entry that is really written, so that a
// saved link stays a link. A dangling link leads to the name it points at.
// false with error set after 40 links, or when a link cannot be read.
bool ResolveLinks(std::string& path, int& error);

// Writes all size bytes at fd's place; ok false when they cannot all be
// written (ENOSPC for a write of nothing).
Result WriteFully(int fd, const char* bytes, size_t size);

// Takes an open file description lock of type (F_RDLCK, F_WRLCK, F_UNLCK) on
// the whole file; false only when another holder refuses it (a file system
// without such locks shares freely).
bool Lock(int fd, short type);

// The stamp of platform.h for a file's status (identity, size and times).
FileStamp StampOf(const struct stat& info);
// Whether the file's times lie so close to now that a change in the same
// clock tick would not show in them.
bool ChangedJustNow(const struct stat& info);
// FNV-1a over bytes, going on from hash (kContentSeed for the first piece).
constexpr uint64_t kContentSeed = 14695981039346656037ull;
uint64_t ContentHash(const char* bytes, size_t size, uint64_t hash);

}  // namespace platform
