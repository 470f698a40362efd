// Helpers shared by the filer and its groups: the operation boundary of the error model and progress shares.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/exceptions.h"
#include "core/progress.h"

namespace kestrom::filer_internal {

// A step failed after an inner step recorded why: records `code` only when nothing is recorded, and raises
// EXError with the recorded code.
[[noreturn]] inline void Raise(std::int32_t code) {
  ThreadErrorData().SetFirstError(code, 0, true);
  throw EXError(ThreadErrorData().Code);  // not reached: SetFirstError raised
}

// A step found a fault itself: records `code` with `text` (replacing what was recorded) and raises EXError.
[[noreturn]] inline void Fail(std::int32_t code, std::string text) {
  ThreadErrorData().SetError(code, 0, true, std::move(text));
  throw EXError(code);  // not reached: SetError raised
}

// Ends an operation: true as it is; false records `code` unless a code is recorded already, and raises
// EXError with the recorded code when `raise` is set.
inline bool Conclude(bool ok, std::int32_t code, bool raise) {
  if (ok) return true;
  ThreadErrorData().SetFirstError(code, 0, raise);
  return false;
}

// Runs `body` (answering bool, possibly raising) as one operation of the error model. A framework exception
// becomes a false result: EXError keeps the code its raiser recorded, any other records `code` with the
// exception's message. A false result is then concluded as Conclude(false, code, raise) does. Exceptions that
// are not the framework's (resource exhaustion, broken invariants) pass through.
template <class Body>
bool RunOperation(std::int32_t code, bool raise, Body&& body) {
  bool ok = false;
  try {
    ok = std::forward<Body>(body)();
  } catch (const EXError& error) {
    // Recorded by its raiser; an exception raised without a record still reports its code.
    if (ThreadErrorData().Code == 0) ThreadErrorData().SetError(error.Code());
    ok = false;
  } catch (const Exception& error) {
    ThreadErrorData().SetFirstError(code, 0, false, error.Message());
    ok = false;
  }
  return Conclude(ok, code, raise);
}

// The child of `parent` covering `percent` of its range; null when there is no parent.
inline TXProgress* ChildProgress(TXProgress* parent, std::uint32_t percent) {
  return parent != nullptr ? &parent->StartChild(percent) : nullptr;
}

// The child of `parent` covering its next step; null when there is no parent.
inline TXProgress* StepProgress(TXProgress* parent) { return parent != nullptr ? &parent->StartStep() : nullptr; }

inline void FinishProgress(TXProgress* progress) {
  if (progress != nullptr) progress->Finish();
}

inline void SetProgressMax(TXProgress* progress, std::int64_t max) {
  if (progress != nullptr && max > 0 && max <= std::numeric_limits<std::uint32_t>::max()) {
    progress->SetMax(static_cast<std::uint32_t>(max));
  }
}

}  // namespace kestrom::filer_internal
