// Formatting words that take arguments, by the runtime's Format conventions for text arguments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrom {

// Words with arguments are format strings whose specifiers take texts:
//
//   %s         the next argument
//   %0:s       argument 0 (an index lets a translation reorder the arguments); the next plain %s takes the
//              argument after it
//   %-10s      left-aligned in 10 characters; %10s right-aligned; %.5s at most 5 characters
//   %%         a "%"
//
// Type letters other than s (either case) do not format here: the program passes texts only.

// The number of arguments `format` takes: one more than the highest argument index it uses, when every index
// below that is used too; nullopt when a specifier is malformed, is not a text, or leaves an argument unused
// ("%1:s" alone). "%%" takes none.
std::optional<int> CountFormatArguments(std::string_view format);

// `format` with its specifiers replaced by `arguments`; nullopt when it does not format (a malformed specifier,
// another type than s, an argument index outside `arguments`). Widths and precisions count characters (UTF-8
// code points). Callers that must show something show the word as it stands then, as the page views do.
std::optional<std::string> FormatWord(std::string_view format, std::span<const std::string> arguments);

}  // namespace kestrom
