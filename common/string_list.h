// TStringList: the line document. An ordered list of lines indexed from 0,
// loaded from and saved to a text file in the encoding found by its
// byte-order mark.
//
// One thread uses a document at a time: every operation, reads included
// (a read may settle how the document holds its lines, and reads keep
// caches). Other threads read through a Reader (MakeReader), while the
// document does not change; a save beside an edit (SaveToFileAfter) or of
// lines written as they are made (SaveLinesTo) runs a thread of its own
// that touches nothing the edit may change. See
// line_document/README.md, "Threads and state".
//
// (The representation below the public interface belongs to this class
// alone and is free to be compact; see line_document/README.md.)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "failures.h"
#include "text.h"

namespace platform {
struct FileStamp;
}  // namespace platform

class OrderedSaves;

namespace line_document {
class FileBytes;
class LineReader;
class WrittenLines;
struct Tuning;
}  // namespace line_document

class TStringList {
 public:
  TStringList();
  // A document with other sizes than the usual ones (tuning.h), for its
  // whole life: tests and fuzz targets make them small.
  explicit TStringList(const line_document::Tuning& tuning);
  ~TStringList();
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  // Replaces all lines by the file's content and records its encoding.
  // Raises EFOpenError, EEncodingError.
  void LoadFromFile(const Text& fileName);
  // LoadFromFile for a caller that may only write the file's bytes anew
  // (SaveBytesTo): the same read, checks and failures, but the lines are
  // found in the bytes only when first asked for, by whichever call needs
  // them, which then meets a failure of memory; a walk over the bytes never
  // pays for them.
  void LoadFromFileWhenAsked(const Text& fileName);
  // Writes every line followed by CR LF, in the recorded encoding (ANSI when
  // never loaded) with its byte-order mark. Raises EFCreateError, EWriteError.
  // A file that does not exist yet gets no wider permission bits than the
  // loaded file, or the files whose lines AppendLineOf took (POSIX).
  void SaveToFile(const Text& fileName) const;
  // SaveToFile(fileName) for an output of input: a target that is the file
  // input was loaded from raises the create failure before anything is
  // written, as RefuseInputAsTarget does, but seen by the save itself at the
  // entry it writes, so it costs no look of its own.
  //
  //   the input's name, a link to it, a second hard link  ->  EFCreateError:
  //       Datei "NAME" kann nicht erstellt werden. Sie ist die Eingabedatei selbst
  //   any other file, or none                             ->  saved
  //   input never loaded                                  ->  saved
  void SaveToFileNotOver(const Text& fileName, const TStringList& input) const;
  // SaveToFile(fileName) after edit(), with the lines edit declares final
  // (Settle) written while edit goes on, by a thread beside it: the same
  // bytes and failures, sooner. A failure edit raises comes out, and
  // nothing is saved. A short document is simply saved after the edit.
  //
  //   edit: Put(7, ‹x›), Settle(8), Put(9, ‹y›)  ->  lines 0..7 may be written while Put(9) runs
  //   edit: Settle(8), Put(3, ‹x›)                ->  the save comes after the edit
  void SaveToFileAfter(const Text& fileName, const std::function<void()>& edit);
  // For the edit of a SaveToFileAfter: no line before index changes any
  // more. Outside one it does nothing; it never fails.
  void Settle(int32_t index);
  class LineOut;
  // SaveToFile(fileName) for a list of the lines write gives through out, in
  // order, made from this list's lines: each goes out as write gives it (by
  // a thread beside for a long list), none is stored, and this list stays
  // as it is. write must not change this list. A failure write raises comes
  // out, and nothing is saved; a target that cannot be opened raises the
  // create failure once write is done.
  //
  //   write: Keep(0), Indented(1, 4), Add(‹</a>›)  ->  line 0, ‹····› + line 1 trimmed, ‹</a>›
  void SaveLinesTo(const Text& fileName, const std::function<void(LineOut& out)>& write) const;
  class ByteOut;
  // Whether SaveBytesTo may be used: a file was loaded whose ASCII is its
  // own bytes and whose bytes, written as they are, are what a save in its
  // encoding writes (UTF-8 files, and ANSI ones in a code page that keeps
  // its bytes, as Windows-1252 does; not UTF-16).
  //
  //   loaded UTF-8 or ANSI file   ->  true
  //   loaded UTF-16 file          ->  false
  //   lines only appended         ->  false
  bool LoadedBytesGoOutAsTheyAre() const;
  // SaveToFile(fileName) for lines that write makes from the loaded file's
  // bytes (ByteOut::Content) and writes as bytes through out, in order,
  // whatever this list holds now; the same mark, failures and replace as
  // SaveLinesTo, and a thread beside writes them for a long list. Only
  // where LoadedBytesGoOutAsTheyAre(), else EStringListError before
  // anything happens. write must not change this list.
  //
  //   file "<a/>\r\n<b/>", write: Keep(Content())  ->  the file's bytes as they were
  void SaveBytesTo(const Text& fileName, const std::function<void(ByteOut& out)>& write) const;
  int32_t Count() const;
  // Raise EStringListError for an index outside 0..Count()-1.
  Text Get(int32_t index) const;
  // Get for loops that look at every line: out becomes what Get(index) would
  // return, in the storage out already has, so a line that fits allocates
  // nothing. Same failures as Get; an index failure leaves out as it was.
  //
  //   out ‹long old text›, line ‹M30›  ->  out ‹M30›, capacity kept
  //   out ‹x›, index Count()            ->  EStringListError, out ‹x›
  void GetInto(int32_t index, Text& out) const;
  // The line for rules that look for ASCII only: each unit below U+0080 as
  // its byte, each other character as one or more bytes from 0x80 up, so
  // blanks, letters and digits stand where they stand, but a position
  // counts bytes. A line of the file as it was loaded comes straight from
  // the file's bytes; others are written into scratch. The view holds until
  // the document or scratch changes. Same failures as Get.
  //
  //   line ‹··M80›       ->  "  M80"
  //   line ‹Maß M30›     ->  "Ma\xDF M30" (ANSI file), "Ma\xC3\x9F M30" (UTF-8 file)
  std::string_view GetAscii(int32_t index, std::string& scratch) const;
  // GetAscii for the lines from..to-1, handed to look(index, lines, count) a
  // batch at a time: lines[k] is line index + k, and the views hold until
  // look returns; look runs on the caller's thread, once for each line.
  // Raises EStringListError for a range outside the lines, else GetAscii's
  // failures; one that look raises ends the scan and comes out of it.
  // On the document's thread; scans on other threads go through a Reader.
  //
  //   lines ‹%›, ‹··M80›, ‹X1›; from 1, to 3  ->  look(1, {"  M80", "X1"}, 2)
  using AsciiBatch = std::function<void(int32_t index, const std::string_view* lines, int32_t count)>;
  void ScanAscii(int32_t from, int32_t to, const AsciiBatch& look) const;

  class Reader;
  // A reader of the lines as they are now, for scans on other threads. Made
  // on the document's thread; valid, on any thread, until the document
  // changes or goes. Never fails but for memory (std::bad_alloc).
  Reader MakeReader() const;
  // Append(source.Get(index)), without turning the line into text: a line of
  // a loaded file is kept as a reference to that file's bytes.
  void AppendLineOf(const TStringList& source, int32_t index);
  // AppendLineOf(source, index) for index = from .. to-1, in order, with the
  // same lines and failures. Lines of a loaded file that follow each other
  // there, each ended by CR LF, are taken as one stretch of its bytes.
  void AppendLinesOf(const TStringList& source, int32_t from, int32_t to);
  void Put(int32_t index, const Text& text);
  // Put(index, `spaces` blanks + the line with its blanks trimmed): a line
  // re-indented. A line of the loaded file keeps its text in the file's
  // bytes instead of a copy.
  void PutIndented(int32_t index, int32_t spaces);
  // Put(index, the line with DeleteRun(line, start, count) done on it): a
  // line that loses a few units. A line of the loaded file keeps the bytes
  // in front of them in the file's bytes instead of a copy.
  //
  //   line ‹··<figure·id="7"/>›, 17, 1  ->  ‹··<figure·id="7">›
  void PutDeleting(int32_t index, int32_t start, int32_t count);
  void Delete(int32_t index);
  // 0 <= index <= Count(); an index equal to Count() appends.
  void Insert(int32_t index, const Text& text);
  // Never fails.
  void Append(const Text& text);
  // Removes all lines; the recorded encoding stays.
  void Clear();

  // Index failures of this document give the short message (lumbrant's
  // form) when shortForm, else the long one that names the valid range
  // (korbel's and vasto's). Long until set.
  void UseShortIndexMessage(bool shortForm);

 private:
  friend void LoadFromBytes(TStringList& document, std::string_view bytes);
void LoadFromBytesWhenAsked(TStringList& document, std::string_view bytes);
  friend void LoadFromBytesWhenAsked(TStringList& document, std::string_view bytes);
  friend std::string SavedBytes(const TStringList& document);
  friend std::string SavedBytesAfter(TStringList& document, const std::function<void()>& edit);
// SaveLinesTo without a file: the bytes it would write, written beside
// whatever the document's length.
std::string SavedLines(const TStringList& document, const std::function<void(TStringList::LineOut& out)>& write);
  friend std::string SavedLines(const TStringList& document, const std::function<void(LineOut& out)>& write);
  friend std::string SavedByteLines(const TStringList& document, const std::function<void(ByteOut& out)>& write);
  friend class OrderedSaves;
  friend class FileRewrite;

  // LoadFromFile for a file already read (FileRewrite::LoadInto).
  void LoadRead(std::shared_ptr<const line_document::FileBytes> file, const Text& fileName);

  // The permission bits a new file of these lines gets (POSIX).
  uint32_t NewFileBits() const;
  // The file that a save of an output of this list to fileName must not
  // write: its loaded file's stamp, or nullptr; raises the create failure
  // at once where only the loaded name can tell.
  const platform::FileStamp* InputStamp(const Text& fileName) const;

  struct Store;
  std::unique_ptr<Store> store_;
};

// TStringList::Reader: a document's lines for scans on several threads at
// once. It holds nothing that changes and reads only memory that stays as
// it is while the document does not change (never the document's caches),
// so any number of threads may scan through one reader, or through readers
// of one document, at the same time.
//
//   reader = list.MakeReader()
//   thread 1: reader.ScanAscii(0, 500, look)     }  at the same time
//   thread 2: reader.ScanAscii(500, 1000, look)  }
//   then, on the document's thread: list.Delete(3)  ->  reader no longer valid
class TStringList::Reader {
 public:
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader();

  // The document's Count() when the reader was made.
  int32_t Count() const;
  // TStringList::ScanAscii, with the same lines, batches and failures
  // (index failures in the document's form); look runs on the calling
  // thread.
  void ScanAscii(int32_t from, int32_t to, const AsciiBatch& look) const;

 private:
  friend class TStringList;
  explicit Reader(const TStringList& document);

  const Store& store_;  // for the form of index failures only
  const std::unique_ptr<const line_document::LineReader> lines_;
};

// TStringList::LineOut: the lines of a SaveLinesTo, made from the list's
// lines (index within 0..Count()-1, else EStringListError, nothing written)
// or new. seen, where given, is GetAscii's whole view of that line, which
// spares finding the line's end again; a view that does not begin where
// the line's bytes do is ignored (so one of another line, or of scratch).
class TStringList::LineOut {
 public:
  LineOut(const LineOut&) = delete;
  LineOut& operator=(const LineOut&) = delete;

  // Get(index).
  void Keep(int32_t index, std::string_view seen = {});
  // What PutIndented(index, spaces) makes of line index.
  void Indented(int32_t index, int32_t spaces, std::string_view seen = {});
  // What PutDeleting(index, start, count) makes of line index.
  void Deleting(int32_t index, int32_t start, int32_t count, std::string_view seen = {});
  void Add(const Text& text);

 private:
  friend class TStringList;
  friend std::string SavedLines(const TStringList& document, const std::function<void(LineOut& out)>& write);
  LineOut(const Store& store, line_document::WrittenLines& lines) : store_(store), lines_(lines) {}

  const Store& store_;
  line_document::WrittenLines& lines_;
};

// TStringList::ByteOut: the bytes of a SaveBytesTo, in the loaded file's
// own encoding, in order: stretches of its content's bytes as they are, its
// bytes re-indented, and bytes of no file. Each is handed on by where it
// lies, so what the walk that writes them gives costs it no copy.
//
//   Keep(Content().substr(0, 6))          the first 6 bytes of the file
//   Indented(4, Content().substr(8, 3))   ‹····› + 3 bytes of the file + CR LF
//   Add("</a>\r\n")                      those bytes
class TStringList::ByteOut {
 public:
  ByteOut(const ByteOut&) = delete;
  ByteOut& operator=(const ByteOut&) = delete;

  // The loaded file's bytes after its mark.
  std::string_view Content() const { return content_; }
  // bytes: within Content().
  void Keep(std::string_view bytes);
  // spaces blanks, bytes (within Content()), then CR LF.
  void Indented(size_t spaces, std::string_view bytes);
  // Bytes of ASCII, or of Content() copied: kept until the save ends, once
  // for the same bytes added again soon after.
  void Add(std::string_view bytes);
  // Add(bytes) while what is kept stays within a sixteenth of Content()
  // (or a megabyte); else false, and nothing is written.
  bool TryAdd(std::string_view bytes);
  // spaces blanks, then bytes that last as long as the program (a
  // literal's, or a static's that never changes), which are not copied.
  void AddLasting(size_t spaces, std::string_view bytes);
  // The text that bytes of Content() decode to.
  Text Decoded(std::string_view bytes) const;

 private:
  friend class TStringList;
  friend std::string SavedByteLines(const TStringList& document, const std::function<void(ByteOut& out)>& write);
  explicit ByteOut(line_document::WrittenLines& lines);

  line_document::WrittenLines& lines_;
  std::string_view content_;
};

// LoadFromFile and SaveToFile without a file, for tests and fuzzing: the
// same lines and the same bytes.
void LoadFromBytes(TStringList& document, std::string_view bytes);
std::string SavedBytes(const TStringList& document);
// SaveToFileAfter without a file: edit(), then the bytes SaveToFile would
// write, with the settled lines written beside the edit whatever the
// document's length.
std::string SavedBytesAfter(TStringList& document, const std::function<void()>& edit);
// SaveLinesTo without a file: the bytes it would write, written beside
// whatever the document's length.
std::string SavedLines(const TStringList& document, const std::function<void(TStringList::LineOut& out)>& write);
// SaveBytesTo without a file: the bytes it would write, written beside
// whatever the document's length.
std::string SavedByteLines(const TStringList& document, const std::function<void(TStringList::ByteOut& out)>& write);
