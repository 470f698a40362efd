// Profile (INI) files: the key and section writes of the system's profile API, on plain UTF-8 files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrom {

// Sets `key` of `section` in the profile file `file_name` to `value`, with the semantics of the system's
// profile API: a missing section or key is created; no key (nullopt) deletes the whole section; no value
// deletes the key. Section and key names match without regard to case and keep the case they were written
// with; comments, blank lines and the order of lines are kept. A relative file name (and "win.ini") means a
// file in the Windows folder ("<win>"), which is created when missing; any other file's folder must exist.
// The file is written as UTF-8 to a temporary file and renamed over it, under a lock file beside it, so that
// concurrent writers of this program never lose each other's changes. False when the file cannot be read or
// written.
bool WritePrivateProfileString(const std::string& section, const std::optional<std::string>& key,
                               const std::optional<std::string>& value, const std::string& file_name);
// The same on the user's main initialisation file, "win.ini" in the Windows folder.
bool WriteProfileString(const std::string& section, const std::optional<std::string>& key,
                        const std::optional<std::string>& value);

// Replaces every key of `section` by `lines` ("key=value" each), creating the section when missing; comments
// in the section are kept.
bool WritePrivateProfileSection(const std::string& section, const std::vector<std::string>& lines,
                                const std::string& file_name);
bool WriteProfileSection(const std::string& section, const std::vector<std::string>& lines);

// The value of `key` in `section`, or `default_value` when the file, section or key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, const std::string& file_name);

// The file a profile name stands for: relative names and "win.ini" resolve into the Windows folder.
std::string ProfilePath(const std::string& file_name);

}  // namespace kestrom
