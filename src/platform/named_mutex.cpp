// Named mutexes as exclusive flock locks on files in the user's runtime folder.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "core/error.h"
#include "platform/runtime_dir.h"

namespace kestrom {

namespace {

constexpr std::int32_t kErrorSystem = 1;
constexpr std::int32_t kErrorHeldElsewhere = 2;

std::string LockPath(const std::string& name) {
  return platform::KestromRuntimeFolder("mutex") + platform::EscapeFileName(name) + ".lock";
}

// Whether another open file description holds the lock on `path`. A lock file that does not exist has no
// holder.
bool IsHeld(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) return false;
  bool held = false;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    held = errno == EWOULDBLOCK;
  } else {
    ::flock(descriptor, LOCK_UN);
  }
  ::close(descriptor);
  return held;
}

}  // namespace

std::unique_ptr<XNamedMutex> XNamedMutex::Create(const std::string& name) {
  std::string path;
  try {
    path = LockPath(name);
  } catch (const std::exception& error) {
    ThreadErrorData().SetError(kErrorSystem, 0, false, error.what());
    return nullptr;
  }
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    ThreadErrorData().SetError(kErrorSystem, errno, false, "cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(descriptor);
    if (error == EWOULDBLOCK) {
      ThreadErrorData().SetError(kErrorHeldElsewhere, 0, false, "the mutex \"" + name + "\" is held elsewhere");
    } else {
      ThreadErrorData().SetError(kErrorSystem, error, false, "cannot lock " + path + ": " + std::strerror(error));
    }
    return nullptr;
  }
  return std::unique_ptr<XNamedMutex>(new XNamedMutex(name, descriptor));
}

XNamedMutex::~XNamedMutex() {
  // The lock file stays: removing it would race with a process that just opened it to take the lock.
  ::close(descriptor_);
}

bool IsMutexPresent(const std::string& names) {
  std::istringstream lines(names);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    try {
      if (IsHeld(LockPath(line))) return true;
    } catch (const std::exception&) {
      // No runtime folder: nobody can hold a mutex in it.
    }
  }
  return false;
}

}  // namespace kestrom
