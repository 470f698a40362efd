// Special folders by shell folder number, mapped to the XDG base and user folders.
#pragma once

#include <string>
#include <string_view>

namespace kestrom {

// The shell folder numbers the program uses.
inline constexpr int kFolderDesktop = 0;   // the desktop
inline constexpr int kFolderPrograms = 2;  // the Start Menu's programs folder
inline constexpr int kFolderPersonal = 5;  // documents
inline constexpr int kFolderMyMusic = 13;
inline constexpr int kFolderProgramFiles = 38;
inline constexpr int kFolderMyPictures = 39;

// Whose folders a lookup answers for.
enum class XFolderScope {
  kProcess,   // all users when the process runs as root (effective uid 0), else the user
  kUser,      // the user's folders, from $HOME and the XDG variables
  kAllUsers,  // the all-users run (effective user id 0): nothing under $HOME is written
};

// True when the process runs with effective uid 0 (an all-users run), unless the environment variable
// KESTROM_RUN_SCOPE is "user": then root's run is a per-user run like any other (root installing for its own
// account; the tests, which must stay inside their sandboxed home whoever runs them).
bool IsAllUsersRun();

// The folder of a shell folder number, with a trailing "/", empty on failure; the folder is created when
// missing. SpecialFolder(number) is SpecialFolder(number, XFolderScope::kProcess, true).
//
//   number  user                                          all users
//        0  XDG_DESKTOP_DIR, else $HOME/Desktop            none (empty)
//        2  $XDG_DATA_HOME/applications                    /usr/local/share/applications
//        5  XDG_DOCUMENTS_DIR, else $HOME                  as for the user, never created
//       13  XDG_MUSIC_DIR, else $HOME                      as for the user, never created
//       38  $XDG_DATA_HOME                                 /opt
//       39  XDG_PICTURES_DIR, else $HOME                   as for the user, never created
//   others  empty                                          empty
//
// XDG_<NAME>_DIR comes from $XDG_CONFIG_HOME/user-dirs.dirs (see LookUpUserDir); $XDG_CONFIG_HOME and
// $XDG_DATA_HOME default to $HOME/.config and $HOME/.local/share when unset, empty or relative. $HOME counts
// only when it is an absolute path; without it, the folders that depend on it fail (empty).
//
// With `create`: a missing folder is made with its missing parents, mode 0700 under the user's folders (what
// the XDG base directory rules ask for its folders, and private for the others) and 0755 for the all-users
// system folders (before the umask); a path that exists but is not a folder, or that cannot be made, gives
// empty. In an all-users run the folders 5, 13 and 39 are given only when they exist already: nothing is made
// under $HOME, which may be the calling user's under sudo. Without `create` the path is given as computed, and
// the file system is not touched.
//
// Thread-safety: any thread (reads the environment; do not change it meanwhile).
std::string SpecialFolder(int number);
std::string SpecialFolder(int number, XFolderScope scope, bool create = true);

// $HOME with a trailing "/" when it is an absolute path, else empty.
std::string UserHomeFolder();
// $XDG_CONFIG_HOME (else $HOME/.config) with a trailing "/"; empty when neither is usable.
std::string XdgConfigHome();
// $XDG_DATA_HOME (else $HOME/.local/share) with a trailing "/"; empty when neither is usable.
std::string XdgDataHome();
// $XDG_STATE_HOME (else $HOME/.local/state) with a trailing "/"; empty when neither is usable.
std::string XdgStateHome();
// Where the program keeps what it must find again after a crash, with a trailing "/": $XDG_STATE_HOME/kestrom/
// for a per-user run, /var/opt/kestrom/ for an all-users run (beside the all-users registry store); empty when
// there is no home folder. Not created here.
std::string KestromStateFolder();

// Reads the value of XDG_<name>_DIR from the text of a user-dirs.dirs file, as xdg-user-dir does: for each
// line, skip leading blanks and tabs; match "XDG_" name "_DIR" exactly, optional blanks, "=", optional blanks
// and '"'; the value must begin with "$HOME/" (replaced by `home` and "/"; a line of this form is ignored when
// `home` is empty) or with "/", else the line is ignored; it is copied up to the closing '"' (or the end of the
// line when there is none), a backslash taking the next character literally. A later line wins. Returns the
// path without a trailing "/" added, or empty when no line matched. `home` is given without a trailing "/"
// ("/" itself is fine).
std::string LookUpUserDir(std::string_view file_text, std::string_view name, std::string_view home);

}  // namespace kestrom
