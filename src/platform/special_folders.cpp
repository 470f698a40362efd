// Special folders on Linux: user-dirs.dirs, the XDG base folders, the all-users folders, folder creation.
#include "platform/special_folders.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/file_change_watch.h"
#include "platform/path_internal.h"
#include "platform/text_internal.h"

namespace kestrom {

namespace {

// user-dirs.dirs is a few hundred bytes; anything past this bound is not read.
constexpr std::size_t kMaxUserDirsBytes = 1u << 20;

// Used for each missing parent too, not just the last folder: making
// /usr/local/share/applications/ when /usr/local/share is missing creates both with 0755.
constexpr mode_t kUserFolderMode = 0700;
constexpr mode_t kSystemFolderMode = 0755;

using platform_internal::EnvironmentValue;
using platform_internal::IsAbsolute;
using platform_internal::WithSlash;

// $HOME without its trailing "/" (except for "/" itself), empty when it is not absolute.
std::string HomeWithoutSlash() {
  // A relative or empty $HOME gives empty here, and trailing slashes go: "/home/u//" becomes
  // "/home/u", while "/" stays "/".
  std::string home = EnvironmentValue("HOME");
  if (!IsAbsolute(home)) return {};
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

// An XDG base folder: the variable when absolute, else $HOME followed by `fallback`.
std::string XdgFolder(const char* variable, const char* fallback) {
  // A relative value is ignored, not joined to anything; the fallback is appended to
  // UserHomeFolder, so HOME=/home/u gives "/home/u/" + ".config/".
  const std::string value = EnvironmentValue(variable);
  if (IsAbsolute(value)) return WithSlash(value);
  const std::string home = UserHomeFolder();
  if (home.empty()) return {};
  return home + fallback;
}

// Reads 4096-byte chunks until end of file, checking the bound before each read; a missing or
// unreadable file gives empty text, which LookUpUserDir treats as no match.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string bytes;
  char buffer[4096];
  while (file && bytes.size() < kMaxUserDirsBytes) {
    file.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
  }
  return bytes;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes `path` (absolute) and its missing parents with `mode`; true when it is a folder afterwards.
bool EnsureFolder(const std::string& path, mode_t mode) {
  if (!IsAbsolute(path)) return false;
  if (IsFolder(path)) return true;
  // Walks each prefix that ends before a "/": for "/a/b/c" it checks "/a", "/a/b", then "/a/b/c",
  // making each missing one in that order.
  std::size_t pos = 1;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string prefix = path.substr(0, slash);
    // slash > pos skips empty components, so "//" and a trailing "/" cause no extra mkdir: for
    // "/a/b/" the last pass has slash == pos == 5.
    if (slash > pos && !IsFolder(prefix)) {
      // A false answer here fails the whole call before this prefix is made.
      if (!WatchBeforeFolderCreate(prefix)) return false;
      // EEXIST counts only when the prefix is a folder by now, for example one made between the
      // check and mkdir; an existing file there fails.
      if (::mkdir(prefix.c_str(), mode) != 0 && !(errno == EEXIST && IsFolder(prefix))) {
        return false;
      }
    }
    pos = slash + 1;
  }
  return IsFolder(path);
}

// The user-dirs.dirs folder `name` (DESKTOP, DOCUMENTS, ...), else $HOME followed by `fallback` ("" for $HOME
// itself). Empty when nothing usable is found. With a trailing "/".
std::string UserDir(const char* name, const char* fallback) {
  // The home goes to LookUpUserDir without its "/" because that function adds one after "$HOME/".
  // HOME=/home/u with XDG_DESKTOP_DIR="$HOME/Desk" gives "/home/u/Desk/"; with no such line,
  // fallback "Desktop" gives "/home/u/Desktop/".
  const std::string home = HomeWithoutSlash();
  const std::string config = XdgConfigHome();
  if (!config.empty()) {
    const std::string found = LookUpUserDir(ReadSmallFile(config + "user-dirs.dirs"), name, home);
    if (!found.empty()) return WithSlash(found);
  }
  // An absolute path from user-dirs.dirs is used even without a usable $HOME; only the fallback
  // needs it.
  if (home.empty()) return {};
  return WithSlash(WithSlash(home) + fallback);
}

// Answers `path` (with "/"), making it first when asked to; empty when it cannot be made.
std::string Finish(const std::string& path, bool create, mode_t mode) {
  // Empty stays empty whatever `create` says, so a failed lookup is never made as a relative path.
  if (path.empty()) return {};
  if (!create) return path;
  return EnsureFolder(path, mode) ? path : std::string();
}

}  // namespace

bool IsAllUsersRun() {
  if (const char* scope = std::getenv("KESTROM_RUN_SCOPE"); scope != nullptr && std::string_view(scope) == "user") {
    return false;
  }
  return ::geteuid() == 0;
}

std::string SpecialFolder(int number) { return SpecialFolder(number, XFolderScope::kProcess, true); }

std::string SpecialFolder(int number, XFolderScope scope, bool create) {
  // kUser is never all-users and kAllUsers always is; kProcess asks IsAllUsersRun on each call.
  const bool all_users = scope == XFolderScope::kAllUsers || (scope == XFolderScope::kProcess && IsAllUsersRun());
  switch (number) {
    case kFolderDesktop:
      if (all_users) return {};
      return Finish(UserDir("DESKTOP", "Desktop"), create, kUserFolderMode);
    case kFolderPrograms: {
      if (all_users) return Finish("/usr/local/share/applications/", create, kSystemFolderMode);
      const std::string data = XdgDataHome();
      return Finish(data.empty() ? data : data + "applications/", create, kUserFolderMode);
    }
    case kFolderPersonal:
    case kFolderMyMusic:
    case kFolderMyPictures: {
      const char* name = number == kFolderPersonal ? "DOCUMENTS" : number == kFolderMyMusic ? "MUSIC" : "PICTURES";
      const std::string path = UserDir(name, "");
      // With `create` in an all-users run nothing is made: the path is answered only when it
      // already is a folder; without `create` it is answered as computed.
      if (all_users && create) return IsFolder(path) ? path : std::string();
      return Finish(path, create, kUserFolderMode);
    }
    case kFolderProgramFiles:
      if (all_users) return Finish("/opt/", create, kSystemFolderMode);
      return Finish(XdgDataHome(), create, kUserFolderMode);
    default: return {};
  }
}

std::string UserHomeFolder() {
  const std::string home = HomeWithoutSlash();
  return home.empty() ? home : WithSlash(home);
}

std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config/"); }

std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share/"); }

std::string XdgStateHome() { return XdgFolder("XDG_STATE_HOME", ".local/state/"); }

std::string KestromStateFolder() {
  // The all-users folder is fixed and ignores $HOME; a per-user run without a state folder gives
  // empty, not a bare "kestrom/".
  if (IsAllUsersRun()) return "/var/opt/kestrom/";
  const std::string state = XdgStateHome();
  return state.empty() ? state : state + "kestrom/";
}

std::string LookUpUserDir(std::string_view file_text, std::string_view name, std::string_view home) {
  std::string result;
  auto skip_blanks = [](std::string_view& rest) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  };
  // A rest shorter than `expected` fails the comparison, since substr clamps the length.
  auto take = [](std::string_view& rest, std::string_view expected) {
    if (rest.substr(0, expected.size()) != expected) return false;
    rest.remove_prefix(expected.size());
    return true;
  };
  std::size_t line_start = 0;
  while (line_start < file_text.size()) {
    std::size_t line_end = file_text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = file_text.size();
    std::string_view rest = file_text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;

    skip_blanks(rest);
    // The key must match piece by piece: with name DESKTOP, a line "XDG_DESKTOPX_DIR=..." fails at
    // "_DIR" and is skipped.
    if (!take(rest, "XDG_") || !take(rest, name) || !take(rest, "_DIR")) continue;
    skip_blanks(rest);
    if (!take(rest, "=")) continue;
    skip_blanks(rest);
    if (!take(rest, "\"")) continue;
    std::string value;
    // HOME=/home/u turns "$HOME/Music" into "/home/u/Music"; a home of "/" gets no second "/". A
    // bare "$HOME" without "/" matches neither form, so that line is ignored.
    if (take(rest, "$HOME/")) {
      if (home.empty()) continue;
      value.assign(home);
      if (value.back() != '/') value.push_back('/');
    } else if (rest.empty() || rest.front() != '/') {
      continue;
    }
    while (!rest.empty() && rest.front() != '"') {
      // A backslash makes the next character literal, so \" does not end the value; a lone final
      // backslash is copied as itself.
      if (rest.front() == '\\' && rest.size() > 1) rest.remove_prefix(1);
      value.push_back(rest.front());
      rest.remove_prefix(1);
    }
    // Skipped lines keep the earlier result, so the last matching line wins.
    result = std::move(value);
  }
  return result;
}

}  // namespace kestrom
