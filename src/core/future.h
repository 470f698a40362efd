// Futures and promises: values that become available later, their callbacks and chaining, and Async workers.
#pragma once

#include <any>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/exceptions.h"
#include "core/interface.h"
#include "core/managed_object.h"

namespace kestrom {

// The message raised when a result part that is absent is read.
inline constexpr const char* kNullableHasNoValue = "Invalid operation, Nullable type has no value";

// The outcome of a future: pending (neither part present), succeeded (`Value` present; the value itself may be
// an empty std::any) or failed (`Error` present, `Value` absent). A result with both parts counts as succeeded.
// Thread-safety: a plain value; copies may be read from any thread.
struct TNxFutureResult {
  std::optional<std::any> Value;
  std::optional<std::string> Error;

  static TNxFutureResult Success(std::any value);
  static TNxFutureResult Failure(std::string error);

  bool IsPending() const { return !Value.has_value() && !Error.has_value(); }
  bool Succeeded() const { return Value.has_value(); }
  bool Failed() const { return !Value.has_value() && Error.has_value(); }

  // The value. Raises EInvalidOperation "Invalid operation, Nullable type has no value" when it is absent.
  const std::any& GetValue() const;
  // The error text. Raises the same EInvalidOperation when it is absent.
  const std::string& GetError() const;

  // The value as a T. Raises EInvalidOperation: the Nullable message when the value is absent, or "future
  // value does not hold the requested type" when it holds something else (an empty std::any included).
  template <class T>
  T ValueAs() const {
    const std::any& value = GetValue();
    if (const T* typed = std::any_cast<T>(&value)) return *typed;
    throw EInvalidOperation("future value does not hold the requested type");
  }
};

class INxFuture;
class INxPromise;

// Called with the result when the future completes, whatever the outcome.
using TNxCompletedCallback = std::function<void(const TNxFutureResult& result)>;
// Called with the value when the future succeeds.
using TNxSuccessCallback = std::function<void(const std::any& value)>;
// Called with the error text when the future fails.
using TNxFailureCallback = std::function<void(const std::string& error)>;
// The continuation of Then: given the value of the succeeded future, answers the future of the next step.
using TNxThenFunction = std::function<XRef<INxFuture>(const std::any& value)>;
// The argument-less continuation of Then.
using TNxThenProcedure = std::function<XRef<INxFuture>()>;

// The reading side of a value that becomes available later. Typical use, on the main thread:
//   Async(body)->SyncToMain()->OnSuccess(on_value)->OnFailure(on_error)->OnComplete(on_done);
// Thread-safety: every operation may be called from any thread, concurrently with the completion.
class INxFuture : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{48BAB11B-8581-4878-A352-9ACEF02368FB}");

  // Completes the future with `result` (which must not be pending; EInvalidOperation otherwise) and runs the
  // callbacks registered so far: success or failure callbacks first, then completion callbacks, each list in
  // registration order. With a sync thread chosen, they run on that thread while the caller waits; otherwise
  // on the calling thread. A future completes at most once: a second SetResult is ignored (its result is
  // dropped and no callback runs). An exception raised by a callback does not stop the other callbacks; the
  // first one is raised again from SetResult once all have run.
  virtual void SetResult(const TNxFutureResult& result) = 0;
  // Makes callbacks of the completion run on `thread`, which must run a message loop; a default-constructed id
  // means the main thread. Answers this future.
  virtual XRef<INxFuture> SyncTo(std::thread::id thread) = 0;
  // SyncTo the main thread. Answers this future.
  virtual XRef<INxFuture> SyncToMain() = 0;
  // Registers `callback` for the completion. When the future has already completed, calls it at once on the
  // calling thread instead. A null callback is ignored. Answers this future.
  virtual XRef<INxFuture> OnComplete(TNxCompletedCallback callback) = 0;
  // Registers `callback` for success; called at once on the calling thread when the future has already
  // succeeded, never when it has failed. A null callback is ignored. Answers this future.
  virtual XRef<INxFuture> OnSuccess(TNxSuccessCallback callback) = 0;
  // Registers `callback` for failure; called at once on the calling thread when the future has already failed,
  // never when it has succeeded. A null callback is ignored. Answers this future.
  virtual XRef<INxFuture> OnFailure(TNxFailureCallback callback) = 0;
  // Answers a new future N. When this future succeeds, `function` is called with its value (on the thread
  // where this future's callbacks run) and the future G it answers decides N: G's value resolves N, G's error
  // rejects N. When this future fails, N is rejected with the same text and `function` is not called. When
  // `function` raises, N is rejected with the exception's message; when it answers no future, N is rejected.
  virtual XRef<INxFuture> Then(TNxThenFunction function) = 0;
  // As Then above, with a function that takes no argument.
  virtual XRef<INxFuture> Then(TNxThenProcedure procedure) = 0;

  // A copy of the result as it stands (pending until the future completes).
  virtual TNxFutureResult Result() const = 0;
  // True once a result has been stored.
  virtual bool IsCompleted() const = 0;

 protected:
  ~INxFuture() override = default;
};

// The writing side: a future that its producer settles.
// Thread-safety: as INxFuture.
class INxPromise : public virtual INxFuture {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{61D814CD-2F47-4A5A-8D14-D4FA6F85E6AE}");

  // SetResult with a succeeded result carrying `value`.
  virtual void Resolve(std::any value) = 0;
  // SetResult with a failed result carrying `error`.
  virtual void Reject(std::string error) = 0;

 protected:
  ~INxPromise() override = default;
};

// The future object. Counted with interlocked arithmetic, so references may move between threads; hand it out
// as XRef<INxFuture> (made by XNewPromise, XResolvedFuture or XRejectedFuture, or XCreate<TNxFuture>()).
// Thread-safety: any thread. The result, sync thread and callback lists are guarded by `mutex_`; callbacks are
// never called while it is held.
class TNxFuture : public TXManagedObject, public virtual INxFuture {
 public:
  KX_CLASS(TNxFuture, TXManagedObject)

  TNxFuture();

  void SetResult(const TNxFutureResult& result) override;
  XRef<INxFuture> SyncTo(std::thread::id thread) override;
  XRef<INxFuture> SyncToMain() override;
  XRef<INxFuture> OnComplete(TNxCompletedCallback callback) override;
  XRef<INxFuture> OnSuccess(TNxSuccessCallback callback) override;
  XRef<INxFuture> OnFailure(TNxFailureCallback callback) override;
  XRef<INxFuture> Then(TNxThenFunction function) override;
  XRef<INxFuture> Then(TNxThenProcedure procedure) override;
  TNxFutureResult Result() const override;
  bool IsCompleted() const override;

 private:
  mutable std::mutex mutex_;
  TNxFutureResult result_;                      // written once, under mutex_; immutable afterwards
  std::optional<std::thread::id> sync_thread_;  // SyncThread; id() stands for the main thread
  std::vector<TNxCompletedCallback> completed_callbacks_;
  std::vector<TNxSuccessCallback> success_callbacks_;
  std::vector<TNxFailureCallback> failure_callbacks_;
};

// The promise object: a future that is also settled through Resolve and Reject.
// Thread-safety: as TNxFuture.
class TNxPromise : public TNxFuture, public virtual INxPromise {
 public:
  KX_CLASS(TNxPromise, TNxFuture)

  TNxPromise() = default;

  void Resolve(std::any value) override;
  void Reject(std::string error) override;
};

// A new, pending promise.
XRef<INxPromise> XNewPromise();
// A future that has already succeeded with `value`.
XRef<INxFuture> XResolvedFuture(std::any value);
// A future that has already failed with `error`.
XRef<INxFuture> XRejectedFuture(std::string error);

// The body of the first Async form: settles the promise it is handed (Resolve or Reject), possibly later.
using TNxAsyncProcedure = std::function<void(const XRef<INxPromise>& promise)>;
// The body of the second Async form: answers a future whose outcome becomes the outcome of Async's future.
using TNxAsyncFunction = std::function<XRef<INxFuture>()>;

// Starts a new thread (WindowSystem().StartThread; one thread per call) that runs `body` with a new promise,
// and answers that promise's future at once. When the body raises, the promise is rejected with the
// exception's message. A body that returns without settling leaves the future pending until somebody does.
// An exception that cannot reject the promise (it came after the promise was settled, from a callback) is
// written to standard error; it never ends the process.
XRef<INxFuture> Async(TNxAsyncProcedure body);
// Starts a new thread that runs `body` and answers a future at once: the future that the body answers
// resolves it with its value or rejects it with its error text. A body that raises rejects it with the
// exception's message; a body that answers no future rejects it.
XRef<INxFuture> Async(TNxAsyncFunction body);

}  // namespace kestrom
