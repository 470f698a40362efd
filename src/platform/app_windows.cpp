// Published windows: one Unix socket per window, a listener thread per process, and the client side.
#include "platform/app_windows.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/error.h"
#include "platform/app_windows_internal.h"
#include "platform/descriptor.h"
#include "platform/registered_messages.h"
#include "platform/runtime_dir.h"

namespace kestrom {

namespace {

using Clock = std::chrono::steady_clock;
using internal::Request;
using internal::RequestKind;

// The code that every failure of Publish stores in the calling thread's error data, together with
// errno (or 0) and a message.
constexpr std::int32_t kErrorPublish = 1;
// FindWindows compares only this many leading code points of class names and titles, on both the
// filter side and the window side.
constexpr std::size_t kMaxCompareCharacters = 301;
// The limit for establishing a connection. FindWindows also uses it as the whole budget of each
// describe exchange, and it is part of the fixed budget of a post.
constexpr auto kConnectTimeout = std::chrono::milliseconds(1000);
// Answer gives a client this long to deliver its fixed-size request, then a fresh period of the
// same length to take the reply.
constexpr auto kRequestReadTimeout = std::chrono::milliseconds(2000);
// The pause after each send when messages go to several windows in a row.
constexpr auto kPauseAfterSend = std::chrono::milliseconds(100);
// Budget of each terminate request sent by CloseApplicationWindows.
constexpr auto kCloseRequestTimeout = std::chrono::milliseconds(5000);

// Clamps to 0..60000 so the value fits poll's int timeout. A deadline 90 s away gives 60000, and
// WaitFor loops to wait the rest; a past deadline gives 0, so poll only checks readiness.
int RemainingMilliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Waits until `descriptor` is ready for `events`; false on time-out or error.
bool WaitFor(int descriptor, short events, Clock::time_point deadline) {
  // A poll time-out can come before the deadline when the wait was clamped to a minute, so the
  // clock decides. EINTR restarts the wait; other poll errors give false.
  for (;;) {
    pollfd entry{descriptor, events, 0};
    const int ready = ::poll(&entry, 1, RemainingMilliseconds(deadline));
    // Hang-up and error count as ready so the following send or recv reports the failure at once
    // instead of waiting out the deadline.
    if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    if (ready == 0) {
      if (Clock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

// Sends every byte before `deadline`, advancing past partial writes. MSG_NOSIGNAL turns a closed
// peer into an EPIPE failure instead of a SIGPIPE.
bool WriteAll(int descriptor, const unsigned char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    if (!WaitFor(descriptor, POLLOUT, deadline)) return false;
    const ssize_t written = ::send(descriptor, data, size, MSG_NOSIGNAL);
    if (written < 0) {
      // EAGAIN on the non-blocking socket goes back to waiting for writability.
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Fills exactly `size` bytes. Gives false on time-out, error, or the peer closing before all bytes
// arrived.
bool ReadExact(int descriptor, unsigned char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    if (!WaitFor(descriptor, POLLIN, deadline)) return false;
    const ssize_t got = ::recv(descriptor, data, size, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (got == 0) return false;  // the peer closed early
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// sun_path must hold the path and its terminating NUL, so a path whose size equals the buffer size
// is already refused. The memcpy copies that NUL too.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Callers append socket names straight onto this string and catch the exceptions it raises.
std::string WindowsFolder() { return platform::KestromRuntimeFolder("windows"); }

// Process 4242 publishing window 17 gives "4242.17.sock". ListSockets parses this form back, and
// SetApplicationWindow stores it without the folder.
std::string SocketName(XWindowHandle window) {
  return std::to_string(::getpid()) + "." + std::to_string(window) + ".sock";
}

// The first `count` characters (code points) of UTF-8 `text`.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  // A byte that is not a continuation byte (10xxxxxx) starts a code point. For "héllo" and count
  // 2: h and 0xC3 are starts, 0xA9 is skipped, and l at index 3 finds 2 characters counted, giving
  // "hé". Count 0 gives "", and shorter text comes back whole.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == count) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

// ---- The server side: this process's published windows and the thread that answers them. ----

struct Published {
  std::string class_name;
  std::string title;
  std::string path;
  // The listening socket for this window's path.
  int listener = -1;
};

// The process-wide registry of published windows and the single listener thread serving all their
// sockets.
class Publisher {
 public:
  static Publisher& Instance() {
    static Publisher* const publisher = new Publisher;  // never destroyed: threads may outlive main()
    return *publisher;
  }

  bool Publish(XWindowHandle window, const std::string& class_name, const std::string& title);
  void Unpublish(XWindowHandle window);
  // Stores the bare socket name, because FindWindows compares it against directory entry names.
  // Window 0 clears it.
  void SetApplicationWindow(XWindowHandle window) {
    std::lock_guard lock(mutex_);
    application_window_ = window == 0 ? std::string() : SocketName(window);
  }
  std::string ApplicationWindowName() {
    std::lock_guard lock(mutex_);
    return application_window_;
  }

 private:
  // Generation and eventfd are passed by value so the thread keeps using them after StopIfIdle has
  // reset `wake_`.
  void Listen(std::uint64_t generation, int wake);
  void Wake();
  void StopIfIdle(std::unique_lock<std::mutex>& lock);
  // Takes copies of the strings so it can run on its own thread without the mutex.
  static void Answer(int connection, XWindowHandle window, std::string class_name, std::string title);

  std::mutex mutex_;  // guards everything below
  std::map<XWindowHandle, Published> windows_;
  std::string application_window_;
  // Started by the first Publish while `wake_` is -1, joined by StopIfIdle.
  std::thread listener_thread_;
  int wake_ = -1;                 // eventfd that makes the listener re-read `windows_`
  std::uint64_t generation_ = 0;  // a listener runs while this is the generation it was started with
};

// The socket is created, bound and listening before the mutex is taken. Only the registry update
// and the listener start or wake-up happen under the lock.
bool Publisher::Publish(XWindowHandle window, const std::string& class_name, const std::string& title) {
  std::string path;
  // WindowsFolder may raise: the error goes to the thread's error data and Publish answers false.
  try {
    path = WindowsFolder() + SocketName(window);
  } catch (const std::exception& error) {
    ThreadErrorData().SetError(kErrorPublish, 0, false, error.what());
    return false;
  }
  sockaddr_un address{};
  if (!FillAddress(path, address)) {
    ThreadErrorData().SetError(kErrorPublish, 0, false, "socket path too long: " + path);
    return false;
  }
  // Non-blocking, so accept4 in Listen cannot hang under the mutex when a pending connection
  // vanished after poll reported it.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) {
    ThreadErrorData().SetError(kErrorPublish, errno, false, std::string("socket: ") + std::strerror(errno));
    return false;
  }
  ::unlink(path.c_str());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
    const int error = errno;
    ::close(listener);
    ThreadErrorData().SetError(kErrorPublish, error, false, "cannot listen on " + path + ": " + std::strerror(error));
    return false;
  }

  std::unique_lock lock(mutex_);
  // Republishing a window replaces its entry and closes the old listener. The old socket file was
  // already unlinked and rebound above.
  auto existing = windows_.find(window);
  if (existing != windows_.end()) {
    ::close(existing->second.listener);
    windows_.erase(existing);
  }
  windows_[window] = Published{class_name, title, path, listener};
  // With no listener running, one is started with the current generation. Otherwise the running
  // one is woken to add the new descriptor to its poll set.
  if (wake_ < 0) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    listener_thread_ = std::thread([this, generation = generation_, wake = wake_] { Listen(generation, wake); });
  } else {
    Wake();
  }
  return true;
}

// Deletes the socket file so clients stop finding it, then closes the listener. The last window
// stops the listener thread.
void Publisher::Unpublish(XWindowHandle window) {
  std::unique_lock lock(mutex_);
  auto found = windows_.find(window);
  if (found == windows_.end()) return;
  ::unlink(found->second.path.c_str());
  ::close(found->second.listener);
  windows_.erase(found);
  if (windows_.empty()) {
    StopIfIdle(lock);
  } else {
    Wake();
  }
}

// The listener reads the whole counter at once, so several wakes before it runs cause one rebuild
// of its poll set; the write's result is ignored.
void Publisher::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

// The new generation makes the listener return on its next check, and the wake gets it out of
// poll. The mutex must be released before join because the listener needs it to see the
// generation. The eventfd is closed only after join since the listener still polls it. `wake_` =
// -1 lets a later Publish start a fresh thread, and the lock is retaken for the caller.
void Publisher::StopIfIdle(std::unique_lock<std::mutex>& lock) {
  ++generation_;
  Wake();
  std::thread thread = std::move(listener_thread_);
  const int wake = wake_;
  wake_ = -1;
  lock.unlock();
  if (thread.joinable()) thread.join();
  ::close(wake);
  lock.lock();
}

// Each round rebuilds the poll set under the lock. Entry 0 is the eventfd and entry i (i ≥ 1)
// belongs to owners[i - 1].
void Publisher::Listen(std::uint64_t generation, int wake) {
  for (;;) {
    std::vector<pollfd> entries;
    std::vector<XWindowHandle> owners;
    {
      std::lock_guard lock(mutex_);
      if (generation_ != generation) return;
      entries.push_back(pollfd{wake, POLLIN, 0});
      for (const auto& [window, published] : windows_) {
        entries.push_back(pollfd{published.listener, POLLIN, 0});
        owners.push_back(window);
      }
    }
    // Waits without time-out: only a connection or a wake-up ends it. A failed poll just rebuilds
    // and retries.
    if (::poll(entries.data(), entries.size(), -1) < 0) continue;
    // Draining the eventfd keeps it from staying readable and spinning the loop.
    if (entries[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(entries[0].fd, &count, sizeof count);
    }
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if ((entries[i].revents & POLLIN) == 0) continue;
      const XWindowHandle window = owners[i - 1];
      std::string class_name;
      std::string title;
      int connection = -1;
      {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(window);
        // The window may have been withdrawn (and its descriptor closed) since the poll set was built.
        if (found == windows_.end() || found->second.listener != entries[i].fd) continue;
        // Comparing the descriptor as well catches a descriptor number reused by a republished
        // window. Accepting under the lock keeps Unpublish from closing the descriptor mid-accept.
        connection = ::accept4(entries[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        // Copied under the lock because Answer runs without it.
        class_name = found->second.class_name;
        title = found->second.title;
      }
      if (connection < 0) continue;
      // Only peers running with this process's effective user id are served; others are closed
      // unanswered.
      ucred peer{};
      socklen_t length = sizeof peer;
      if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(connection);
        continue;
      }
      // A send waits for the window's thread, which may be busy: answer every connection on its own thread so
      // that one slow window never holds up the others.
      try {
        // If no thread can be started, the connection is closed and the client sees the end of
        // stream instead of a reply.
        WindowSystem().StartThread(
            [connection, window, class_name, title] { Answer(connection, window, class_name, title); });
      } catch (const std::exception&) {
        ::close(connection);
      }
    }
  }
}

void Publisher::Answer(int connection, XWindowHandle window, std::string class_name, std::string title) {
  XScopedDescriptor closer(connection);
  // A short, late or undecodable request ends the call without any reply.
  const auto deadline = Clock::now() + kRequestReadTimeout;
  unsigned char raw[internal::kRequestSize];
  if (!ReadExact(connection, raw, sizeof raw, deadline)) return;
  const std::optional<Request> request = internal::DecodeRequest(raw);
  if (!request) return;

  // Header layout: magic at 0, status at 4, a 64-bit value at 8 (the process id, or the send
  // result). It stays zero unless set.
  std::vector<unsigned char> reply(internal::kReplyHeaderSize, 0);
  std::memcpy(reply.data(), internal::kReplyMagic, 4);
  std::uint32_t status = 0;
  std::intptr_t result = 0;
  switch (request->kind) {
    case RequestKind::kDescribe: {
      // With at most 4 bytes per code point in well-formed UTF-8, kMaxTextBytes / 4 code points
      // keep each byte length within kMaxTextBytes, the bound Exchange checks.
      class_name = FirstCharacters(class_name, internal::kMaxTextBytes / 4);
      title = FirstCharacters(title, internal::kMaxTextBytes / 4);
      status = 1;
      // Header, process id at 8, class and title byte lengths at 16 and 18, then the class bytes
      // followed by the title bytes.
      reply.resize(internal::kDescribeHeaderSize + class_name.size() + title.size());
      PutLE64(reply.data() + 8, static_cast<std::uint64_t>(::getpid()));
      PutLE16(reply.data() + 16, static_cast<std::uint16_t>(class_name.size()));
      PutLE16(reply.data() + 18, static_cast<std::uint16_t>(title.size()));
      std::memcpy(reply.data() + internal::kDescribeHeaderSize, class_name.data(), class_name.size());
      std::memcpy(reply.data() + internal::kDescribeHeaderSize + class_name.size(), title.data(), title.size());
      break;
    }
    case RequestKind::kSend:
      // Waits for the window's thread to handle the message; its result goes back at offset 8.
      try {
        status = WindowSystem().SendMessage(window, request->msg, static_cast<std::uintptr_t>(request->wparam),
                                            static_cast<std::intptr_t>(request->lparam), result)
                     ? 1
                     : 0;
      } catch (const std::exception&) {
        status = 0;  // the procedure failed: the sender learns only that nothing was delivered
      }
      PutLE64(reply.data() + 8, static_cast<std::uint64_t>(result));
      break;
    case RequestKind::kPost:
      // Only queues the message, so the value at offset 8 stays 0.
      status = WindowSystem().PostMessage(window, request->msg, static_cast<std::uintptr_t>(request->wparam),
                                          static_cast<std::intptr_t>(request->lparam))
                   ? 1
                   : 0;
      break;
  }
  // Written after the switch because each case decides it.
  PutLE32(reply.data() + 4, status);
  // A failed write is ignored: the client then fails its read instead.
  WriteAll(connection, reply.data(), reply.size(), Clock::now() + kRequestReadTimeout);
}

// ---- The client side. ----

// Connects to the socket at `path`. A socket nobody listens on any more is a leftover of a dead process: it
// is removed.
int Connect(const std::string& path, Clock::time_point deadline) {
  // On the non-blocking socket, connect may report EINPROGRESS or EAGAIN. Success is then
  // writability plus a zero SO_ERROR before the deadline. ECONNREFUSED means a file with no
  // listener behind it.
  sockaddr_un address{};
  if (!FillAddress(path, address)) return -1;
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) return -1;
  if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return descriptor;
  const int error = errno;
  if (error == EINPROGRESS || error == EAGAIN) {
    int pending = 0;
    socklen_t length = sizeof pending;
    if (WaitFor(descriptor, POLLOUT, deadline) &&
        ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending == 0) {
      return descriptor;
    }
  } else if (error == ECONNREFUSED) {
    ::unlink(path.c_str());
  }
  ::close(descriptor);
  return -1;
}

// One request and its reply header; `extra` receives the rest of a describe reply.
bool Exchange(const std::string& path, const Request& request, std::chrono::milliseconds timeout,
              unsigned char (&header)[internal::kReplyHeaderSize], std::string* extra) {
  // Only connecting is capped at kConnectTimeout; writing and reading use the whole `timeout`.
  const auto deadline = Clock::now() + timeout;
  XScopedDescriptor connection(Connect(path, std::min(deadline, Clock::now() + kConnectTimeout)));
  if (connection.Get() < 0) return false;
  unsigned char raw[internal::kRequestSize];
  internal::EncodeRequest(request, raw);
  if (!WriteAll(connection.Get(), raw, sizeof raw, deadline)) return false;
  if (!ReadExact(connection.Get(), header, sizeof header, deadline)) return false;
  // A reply without the magic counts as failure.
  if (std::memcmp(header, internal::kReplyMagic, 4) != 0) return false;
  // Lengths are checked before allocating. `extra` holds the 4 length bytes followed by class and
  // title, which FindWindows splits using the first length.
  if (extra != nullptr) {
    unsigned char lengths[4];
    if (!ReadExact(connection.Get(), lengths, sizeof lengths, deadline)) return false;
    const std::size_t class_length = GetLE16(lengths);
    const std::size_t title_length = GetLE16(lengths + 2);
    if (class_length > internal::kMaxTextBytes || title_length > internal::kMaxTextBytes) return false;
    extra->assign(class_length + title_length + 4, '\0');
    std::memcpy(extra->data(), lengths, 4);
    if (!ReadExact(connection.Get(), reinterpret_cast<unsigned char*>(extra->data()) + 4, class_length + title_length,
                   deadline)) {
      return false;
    }
  }
  // Success requires status 1. For a send, a window that did not take the message also gives
  // false.
  return GetLE32(header + 4) == 1;
}

struct SocketEntry {
  std::int64_t process = 0;
  std::uint64_t window = 0;
  std::string name;
};

// The socket files of the windows folder in (process, window) order.
std::vector<SocketEntry> ListSockets(const std::string& folder) {
  std::vector<SocketEntry> entries;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return entries;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    SocketEntry parsed;
    char tail[8] = {};
    unsigned long long process = 0;
    unsigned long long window = 0;
    if (std::sscanf(name.c_str(), "%llu.%llu.%7s", &process, &window, tail) == 3 && std::strcmp(tail, "sock") == 0) {
      parsed.process = static_cast<std::int64_t>(process);
      parsed.window = window;
      parsed.name = name;
      entries.push_back(parsed);
    }
  }
  ::closedir(directory);
  std::sort(entries.begin(), entries.end(), [](const SocketEntry& a, const SocketEntry& b) {
    return a.process != b.process ? a.process < b.process : a.window < b.window;
  });
  return entries;
}

// Splits on '\n' and drops a trailing '\r', so "Editor\r\n\r\nViewer" gives "Editor", "",
// "Viewer". A final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// False with the reason in the thread's error data when the socket cannot be set up.
bool PublishWindow(XWindowHandle window, const std::string& class_name, const std::string& title) {
  return Publisher::Instance().Publish(window, class_name, title);
}

void UnpublishWindow(XWindowHandle window) { Publisher::Instance().Unpublish(window); }

void SetApplicationWindow(XWindowHandle window) { Publisher::Instance().SetApplicationWindow(window); }

// Asks every listed socket to describe itself and keeps the answers that match. An empty filter
// matches anything. A 400-character title matches a filter equal to its first 301 characters.
std::vector<XTopLevelWindow> FindWindows(const std::string& class_name, const std::string& title) {
  std::vector<XTopLevelWindow> found;
  std::string folder;
  try {
    folder = WindowsFolder();
  } catch (const std::exception&) {
    return found;
  }
  // This process's application window is skipped by comparing socket names.
  const std::string own_application = Publisher::Instance().ApplicationWindowName();
  const std::string wanted_class = FirstCharacters(class_name, kMaxCompareCharacters);
  const std::string wanted_title = FirstCharacters(title, kMaxCompareCharacters);
  for (const SocketEntry& entry : ListSockets(folder)) {
    if (entry.name == own_application) continue;
    unsigned char header[internal::kReplyHeaderSize];
    std::string extra;
    const std::string path = folder + entry.name;
    // Sockets that do not answer within kConnectTimeout are skipped; Connect removes those nobody
    // listens on.
    if (!Exchange(path, Request{RequestKind::kDescribe, 0, 0, 0}, kConnectTimeout, header, &extra)) continue;
    const std::size_t class_length = GetLE16(reinterpret_cast<const unsigned char*>(extra.data()));
    XTopLevelWindow window;
    window.Address = path;
    // The process id comes from the reply, not from the file name.
    window.ProcessId = static_cast<std::int64_t>(GetLE64(header + 8));
    window.ClassName = extra.substr(4, class_length);
    window.Title = extra.substr(4 + class_length);
    if (!wanted_class.empty() && FirstCharacters(window.ClassName, kMaxCompareCharacters) != wanted_class) continue;
    if (!wanted_title.empty() && FirstCharacters(window.Title, kMaxCompareCharacters) != wanted_title) continue;
    found.push_back(std::move(window));
  }
  return found;
}

// `result` is set only when the exchange returns true.
bool SendWindowMessage(const XTopLevelWindow& window, std::uint32_t msg, std::uintptr_t wparam, std::intptr_t lparam,
                       std::chrono::milliseconds timeout, std::intptr_t& result) {
  unsigned char header[internal::kReplyHeaderSize];
  if (!Exchange(window.Address, Request{RequestKind::kSend, msg, wparam, static_cast<std::int64_t>(lparam)}, timeout,
                header, nullptr)) {
    return false;
  }
  result = static_cast<std::intptr_t>(GetLE64(header + 8));
  return true;
}

bool PostWindowMessage(const XTopLevelWindow& window, std::uint32_t msg, std::uintptr_t wparam, std::intptr_t lparam) {
  unsigned char header[internal::kReplyHeaderSize];
  // The budget is fixed at connect time plus request time, since a post only queues.
  return Exchange(window.Address, Request{RequestKind::kPost, msg, wparam, static_cast<std::int64_t>(lparam)},
                  kConnectTimeout + kRequestReadTimeout, header, nullptr);
}

// Sends one window after another with a pause after each. Placing `&& all_delivered` last keeps
// one failure from skipping the remaining windows. True only if at least one window matched and
// every send succeeded.
bool SendMessageTimeoutToWindows(const std::string& class_name, const std::string& title, std::uint32_t msg,
                                 std::uintptr_t wparam, std::intptr_t lparam, std::chrono::milliseconds timeout) {
  const std::vector<XTopLevelWindow> windows = FindWindows(class_name, title);
  bool all_delivered = true;
  for (const XTopLevelWindow& window : windows) {
    std::intptr_t result = 0;
    all_delivered = SendWindowMessage(window, msg, wparam, lparam, timeout, result) && all_delivered;
    std::this_thread::sleep_for(kPauseAfterSend);
  }
  return !windows.empty() && all_delivered;
}

bool SendMessageToWindows(const std::string& class_name, const std::string& title, std::uint32_t msg,
                          std::uintptr_t wparam, std::intptr_t lparam) {
  // Same as the timed variant, with kSendMessageLimit as each send's budget.
  return SendMessageTimeoutToWindows(class_name, title, msg, wparam, lparam, kSendMessageLimit);
}

// Same rule as sending: at least one match and every post queued. There is no pause between posts.
bool PostMessageToWindows(const std::string& class_name, const std::string& title, std::uint32_t msg,
                          std::uintptr_t wparam, std::intptr_t lparam) {
  const std::vector<XTopLevelWindow> windows = FindWindows(class_name, title);
  bool all_queued = true;
  for (const XTopLevelWindow& window : windows) {
    all_queued = PostWindowMessage(window, msg, wparam, lparam) && all_queued;
  }
  return !windows.empty() && all_queued;
}

// `titles` holds one title per line, and blank lines are skipped. Each matching window of class
// kUtilWindowClass receives the registered message with kRequestTerminate. Gives false when
// registration yields 0, and true once any send succeeded.
bool CloseApplicationWindows(const std::string& titles) {
  const std::uint32_t message = RegisterWindowMessage(kActivateApplicationMessage);
  if (message == 0) return false;
  bool any = false;
  for (const std::string& title : Lines(titles)) {
    if (title.empty()) continue;
    for (const XTopLevelWindow& window : FindWindows(kUtilWindowClass, title)) {
      std::intptr_t result = 0;
      if (SendWindowMessage(window, message, kRequestTerminate, 0, kCloseRequestTimeout, result)) any = true;
      std::this_thread::sleep_for(kPauseAfterSend);
    }
  }
  return any;
}

}  // namespace kestrom
