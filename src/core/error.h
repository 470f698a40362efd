// The per-thread error record (TXErrorData) and EXError, the exception raised for it.
#pragma once

#include <cstdint>
#include <string>

#include "core/exceptions.h"

namespace kestrom {

// An error code with a detail number and a text, carried out of operations that answer a Boolean. Code 0
// means no error. Loading, checking and persistence operations record their failures here and, when asked
// to, raise EXError.
struct TXErrorData {
  std::int32_t Code = 0;
  std::int32_t Detail = 0;
  std::string Text;
  // Bookkeeping of the error store: which codes were seen on this record and store flags. Not read by callers.
  std::uint64_t SeenCodes = 0;
  std::uint64_t StoreFlags = 0;

  // Stores code, detail and text; with `raise`, raises EXError with the code.
  void SetError(std::int32_t code, std::int32_t detail = 0, bool raise = false, std::string text = {});
  // Stores only while no error is recorded (Code is 0); raises as SetError when asked.
  void SetFirstError(std::int32_t code, std::int32_t detail = 0, bool raise = false, std::string text = {});
  // Raises EXError with the recorded code; a code of 0 is recorded and raised as 3.
  [[noreturn]] void RaiseError();
  // Forgets the error (code 0, detail 0, empty text); the bookkeeping stays.
  void Clear();
};

// The exception raised for an error record. Its message is the code in decimal, never the text; callers that
// want the text read it from the record.
class EXError : public Exception {
 public:
  explicit EXError(std::int32_t code) : Exception(std::to_string(code)), code_(code) {}
  std::int32_t Code() const { return code_; }

 private:
  std::int32_t code_;
};

// The calling thread's error record. Each thread has its own, created empty on first use.
TXErrorData& ThreadErrorData();

}  // namespace kestrom
