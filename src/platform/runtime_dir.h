// The per-user runtime folder: $XDG_RUNTIME_DIR, or a private fallback under /tmp.
#pragma once

#include <string>

namespace kestrom::platform {

// The user's runtime folder with a trailing "/": $XDG_RUNTIME_DIR when set (and absolute), else
// /tmp/kestrom-<uid>/, created with mode 0700 and used only when it is a folder owned by the user with no
// access for others. Raises EInvalidOperation when no safe folder can be had.
std::string RuntimeDirectory();

// `<runtime>/kestrom/<name>/`, created (mode 0700) when missing. Raises EInvalidOperation on failure.
std::string KestromRuntimeFolder(const std::string& name);

// A name made safe as one file name: "/", "\", control characters, "%" and a leading "." are written as
// %XX; everything else (UTF-8 included) stays. Distinct names stay distinct.
std::string EscapeFileName(const std::string& name);

}  // namespace kestrom::platform
