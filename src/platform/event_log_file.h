// The event log file: every event of the program as one timestamped line, on disk as soon as it happens.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/event_log.h"

namespace kestrom {

// A log file that events are appended to, one line each:
//
//   2026-12-13T09:12:01.123Z info  http: GET https://files.example/base.pkg: status 200, 5120 bytes, 0.21 s
//   2026-12-13T09:12:01.130Z ERROR load: https://files.example/extra.pkg: not an install package (code 41)
//
// (UTC time to the millisecond, "info", "ask" or "ERROR", the topic, the text). A line break in the text is
// written as "\n", other control characters as "\xNN", so that every event stays on one line. Each line goes to
// the file with one append write of its own, unbuffered: a crash or a kill leaves every event logged before it.
// An existing file is appended to, so that runs, and the new setup program of a self-update, add to one log.
// A write that fails (a full disk) is reported once on standard error; the program goes on.
// Thread-safety: Write may run on any thread; lines never interleave.
class XEventLogFile final : public IXEventSink {
 public:
  // Opens `path` for appending, creating it (mode 0600 before the umask) when it does not exist. Null, with
  // `error` naming the file and the system's reason, when it cannot be opened.
  static std::shared_ptr<XEventLogFile> Open(const std::string& path, std::string& error);
  ~XEventLogFile() override;
  XEventLogFile(const XEventLogFile&) = delete;
  XEventLogFile& operator=(const XEventLogFile&) = delete;

  void Write(const XEvent& event) override;
  const std::string& Path() const { return path_; }

 private:
  XEventLogFile(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

  std::mutex lock_;  // one line at a time; guards write_failed_
  std::string path_;
  int descriptor_;
  bool write_failed_ = false;
};

// The line XEventLogFile writes for `event` at `time`, with its line break. Any thread.
std::string FormatEventLine(const XEvent& event, std::chrono::system_clock::time_point time);

}  // namespace kestrom
