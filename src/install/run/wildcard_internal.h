// Wildcard patterns of the file-set items: splitting a filter into patterns and matching a file name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrom::internal {

// The patterns of a filter text: each ";" counts as a line break and the text is split into lines at CR LF, LF
// or CR. A line break ends a line, so "a;b;" gives {"a", "b"}, "a;;b" gives {"a", "", "b"} and "" gives none.
// Lines are kept as they are (no trimming); empty ones stay so that the i-th patterns of two filters pair up.
std::vector<std::string> SplitPatterns(std::string_view filter);

// Whether the file name `name` (no folder part) matches `pattern`: "*" stands for any run of characters, "?" for
// exactly one character (a UTF-8 sequence counts as one), anything else for itself, case-sensitive. A pattern
// ending in ".*" also matches the names that the part before it matches, so "*.*" matches every name and
// "readme.*" matches "readme". An empty pattern, and one containing "/", match nothing.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The extension that the pattern `pattern` names: its text from the last "." on ("*.bak" gives ".bak"), empty
// when it has no ".".
std::string PatternExtension(std::string_view pattern);

// `name` with its extension replaced by `extension`. A name's extension is its text from the last "." on,
// unless that "." begins the name (".profile" has none); a name without one gets `extension` appended.
std::string ReplaceExtension(std::string_view name, std::string_view extension);

}  // namespace kestrom::internal
