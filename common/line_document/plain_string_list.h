// PlainStringList: the line document as plainly as it can be written.
//
// The same public operations as TStringList (string_list.h), with the same
// lines, failures and saved bytes, as a vector of texts: a load decodes
// the file whole and cuts the text into lines, a save encodes every line,
// and each fast operation is the equation its comment in string_list.h
// states. Tests run the contract on both classes, and a fuzz target
// compares them step by step.
//
// It reads and writes through the same codecs as TStringList
// (encodings.h), but only through what defines a codec: its mark, its
// content check, decode and encode. Those are held to the codec table test
// and to the twins fuzz target's reference written from scratch; what the
// twins compare is everything TStringList does beyond them (bytes kept as
// they came, runs shared with the file, ASCII read as bytes, breaks found
// in the bytes, lines copied by reference), so sharing the codecs leaves
// the comparison its meaning.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "failures.h"
#include "line_document/encodings.h"
#include "platform.h"
#include "text.h"

class PlainStringList {
 public:
  PlainStringList() = default;
  PlainStringList(const PlainStringList&) = delete;
  PlainStringList& operator=(const PlainStringList&) = delete;

  void LoadFromFile(const Text& fileName);
  void SaveToFile(const Text& fileName) const;
  // edit(), then SaveToFile(fileName); Settle does nothing.
  void SaveToFileAfter(const Text& fileName, const std::function<void()>& edit);
  void Settle(int32_t) {}
  int32_t Count() const;
  Text Get(int32_t index) const;
  void GetInto(int32_t index, Text& out) const;
  std::string_view GetAscii(int32_t index, std::string& scratch) const;
  using AsciiBatch = std::function<void(int32_t index, const std::string_view* lines, int32_t count)>;
  void ScanAscii(int32_t from, int32_t to, const AsciiBatch& look) const;
  // The reader for other threads is the list itself: its reads change
  // nothing.
  const PlainStringList& MakeReader() const { return *this; }
  void AppendLineOf(const PlainStringList& source, int32_t index);
  void AppendLinesOf(const PlainStringList& source, int32_t from, int32_t to);
  void Put(int32_t index, const Text& text);
  void PutIndented(int32_t index, int32_t spaces);
  void PutDeleting(int32_t index, int32_t start, int32_t count);
  void Delete(int32_t index);
  void Insert(int32_t index, const Text& text);
  void Append(const Text& text);
  void Clear();
  void UseShortIndexMessage(bool shortForm);

 private:
  friend void LoadFromBytes(PlainStringList& document, std::string_view bytes);
  friend std::string SavedBytes(const PlainStringList& document);

  // Raises EStringListError unless 0 <= index <= highest.
  void CheckIndex(int32_t index, int32_t highest) const;

  std::vector<Text> lines_;
  line_document::Encoding encoding_ = line_document::Encoding::Ansi;  // found by the mark; what a save writes
  bool shortIndexMessage_ = false;
  uint32_t newFileBits_ = 0666;  // no wider than the files the lines came from
  Text loadedName_;               // a save back to it must find it as read
  platform::FileStamp loadedStamp_;
};

// Loading and saving without a file, for tests and fuzzing: what
// LoadFromFile does with the bytes it read (same lines, same failures, and a
// failure leaves the document as it was), and the bytes SaveToFile writes.
void LoadFromBytes(PlainStringList& document, std::string_view bytes);
std::string SavedBytes(const PlainStringList& document);
// SaveToFileAfter without a file: edit(), then SavedBytes.
std::string SavedBytesAfter(PlainStringList& document, const std::function<void()>& edit);
