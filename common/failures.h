// The frame's failures: one class per kind, each with its German message.
//
// A failure carries its kind's name (as the failure report shows it), a
// message text and the code address at which it was made. The tools catch
// none of them; the frame's entry point turns every one into the failure
// report.
#pragma once

#include <cstdint>
#include <utility>

#include "text.h"

class Exception {
 public:
  explicit Exception(Text message);
  virtual ~Exception() = default;

  // The kind's name as the failure report shows it, for example "EFOpenError".
  virtual const char* ClassName() const { return "Exception"; }
  const Text& Message() const { return message_; }
  // Where the failure was made (the caller of the constructor).
  uintptr_t Address() const { return address_; }

 private:
  Text message_;
  uintptr_t address_;
};

#define FRAME_FAILURE_CLASS(Name, Base)                          \
  class Name : public Base {                                     \
   public:                                                       \
    using Base::Base;                                            \
    const char* ClassName() const override { return #Name; }     \
  }

// Line document (string_list.h).
FRAME_FAILURE_CLASS(EStreamError, Exception);
FRAME_FAILURE_CLASS(EFOpenError, EStreamError);
FRAME_FAILURE_CLASS(EFCreateError, EStreamError);
FRAME_FAILURE_CLASS(EWriteError, EStreamError);
FRAME_FAILURE_CLASS(EEncodingError, Exception);
FRAME_FAILURE_CLASS(EStringListError, Exception);
// Settings file (ini_file.h).
FRAME_FAILURE_CLASS(EIniFileException, Exception);
// Folders (file_names.h).
class EInOutError : public Exception {
 public:
  EInOutError(Text message, int32_t errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
  const char* ClassName() const override { return "EInOutError"; }
  int32_t ErrorCode;
};
// Memory exhausted; made once at start-up (tool_frame.h).
FRAME_FAILURE_CLASS(EOutOfMemory, Exception);

#undef FRAME_FAILURE_CLASS
