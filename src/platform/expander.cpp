// The expander registry and the tag step of the path macro expansion.
#include "platform/expander.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/ascii_text.h"
#include "core/core_app.h"
#include "core/date_time.h"
#include "platform/text_internal.h"

namespace kestrom {

namespace {

namespace text = platform_internal;

struct XExpanderEntry {
  XExpanderFunction Function;
  void* Owner;
};

// The registered expanders, in registration order. Made on first use and never destroyed, so that an owner
// that unregisters during static destruction still finds it. No lock: see RegisterExpander.
std::vector<XExpanderEntry>& Expanders() {
  static auto* const expanders = new std::vector<XExpanderEntry>();
  return *expanders;
}

bool IsRegSafe(char32_t c) {
  return c == ' ' || c == '!' || c == '#' || c == '*' || c == '-' || c == '.' || c == ':' || c == '_' ||
         (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string NowText() {
  TDateTime today = 0;
  TDateTime time_of_day = 0;
  if (const TXVoCoreApp* app = TXVoCoreApp::Instance()) {
    today = app->Today();
    time_of_day = app->TimeOfDay();
  } else {
    const TDateTime now = LocalDateTime(std::chrono::system_clock::now());
    today = std::floor(now);
    time_of_day = now - today;
  }
  const auto days = static_cast<std::int64_t>(std::trunc(today));
  const auto fraction = static_cast<std::int64_t>(std::trunc(time_of_day * 10000.0));
  return std::to_string(days) + "." + std::to_string(fraction);
}

std::string SafeName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t pos = 0;
  while (pos < name.size()) {
    const text::XUtf8Unit unit = text::DecodeUtf8(name, pos);
    if (unit.Valid && IsRegSafe(unit.Value)) {
      out.push_back(static_cast<char>(unit.Value));
    } else {
      out.push_back('_');
    }
    pos += unit.Length;
  }
  return out;
}

// The line-wise treatment of "<short>" and "<reg>": `transform` receives the text after the first tag of each
// line that has one.
template <class Transform>
std::string ExpandLineWise(std::string_view input, std::string_view tag, Transform transform) {
  std::string out;
  bool first = true;
  for (const std::string& line : text::SplitLines(input)) {
    if (!first) out.push_back('\n');
    first = false;
    const std::size_t found = line.find(tag);
    if (found == std::string::npos) {
      out += line;
      continue;
    }
    out.append(line, 0, found);
    out += transform(std::string_view(line).substr(found + tag.size()));
  }
  return std::string(TrimAsciiBlanks(out));
}

std::string ExpandTags(std::string result) {
  constexpr std::string_view kNow = "<now>";
  constexpr std::string_view kLow = "<low>";
  constexpr std::string_view kUp = "<up>";
  constexpr std::string_view kShort = "<short>";
  constexpr std::string_view kReg = "<reg>";
  if (result.find(kNow) != std::string::npos) result = text::ReplaceAll(result, kNow, NowText());
  if (result.find(kLow) != std::string::npos) result = text::LowerCase(text::ReplaceAll(result, kLow, ""));
  if (result.find(kUp) != std::string::npos) result = text::UpperCase(text::ReplaceAll(result, kUp, ""));
  if (result.find(kShort) != std::string::npos) {
    // The short (8.3) form of a path on Linux is the path itself.
    result = ExpandLineWise(result, kShort, [](std::string_view path) { return std::string(path); });
  }
  if (result.find(kReg) != std::string::npos) {
    result = ExpandLineWise(result, kReg, [](std::string_view name) { return SafeName(TrimAsciiBlanks(name)); });
  }
  return result;
}

}  // namespace

void RegisterExpander(XExpanderFunction function, void* owner) { Expanders().push_back({function, owner}); }

void UnregisterExpander(XExpanderFunction function, void* owner) {
  auto& expanders = Expanders();
  for (auto it = expanders.begin(); it != expanders.end(); ++it) {
    if (it->Function == function && it->Owner == owner) {
      expanders.erase(it);
      return;
    }
  }
}

int RegisteredExpanderCount() { return static_cast<int>(Expanders().size()); }

std::string Expand(std::string_view input) {
  std::string result(input);
  // By index and by copy: an expander that (against the rules) changes the list must not invalidate the walk.
  const auto& expanders = Expanders();
  for (std::size_t i = 0; i < expanders.size(); ++i) {  // NOLINT(modernize-loop-convert): see above
    const XExpanderEntry entry = expanders[i];
    if (entry.Function != nullptr) result = entry.Function(entry.Owner, result);
  }
  if (result.find('<') == std::string::npos) return result;
  return ExpandTags(std::move(result));
}

std::string ReplaceMacro(std::string_view input, std::string_view macro, std::string_view value) {
  return text::ReplaceAll(input, macro, value);
}

}  // namespace kestrom
