// Splitting a Windows-style command line into arguments.
#include <string>
#include <vector>

#include "platform/process_internal.h"

namespace kestrom::internal {

std::vector<std::string> SplitWindowsCommandLine(const std::string& command_line) {
  std::vector<std::string> arguments;
  const std::size_t size = command_line.size();
  std::size_t i = 0;
  for (;;) {
    while (i < size && (command_line[i] == ' ' || command_line[i] == '\t')) ++i;
    // Only blanks and tabs were left, so trailing blanks add no empty argument, and a blank or
    // empty line gives no arguments at all.
    if (i == size) break;
    std::string argument;
    bool quoted = false;
    while (i < size) {
      const char c = command_line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t end = i;
        while (end < size && command_line[end] == '\\') ++end;
        const std::size_t count = end - i;
        // The whole run is counted first. Three backslashes and a quote give one backslash and a
        // literal quote; four give two backslashes, and the quote then starts or ends quoting.
        if (end < size && command_line[end] == '"') {
          argument.append(count / 2, '\\');
          if (count % 2 == 1) {
            argument += '"';
            i = end + 1;
          } else {
            i = end;  // the quote keeps its meaning
          }
        } else {
          argument.append(count, '\\');
          i = end;
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes, a doubled quote gives one literal quote and quoting goes on. A line that
        // ends inside quotes simply ends the argument.
        if (quoted && i + 1 < size && command_line[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      argument += c;
      ++i;
    }
    // Pushed even when empty, so `a ""` yields "a" and an empty argument.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace kestrom::internal
