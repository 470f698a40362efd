// Futures and promises: completion, callback registration, chaining and the Async worker threads.
#include "core/future.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "core/window_system.h"

namespace kestrom {

namespace {

// The message of the exception being handled, for rejecting a promise with it.
std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Calls every callback of `callbacks` with `argument`. An exception from one callback does not stop the
// others; the first one is raised again after all have run.
template <class Callback, class Argument>
void CallAll(std::vector<Callback>& callbacks, const Argument& argument, std::exception_ptr& first_error) {
  for (Callback& callback : callbacks) {
    try {
      callback(argument);
    } catch (...) {
      if (!first_error) first_error = std::current_exception();
    }
  }
}

// Settles `next` with the outcome of `step`, the future that a Then continuation answered.
void Forward(const XRef<INxFuture>& step, const XRef<INxPromise>& next) {
  if (!step) {
    next->Reject("the continuation answered no future");
    return;
  }
  step->OnSuccess([next](const std::any& value) { next->Resolve(value); })->OnFailure([next](const std::string& error) {
    next->Reject(error);
  });
}

// Runs an Async body on its worker thread. A raised exception rejects the promise; one that cannot (the
// promise was settled already, so it came from a callback of the completion) is reported on standard error,
// because nothing may escape a thread body.
void RunAsyncBody(const XRef<INxPromise>& promise, const TNxAsyncProcedure& body) {
  std::string message;
  try {
    body(promise);
    return;
  } catch (...) {
    message = CurrentExceptionMessage();
  }
  if (!promise->IsCompleted()) {
    try {
      promise->Reject(message);
      return;
    } catch (...) {
      message = CurrentExceptionMessage();
    }
  }
  std::fprintf(stderr, "kestrom: Async worker: exception raised by a future callback: %s\n", message.c_str());
}

}  // namespace

TNxFutureResult TNxFutureResult::Success(std::any value) {
  TNxFutureResult result;
  result.Value = std::move(value);
  return result;
}

TNxFutureResult TNxFutureResult::Failure(std::string error) {
  TNxFutureResult result;
  result.Error = std::move(error);
  return result;
}

const std::any& TNxFutureResult::GetValue() const {
  if (!Value.has_value()) throw EInvalidOperation(kNullableHasNoValue);
  return *Value;
}

const std::string& TNxFutureResult::GetError() const {
  if (!Error.has_value()) throw EInvalidOperation(kNullableHasNoValue);
  return *Error;
}

TNxFuture::TNxFuture() : TXManagedObject(XCountingMode::kInterlocked) {}

void TNxFuture::SetResult(const TNxFutureResult& result) {
  if (result.IsPending()) throw EInvalidOperation("a future cannot be completed with a pending result");

  std::vector<TNxSuccessCallback> success_callbacks;
  std::vector<TNxFailureCallback> failure_callbacks;
  std::vector<TNxCompletedCallback> completed_callbacks;
  std::optional<std::thread::id> sync_thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!result_.IsPending()) return;  // completed already: the first result stands
    result_ = result;
    // From here on registrations see the result and call at once, so these lists are final.
    success_callbacks.swap(success_callbacks_);
    failure_callbacks.swap(failure_callbacks_);
    completed_callbacks.swap(completed_callbacks_);
    sync_thread = sync_thread_;
  }

  // Only locals from here on: a callback may drop the last reference to this future.
  auto run_callbacks = [&] {
    std::exception_ptr first_error;
    if (result.Succeeded()) {
      CallAll(success_callbacks, *result.Value, first_error);
    } else {
      CallAll(failure_callbacks, *result.Error, first_error);
    }
    CallAll(completed_callbacks, result, first_error);
    if (first_error) std::rethrow_exception(first_error);
  };
  if (sync_thread.has_value()) {
    XWindowSystem& window_system = WindowSystem();
    const std::thread::id thread = *sync_thread == std::thread::id() ? window_system.MainThreadId() : *sync_thread;
    window_system.Synchronize(thread, run_callbacks);
  } else {
    run_callbacks();
  }
}

XRef<INxFuture> TNxFuture::SyncTo(std::thread::id thread) {
  std::lock_guard<std::mutex> lock(mutex_);
  sync_thread_ = thread;
  return this;
}

XRef<INxFuture> TNxFuture::SyncToMain() { return SyncTo(std::thread::id()); }

XRef<INxFuture> TNxFuture::OnComplete(TNxCompletedCallback callback) {
  if (!callback) return this;
  std::unique_lock<std::mutex> lock(mutex_);
  if (result_.IsPending()) {
    completed_callbacks_.push_back(std::move(callback));
    return this;
  }
  lock.unlock();
  XRef<INxFuture> self(this);  // the callback may drop the caller's reference
  callback(result_);           // result_ no longer changes once stored
  return self;
}

XRef<INxFuture> TNxFuture::OnSuccess(TNxSuccessCallback callback) {
  if (!callback) return this;
  std::unique_lock<std::mutex> lock(mutex_);
  if (result_.IsPending()) {
    success_callbacks_.push_back(std::move(callback));
    return this;
  }
  lock.unlock();
  XRef<INxFuture> self(this);
  if (result_.Succeeded()) callback(*result_.Value);
  return self;
}

XRef<INxFuture> TNxFuture::OnFailure(TNxFailureCallback callback) {
  if (!callback) return this;
  std::unique_lock<std::mutex> lock(mutex_);
  if (result_.IsPending()) {
    failure_callbacks_.push_back(std::move(callback));
    return this;
  }
  lock.unlock();
  XRef<INxFuture> self(this);
  if (result_.Failed()) callback(*result_.Error);
  return self;
}

XRef<INxFuture> TNxFuture::Then(TNxThenFunction function) {
  XRef<INxPromise> next = XNewPromise();
  OnSuccess([next, function = std::move(function)](const std::any& value) {
    XRef<INxFuture> step;
    try {
      step = function(value);
    } catch (...) {
      next->Reject(CurrentExceptionMessage());
      return;
    }
    Forward(step, next);
  });
  OnFailure([next](const std::string& error) { next->Reject(error); });
  return next;
}

XRef<INxFuture> TNxFuture::Then(TNxThenProcedure procedure) {
  return Then(TNxThenFunction([procedure = std::move(procedure)](const std::any&) { return procedure(); }));
}

TNxFutureResult TNxFuture::Result() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

bool TNxFuture::IsCompleted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !result_.IsPending();
}

void TNxPromise::Resolve(std::any value) { SetResult(TNxFutureResult::Success(std::move(value))); }

void TNxPromise::Reject(std::string error) { SetResult(TNxFutureResult::Failure(std::move(error))); }

XRef<INxPromise> XNewPromise() { return XRef<INxPromise>(XCreate<TNxPromise>()); }

XRef<INxFuture> XResolvedFuture(std::any value) {
  XRef<INxPromise> promise = XNewPromise();
  promise->Resolve(std::move(value));
  return promise;
}

XRef<INxFuture> XRejectedFuture(std::string error) {
  XRef<INxPromise> promise = XNewPromise();
  promise->Reject(std::move(error));
  return promise;
}

XRef<INxFuture> Async(TNxAsyncProcedure body) {
  XRef<INxPromise> promise = XNewPromise();
  WindowSystem().StartThread([promise, body = std::move(body)] { RunAsyncBody(promise, body); });
  return promise;
}

XRef<INxFuture> Async(TNxAsyncFunction body) {
  return Async(TNxAsyncProcedure([body = std::move(body)](const XRef<INxPromise>& promise) {
    XRef<INxFuture> outcome;
    try {
      outcome = body();
    } catch (...) {
      promise->Reject(CurrentExceptionMessage());
      return;
    }
    Forward(outcome, promise);
  }));
}

}  // namespace kestrom
