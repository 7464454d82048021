// TStringList: the line document. An ordered list of lines indexed from 0,
// loaded from and saved to a text file in the encoding found by its
// byte-order mark.
//
// (The representation below the public interface belongs to this class
// alone and is free to be compact; see string_list.cpp.)
#pragma once

#include <cstdint>
#include <memory>

#include "failures.h"
#include "text.h"

class TStringList {
 public:
  TStringList();
  ~TStringList();
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  // Replaces all lines by the file's content and records its encoding.
  // Raises EFOpenError, EEncodingError.
  void LoadFromFile(const Text& fileName);
  // Writes every line followed by CR LF, in the recorded encoding (ANSI when
  // never loaded) with its byte-order mark. Raises EFCreateError, EWriteError.
  void SaveToFile(const Text& fileName) const;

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
  void Put(int32_t index, const Text& text);
  void Delete(int32_t index);
  // 0 <= index <= Count(); an index equal to Count() appends.
  void Insert(int32_t index, const Text& text);
  // Never fails.
  void Append(const Text& text);
  // Removes all lines; the recorded encoding stays.
  void Clear();

  // lumbrant's index failures use the short message form; korbel and vasto
  // the long one. Chosen once at start-up for the whole process.
  static void UseShortIndexMessage(bool shortForm);

 private:
  struct Store;
  std::unique_ptr<Store> store_;
};
