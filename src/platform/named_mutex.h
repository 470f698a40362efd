// Named mutexes that an application holds while it runs, visible to every process of the user.
#pragma once

#include <memory>
#include <string>

namespace kestrom {

// A held named mutex. It is held from creation until destruction, or until the process ends in any way
// (the lock is released by the system even on SIGKILL). Only one holder at a time: creating a mutex that
// another object or process holds fails.
// Thread-safety: an object belongs to one thread; different objects may be used on any threads.
class XNamedMutex {
 public:
  // Takes the mutex `name`; null when it is held already or cannot be created (the reason is recorded in the
  // thread's error record: code 2 held elsewhere, 1 system failure with the text).
  static std::unique_ptr<XNamedMutex> Create(const std::string& name);

  ~XNamedMutex();
  XNamedMutex(const XNamedMutex&) = delete;
  XNamedMutex& operator=(const XNamedMutex&) = delete;

  const std::string& Name() const { return name_; }

 private:
  XNamedMutex(std::string name, int descriptor) : name_(std::move(name)), descriptor_(descriptor) {}

  std::string name_;
  int descriptor_;
};

// True when any non-empty line of `names` (lines split at LF, a trailing CR dropped) names a mutex that is
// held by some process of this user.
bool IsMutexPresent(const std::string& names);

}  // namespace kestrom
