// The program's event stream for support: what happened, one event at a time, handed to the installed sinks.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrom {

// What an event is, for sinks that show only some of them.
enum class XEventKind {
  kInfo,      // a step of the run: a request, a download, a package loaded, an item installed
  kQuestion,  // a question or message put to the user, with the answer given
  kError,     // something failed; the text names the cause as precisely as it is known
};

// One event. `Topic` is a short lower-case word naming the part that reports it ("setup", "http", "install");
// `Text` is one line or more of plain text. Neither is kept beyond the Write call.
struct XEvent {
  XEventKind Kind = XEventKind::kInfo;
  std::string_view Topic;
  std::string_view Text;
};

// Where events go: a log file, a terminal. Write may be called on any thread, by several at once; an
// implementation serialises itself and never raises.
class IXEventSink {
 public:
  virtual ~IXEventSink() = default;
  virtual void Write(const XEvent& event) = 0;
};

// Adds `sink` to the process's sinks; every later event reaches it until it is removed. Any thread.
void AddEventSink(std::shared_ptr<IXEventSink> sink);
// Removes `sink` (nothing when it was not added). A Write that runs on another thread may still finish after
// this returns; the sink object lives on until that Write returns. Any thread.
void RemoveEventSink(const std::shared_ptr<IXEventSink>& sink);
// Whether any sink is installed: callers skip building a costly text when nobody listens. Any thread.
bool EventLogActive();

// Hands the event to every sink, in the order they were added. Never raises. Any thread.
void LogEvent(XEventKind kind, std::string_view topic, std::string_view text);
inline void LogInfo(std::string_view topic, std::string_view text) { LogEvent(XEventKind::kInfo, topic, text); }
inline void LogError(std::string_view topic, std::string_view text) { LogEvent(XEventKind::kError, topic, text); }

}  // namespace kestrom
