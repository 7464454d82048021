// FileRewrite: a loaded file for a rule that rewrites its bytes in one pass
// of its own, without making lines, beside the line document as its plain
// twin.
//
// The file is read once, with TStringList::LoadFromFile's checks and
// failures. Where a line's bytes are its text as TStringList::GetAscii gives
// it and a save in the file's encoding writes them as they are (UTF-8 with
// its mark, Windows-1252), AsBytes() is true: the rule reads Content() and
// writes the saved bytes itself through Save, which takes the same steps,
// checks and failures as TStringList::SaveToFile of the lines it stands for
// (the mark first, then what the rule writes). Any other file (UTF-16, an
// ANSI code page the system decodes) goes the plain way: LoadInto gives the
// document LoadFromFile would, from the same bytes.
//
//   UTF-8 with its mark, Windows-1252 (no mark)  ->  AsBytes()
//   UTF-16 LE or BE, another ANSI code page      ->  LoadInto, then the document's rule
//
// One thread uses a FileRewrite; it never changes once read.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "text.h"

class TStringList;

namespace line_document {
class FileBytes;
}  // namespace line_document

namespace platform {
class SaveStream;
}  // namespace platform

class FileRewrite {
 public:
  // Reads fileName whole. Raises EFOpenError, EEncodingError, as
  // LoadFromFile does.
  explicit FileRewrite(const Text& fileName);
  // The same for bytes in memory (tests and fuzzing), as LoadFromBytes.
  static FileRewrite FromBytes(std::string_view bytes);
  FileRewrite(FileRewrite&&) noexcept;
  ~FileRewrite();

  // Whether the rule may rewrite Content() itself (above).
  bool AsBytes() const { return asBytes_; }
  // The bytes after the mark.
  std::string_view Content() const;
  // The document TStringList::LoadFromFile would give for the file.
  // Never fails but for memory.
  void LoadInto(TStringList& document) const;

  class Out;
  // TStringList::SaveToFile(fileName) of the lines write stands for (each
  // followed by CR LF, in the file's encoding): the mark, then the bytes
  // write puts. notOverInput: SaveToFileNotOver(fileName, the loaded
  // document) instead. A failure write raises comes out, and nothing is
  // saved. Raises EFCreateError, EWriteError, as the document's save.
  void Save(const Text& fileName, bool notOverInput, const std::function<void(Out& out)>& write) const;
  // The bytes Save would write (tests and fuzzing).
  std::string SavedBytes(const std::function<void(Out& out)>& write) const;

 private:
  explicit FileRewrite(std::shared_ptr<const line_document::FileBytes> file, const Text& fileName);
  void WriteAll(Out& out, const std::function<void(Out& out)>& write) const;

  std::shared_ptr<const line_document::FileBytes> file_;
  Text fileName_;
  bool asBytes_ = false;
};

// FileRewrite::Out: the saved bytes, gathered in a buffer that grows from a
// page to a megabyte and then goes out a megabyte at a time. Raises
// EWriteError when the system refuses bytes.
class FileRewrite::Out {
 public:
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  ~Out();

  void Put(const char* bytes, size_t size) {
    if (size <= allocated_ - used_) {
      std::memcpy(buffer_.get() + used_, bytes, size);
      used_ += size;
      return;
    }
    PutFar(bytes, size);
  }

 private:
  friend class FileRewrite;
  Out(platform::SaveStream* stream, std::string* bytes);
  void PutFar(const char* bytes, size_t size);
  void Send(const char* bytes, size_t size);
  void Flush();

  platform::SaveStream* stream_;
  std::string* bytes_;
  std::unique_ptr<char[]> buffer_;
  size_t allocated_;
  size_t used_ = 0;
};
