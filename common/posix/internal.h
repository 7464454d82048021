// Helpers the files of the POSIX half share, each written once: error
// texts, path parts, the current folder, reading and writing all bytes, file
// stamps, and the open file description locks that stand in for Windows'
// share modes. Private to common/posix/.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "platform.h"

namespace platform {

// ok false with strerror's text for the error number.
Result Failed(int error);

// HoldingFolder and NamePart (file_names.h) of a path of the POSIX half's
// own, in its bytes: the folder part ("." when it has none, "/" for the
// root) and the name after it.
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

// The current folder's absolute path, however long; false with error set
// when it cannot be had (it was removed, a folder above it is unreadable).
bool CurrentFolder(std::string& path, int& error);

// Opens path for reading without waiting, so that a named pipe opens at
// once rather than waiting for a writer (its reads then find nothing); the
// descriptor is not inherited and never becomes a terminal. -1 with errno
// set when it cannot be opened.
int OpenToRead(const std::string& path);

// Reads from fd until size bytes are in data or the file ends; got is how
// many came. An interrupted read is retried; ok false with the system's
// reason on a failed read.
Result ReadUpTo(int fd, char* data, size_t size, size_t& got);

// Appends everything left in fd to bytes, never waiting once the file ends.
Result ReadToEnd(int fd, std::string& bytes);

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

// What a file opened to be read (info its status) must be for a load: a
// regular file (a folder is EISDIR, as Windows refuses to open one; a pipe
// or device "Not a regular file": it has no size to read to), share-locked
// for reading (EBUSY while another holds a write lock), and within 2 GiB
// (ok false, tooLarge true). Both loads, whole and in pieces, ask it.
Result AcceptForReading(int fd, const struct stat& info, bool& tooLarge);
// How the file changed since before was taken: its size, then its change
// time. A file cut short while a read copies it can hand over the lost
// bytes as zeros, so this is asked after the bytes are in.
ReadChange ChangeSince(int fd, const struct stat& before);

}  // namespace platform
