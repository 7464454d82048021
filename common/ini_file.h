// The settings object: TIniFile over one INI file, every read and write going
// straight to the file.
#pragma once

#include <cstdint>
#include <utility>

#include "failures.h"
#include "text.h"

class TCustomIniFile {
 public:
  explicit TCustomIniFile(Text fileName) : fileName_(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;

  const Text& FileName() const { return fileName_; }

  virtual Text ReadString(const Text& section, const Text& key, const Text& defaultValue) = 0;
  // Raises EIniFileException.
  virtual void WriteString(const Text& section, const Text& key, const Text& value) = 0;
  // ReadString with an empty default, converted with ParseInt32; the default
  // when it does not convert. Never fails.
  virtual int32_t ReadInteger(const Text& section, const Text& key, int32_t defaultValue);
  // IntToDecimal, then WriteString. Raises EIniFileException.
  virtual void WriteInteger(const Text& section, const Text& key, int32_t value);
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
