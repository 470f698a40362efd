// Error record operations and the per-thread store.
#include "core/error.h"

namespace kestrom {

namespace {

constexpr std::int32_t kUnspecifiedErrorCode = 3;

void NoteSeen(TXErrorData& data, std::int32_t code) {
  // Only codes 1 to 63 get a bit (code 5 sets 0x20); shifting by 64 or more would be undefined.
  if (code > 0 && code < 64) data.SeenCodes |= std::uint64_t{1} << code;
}

}  // namespace

void TXErrorData::SetError(std::int32_t code, std::int32_t detail, bool raise, std::string text) {
  Code = code;
  Detail = detail;
  Text = std::move(text);
  NoteSeen(*this, code);
  // The record is filled before the throw, so a handler can read the text.
  if (raise) throw EXError(code);
}

void TXErrorData::SetFirstError(std::int32_t code, std::int32_t detail, bool raise, std::string text) {
  // Raising uses the recorded code: with 7 recorded, SetFirstError(9, 0, true) throws EXError(7).
  if (Code == 0) {
    Code = code;
    Detail = detail;
    Text = std::move(text);
    NoteSeen(*this, code);
  }
  if (raise) throw EXError(Code);
}

void TXErrorData::RaiseError() {
  if (Code == 0) Code = kUnspecifiedErrorCode;
  throw EXError(Code);
}

// NoteSeen skips code 0, so SeenCodes and StoreFlags survive Clear.
void TXErrorData::Clear() { SetError(0, 0, false, {}); }

TXErrorData& ThreadErrorData() {
  thread_local TXErrorData data;
  return data;
}

}  // namespace kestrom
