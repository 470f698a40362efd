// The display check before Qt starts, and one clear line instead of Qt's abort when the display cannot be opened.
#include "app/display_check.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kestrom {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

struct XHeldMessages {
  std::vector<QString> Lines;
  int ExitCode = 2;
  QtMessageHandler Previous = nullptr;
};

// One state shared by the handler and the Hold/Release pair; as a function-local static it is
// built on first use.
XHeldMessages& Held() {
  static XHeldMessages held;
  return held;
}

// Non-fatal messages are only buffered; a fatal one prints a single line and ends the process with
// the held exit code instead of letting Qt abort.
void HoldingHandler(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
  XHeldMessages& held = Held();
  if (type != QtFatalMsg) {
    held.Lines.push_back(message);
    return;
  }
  // The first held-back line usually says why (e.g. "could not connect to display :7").
  QString reason = held.Lines.empty() ? message : held.Lines.front();
  reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const std::string display = Environment("DISPLAY");
  // With DISPLAY=":7" this prints "cannot open the display :7: reason"; with DISPLAY unset the
  // separating space is dropped too.
  std::fprintf(stderr, "kestrom: cannot open the display%s%s: %s\n", display.empty() ? "" : " ", display.c_str(),
               reason.trimmed().toLocal8Bit().constData());
  std::fflush(stderr);
  // _Exit runs no atexit handlers and flushes no streams, hence the explicit flush above.
  std::_Exit(held.ExitCode);
}

}  // namespace

std::optional<std::string> MissingDisplayReason() {
  std::string platform = Environment("QT_QPA_PLATFORM");
  // Only the platform name counts: "xcb:foo" becomes "xcb", and "wayland-egl" still matches the
  // "wayland" prefix below.
  const std::size_t separator = platform.find_first_of(":;");
  if (separator != std::string::npos) platform.resize(separator);
  const bool has_x = !Environment("DISPLAY").empty();
  const bool has_wayland = !Environment("WAYLAND_DISPLAY").empty();
  if (platform.empty()) {
    if (has_x || has_wayland) return std::nullopt;
    return "no display: DISPLAY is not set (the setup program needs a graphical session)";
  }
  if (platform == "xcb" && !has_x)
    return "no display: DISPLAY is not set (the setup program needs a graphical session)";
  if (platform.rfind("wayland", 0) == 0 && !has_wayland) {
    return "no display: WAYLAND_DISPLAY is not set (the setup program needs a graphical session)";
  }
  return std::nullopt;
}

void HoldStartupMessages(int exit_code) {
  Held().ExitCode = exit_code;
  // Keeps the handler that was installed before, so ReleaseStartupMessages can put it back.
  Held().Previous = qInstallMessageHandler(&HoldingHandler);
}

void ReleaseStartupMessages() {
  XHeldMessages& held = Held();
  qInstallMessageHandler(held.Previous);
  // The held lines are printed once, after the old handler is back, and then dropped.
  for (const QString& line : held.Lines) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  held.Lines.clear();
}

}  // namespace kestrom
