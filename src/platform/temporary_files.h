// The user's temporary folder and new, uniquely named files in it.
#pragma once

#include <string>

namespace kestrom {

// The user's temporary folder, ending with "/": $TMPDIR when it is an absolute path to a folder, else /tmp when
// it is a folder; when neither, $TMP, else $TEMP (absolute paths only), else $HOME; empty when none of them is
// usable. The "<tmp>" system macro has this value. Any thread (reads the environment; do not change it
// meanwhile).
std::string TemporaryFolder();

// Creates a new, empty file in TemporaryFolder() whose name is `prefix`, six characters chosen to make it
// unique, and `suffix` (for example "tmpa1B2c3" for "tmp" and ""), readable and writable by the owner only
// (mode 0600), and answers its path. Nothing else can have that name: the file is created exclusively. Empty
// when no file could be created, also when `prefix` or `suffix` contains a "/". The caller owns (and deletes)
// the file. Any thread.
std::string CreateTemporaryFile(const std::string& prefix, const std::string& suffix);

}  // namespace kestrom
