// XEventLogFile: formatting an event as one line and appending it with a single write.
#include "platform/event_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kestrom {

namespace {

const char* KindLabel(XEventKind kind) {
  // Every label is five characters wide, so the topic starts in the same column; the return after
  // the switch covers values outside the enum.
  switch (kind) {
    case XEventKind::kInfo: return "info ";
    case XEventKind::kQuestion: return "ask  ";
    case XEventKind::kError: return "ERROR";
  }
  return "info ";
}

// `text` with line breaks as "\n" and other control characters as "\xNN"; a CR before a LF is dropped.
void AppendOneLine(std::string& line, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A CR directly before a LF is skipped, so CRLF becomes one "\n", while a lone CR becomes
    // "\x0D".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') {
      line += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      // Five bytes hold "\xNN" and its terminator. Bytes from 0x80 pass through unchanged, so
      // UTF-8 text stays readable.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      line += escaped;
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

std::string FormatEventLine(const XEvent& event, std::chrono::system_clock::time_point time) {
  const auto since_epoch = time.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  // The milliseconds are the remainder after whole seconds: 61.123 s gives 61 seconds and 123.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds).count();
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  // The stamp is UTC whatever the local zone is. tm_year counts from 1900 and tm_mon from 0, hence
  // the additions below.
  gmtime_r(&whole, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  std::string line = stamp;
  line += ' ';
  line += KindLabel(event.Kind);
  line += ' ';
  AppendOneLine(line, event.Topic);
  line += ": ";
  AppendOneLine(line, event.Text);
  line += '\n';
  return line;
}

std::shared_ptr<XEventLogFile> XEventLogFile::Open(const std::string& path, std::string& error) {
  // With O_APPEND each write lands at the current end even when another process appends to the
  // same file. O_CLOEXEC keeps the descriptor out of started programs.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (descriptor < 0) {
    error = "the log file \"" + path + "\" cannot be opened: " + std::strerror(errno);
    return nullptr;
  }
  // The constructor is private, which make_shared cannot reach, so the object is made with new.
  return std::shared_ptr<XEventLogFile>(new XEventLogFile(path, descriptor));
}

XEventLogFile::~XEventLogFile() { ::close(descriptor_); }

void XEventLogFile::Write(const XEvent& event) {
  // The line is built before the lock is taken, so the lock covers only the writes. The stamp is
  // the time of Write.
  const std::string line = FormatEventLine(event, std::chrono::system_clock::now());
  std::lock_guard guard(lock_);
  std::size_t written = 0;
  // After a short write, the loop continues from where the last write stopped.
  while (written < line.size()) {
    const ssize_t count = ::write(descriptor_, line.data() + written, line.size() - written);
    if (count < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, so the loop cannot spin. The message appears only
    // once, the rest of this line is dropped, and later events are still tried.
    if (count <= 0) {
      if (!write_failed_) {
        write_failed_ = true;
        std::fprintf(stderr, "kestrom: the log file \"%s\" cannot be written: %s\n", path_.c_str(),
                     count < 0 ? std::strerror(errno) : "nothing was written");
      }
      return;
    }
    written += static_cast<std::size_t>(count);
  }
}

}  // namespace kestrom
