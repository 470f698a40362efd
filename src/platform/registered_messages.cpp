// Registered window messages, kept in the user's registry store under a lock shared by all processes.
#include "platform/registered_messages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>

#include "platform/registry.h"
#include "platform/runtime_dir.h"

namespace kestrom {

namespace {

constexpr const char* kMessagesKey = "\\Software\\Kestrom\\Window Messages";

// Holds the per-user lock that makes "look up, else take the next number" one step across processes.
class TableLock {
 public:
  TableLock() {
    const std::string path = platform::KestromRuntimeFolder("mutex") + "registered-messages.table-lock";
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX) != 0) {
      ::close(descriptor_);
      descriptor_ = -1;
    }
  }
  ~TableLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  bool Held() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

}  // namespace

std::uint32_t RegisterWindowMessage(const std::string& name) {
  if (name.empty()) return 0;
  static std::mutex process_mutex;  // flock locks belong to open files: threads of one process queue here
  std::lock_guard process_lock(process_mutex);
  try {
    TableLock table_lock;
    if (!table_lock.Held()) return 0;
    XOwned<TXRegistry> registry(XCreate<TXRegistry>(KEY_ALL_ACCESS));
    registry->SetRootKey(HKEY_CURRENT_USER);
    if (!registry->OpenKey(kMessagesKey, true)) return 0;
    if (registry->ValueExists(name)) {
      const std::int32_t known = registry->ReadIntegerDef(name, 0);
      if (known >= static_cast<std::int32_t>(kFirstRegisteredMessage) &&
          known <= static_cast<std::int32_t>(kLastRegisteredMessage)) {
        return static_cast<std::uint32_t>(known);
      }
    }
    std::uint32_t next = kFirstRegisteredMessage;
    for (const std::string& other : registry->GetValueNames()) {
      const std::int32_t number = registry->ReadIntegerDef(other, 0);
      if (number >= static_cast<std::int32_t>(next) && number <= static_cast<std::int32_t>(kLastRegisteredMessage)) {
        next = static_cast<std::uint32_t>(number) + 1;
      }
    }
    if (next > kLastRegisteredMessage) return 0;
    registry->WriteInteger(name, static_cast<std::int32_t>(next));
    return next;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kestrom
