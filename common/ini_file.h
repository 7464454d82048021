// The settings object: TIniFile over one INI file, every read and write going
// straight to the file. It keeps only the path it was opened on: no copy of
// the contents, no pending changes.
#pragma once

#include <cstdint>
#include <utility>

#include "failures.h"
#include "text.h"

class TCustomIniFile {
 public:
  // Stores the path as given (not made absolute, not checked); touches no
  // file; cannot fail.
  explicit TCustomIniFile(Text fileName) : fileName_(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;

  const Text& FileName() const { return fileName_; }

  // ReadString(section, key, defaultValue)
  //
  // The key's value in the section, cut to 2047 code units.
  //
  //   file, section or key missing, file unreadable  ->  defaultValue
  //   key=                                           ->  ‹› (not the default)
  //
  // Never fails.
  virtual Text ReadString(const Text& section, const Text& key, const Text& defaultValue) = 0;

  // WriteString(section, key, value)
  //
  // Writes key=value into the section; the file holds it when this returns.
  // Raises EIniFileException "In <FileName> kann nicht geschrieben werden"
  // when the write cannot be done; the file then keeps what it held.
  virtual void WriteString(const Text& section, const Text& key, const Text& value) = 0;

  // ReadInteger(section, key, defaultValue)
  //
  // ReadString with an empty default, converted by ParseInt32 as it stands
  // (nothing trimmed); defaultValue when it does not convert.
  //
  //   ‹·12› -> 12   ‹$1F› -> 31   ‹0xFFFFFFFF› -> -1   ‹12·› ‹› ‹0x› -> default
  //
  // Never fails.
  virtual int32_t ReadInteger(const Text& section, const Text& key, int32_t defaultValue);

  // WriteInteger(section, key, value)
  //
  // IntToDecimal, then WriteString of this object. Raises EIniFileException.
  virtual void WriteInteger(const Text& section, const Text& key, int32_t value);

  // Asks the profile layer to flush what it holds for the file; the answer
  // is ignored.
  virtual void UpdateFile() = 0;

 private:
  Text fileName_;
};

class TIniFile : public TCustomIniFile {
 public:
  using TCustomIniFile::TCustomIniFile;
  // Release flushes through UpdateFile; never fails.
  ~TIniFile() override;

  Text ReadString(const Text& section, const Text& key, const Text& defaultValue) override;
  void WriteString(const Text& section, const Text& key, const Text& value) override;
  void UpdateFile() override;
};
