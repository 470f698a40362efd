// Composing desktop entry text for shortcuts: checking values, escaping them, quoting Exec arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrom::internal {

// The keys of a shortcut's desktop entry; empty optional fields are left out.
struct DesktopEntryFields {
  std::string name;
  std::string comment;
  std::vector<std::string> command;  // the program, then its arguments
  std::string path;
  std::string icon;
};

// The whole entry, lines ending in "\n". Raises EShortcutError (naming `link_path` and the field) when a value
// is not UTF-8 or holds a control character other than tab, line feed and carriage return, or when the name or
// the program is empty.
std::string ComposeDesktopEntry(const DesktopEntryFields& fields, const std::string& link_path);

// One Exec argument quoted as the freedesktop.org desktop entry format requires it, before string escaping: in double
// quotes, with "\" before '"', '`', '$' and '\', when it is empty or holds a blank, a control character or one of " '
// \ > < ~ | & ; $ * ? # ( ) `; every "%" doubled in any case.
std::string QuoteExecArgument(std::string_view argument);

// A value with the string escapes of desktop entries: "\" as "\\", line feed, tab and carriage return as
// "\n", "\t", "\r", and a blank at either end as "\s" (readers trim blanks there).
std::string EscapeDesktopString(std::string_view value);

}  // namespace kestrom::internal
