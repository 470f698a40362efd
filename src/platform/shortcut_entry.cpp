// Desktop entry text for shortcuts: checking values, escaping them and quoting Exec arguments.
#include <string>

#include "platform/case_fold.h"
#include "platform/shortcut.h"
#include "platform/shortcut_internal.h"

namespace kestrom::internal {

namespace {

// Characters that make an Exec argument need quotes, besides blanks and control characters.
constexpr std::string_view kExecReserved = "\"'\\><~|&;$*?#()`";

// UTF-8 bytes of 0x80 and above do not count, so non-ASCII text passes.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

void CheckValue(std::string_view field, std::string_view value, const std::string& link_path) {
  const std::string where = "shortcut \"" + link_path + "\": the " + std::string(field);
  if (!platform::IsValidUtf8(value)) throw EShortcutError(where + " is not valid UTF-8 text", 0);
  for (const char c : value) {
    // Tab, line feed and carriage return are allowed because EscapeDesktopString writes them as
    // \t, \n and \r. The error code is 0 because the input is at fault.
    if (IsControl(c) && c != '\t' && c != '\n' && c != '\r') {
      throw EShortcutError(where + " holds a control character", 0);
    }
  }
}

}  // namespace

// An empty argument gets quotes ("") so that it survives as an argument. "%" is doubled even
// without quotes, so "a b%" becomes "a b%%" in quotes, and "50%" becomes "50%%".
std::string QuoteExecArgument(std::string_view argument) {
  bool needs_quotes = argument.empty();
  for (const char c : argument) {
    if (c == ' ' || IsControl(c) || kExecReserved.find(c) != std::string_view::npos) needs_quotes = true;
  }
  std::string quoted;
  if (needs_quotes) quoted += '"';
  for (const char c : argument) {
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    // Once quoted, only these four characters still need a backslash; the other reserved
    // characters are literal inside quotes.
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  if (needs_quotes) quoted += '"';
  return quoted;
}

std::string EscapeDesktopString(std::string_view value) {
  std::string escaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      case ' ':
        // Only a first or last blank becomes \s, because a reader that trims values would drop it:
        // " a " becomes "\sa\s".
        if (i == 0 || i + 1 == value.size())
          escaped += "\\s";
        else
          escaped += ' ';
        break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string ComposeDesktopEntry(const DesktopEntryFields& fields, const std::string& link_path) {
  // Emptiness is tested before the text checks, so a missing name or target is reported as such
  // and not as bad text.
  if (fields.name.empty()) throw EShortcutError("shortcut \"" + link_path + "\": the link has no file name", 0);
  if (fields.command.empty() || fields.command.front().empty()) {
    throw EShortcutError("shortcut \"" + link_path + "\": no target", 0);
  }
  CheckValue("name", fields.name, link_path);
  CheckValue("description", fields.comment, link_path);
  CheckValue("target", fields.command.front(), link_path);
  for (std::size_t i = 1; i < fields.command.size(); ++i) CheckValue("arguments", fields.command[i], link_path);
  CheckValue("working folder", fields.path, link_path);
  CheckValue("icon file", fields.icon, link_path);

  std::string exec;
  for (const std::string& argument : fields.command) {
    if (!exec.empty()) exec += ' ';
    exec += QuoteExecArgument(argument);
  }
  std::string entry = "[Desktop Entry]\nVersion=1.0\nType=Application\n";
  entry += "Name=" + EscapeDesktopString(fields.name) + "\n";
  if (!fields.comment.empty()) entry += "Comment=" + EscapeDesktopString(fields.comment) + "\n";
  // The quoted Exec line is escaped once more, so each backslash from quoting is doubled in the
  // file: the argument a"b becomes "a\"b" and then "a\\"b".
  entry += "Exec=" + EscapeDesktopString(exec) + "\n";
  if (!fields.path.empty()) entry += "Path=" + EscapeDesktopString(fields.path) + "\n";
  if (!fields.icon.empty()) entry += "Icon=" + EscapeDesktopString(fields.icon) + "\n";
  entry += "Terminal=false\n";
  return entry;
}

}  // namespace kestrom::internal
