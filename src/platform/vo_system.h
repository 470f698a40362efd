// TXVoSystem: the system folders, computer and user name as path macros, and the shell verb names.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"
#include "platform/special_folders.h"

namespace kestrom {

// One macro of TXVoSystem's table and the value it stands for.
struct XSystemMacro {
  std::string_view Name;
  std::string Value;
};

// The process-wide system service: computes the values of its macros once, in AfterCreate, keeps them, and
// registers its expander there (unregistered on destruction). The first instance created becomes Instance()
// until it is destroyed.
//
//   XOwned<TXVoSystem> system(XCreate<TXVoSystem>());
//   Expand("<pf>Orvel/") == system->ProgramFilesFolder() + "Orvel/";
//
// Values on Linux (every folder ends with "/"; "user" is an ordinary run, "root" an
// all-users run, see XFolderScope):
//   <win>        user: $XDG_CONFIG_HOME/kestrom/ (empty without a usable config home); root: /etc/opt/kestrom/.
//                Not created here: whoever writes win.ini makes it.
//   <sys>        /usr/lib/<multiarch>/, the triplet being CMake's CMAKE_LIBRARY_ARCHITECTURE at build time
//                (compile definition KESTROM_MULTIARCH); /usr/lib/ when it was empty or that folder does not
//                exist at run time.
//   <tmp>        $TMPDIR when it is an absolute path to a folder, else /tmp when it is a folder (the system
//                temporary path; its "long form" is itself); when neither, $TMP, else $TEMP (absolute paths
//                only), else $HOME (for %HOMEPATH%); empty when none of them is usable.
//   <pf>         special folder 38 (root: /opt/, user: $XDG_DATA_HOME/); else /opt/, standing for the Windows
//                rule's "drive of the Windows folder + Program Files" (Linux has no %ProgramFiles%).
//   <wpf>        <home> followed by "Programs/".
//   <home>       $HOME when it is an absolute path (for %HOMEDRIVE%%HOMEPATH%); else <mydoc>.
//   <desk>       special folder 0 (root: empty).
//   <appdata>    $XDG_CONFIG_HOME, else $HOME/.config/ (for %APPDATA%); else <mydoc>.
//   <mydoc>      special folder 5.
//   <mymusic>    special folder 13; else <mydoc> followed by "My Music/".
//   <mypictures> special folder 39; else <mydoc> followed by "My Pictures/".
//   <com>        the host name (gethostname), its first 15 characters, no trailing "/"; empty on failure.
//   <user>       the name of the effective user in the password database, at most 259 characters, no
//                trailing "/"; empty on failure.
// Special folders are fetched with creation requested (see SpecialFolder for what an all-users run creates).
//
// Thread-safety: created and destroyed on the main thread during start-up and shutdown; the values never
// change afterwards, so every query and the expander may run on any thread.
class TXVoSystem : public TXInitializableObject {
 public:
  KX_CLASS(TXVoSystem, TXInitializableObject)

  // `scope` chooses between the user's and the all-users folders; kProcess decides by the effective uid.
  explicit TXVoSystem(XFolderScope scope = XFolderScope::kProcess);
  ~TXVoSystem() override;

  // The first instance still alive, or null.
  static TXVoSystem* Instance();

  // The macro table in its order: "<win>", "<sys>", "<tmp>", "<pf>", "<wpf>", "<home>", "<desk>", "<appdata>",
  // "<mydoc>", "<mymusic>", "<mypictures>", "<com>", "<user>".
  const std::vector<XSystemMacro>& Macros() const { return macros_; }
  // The value of a macro of the table (exact name, "<pf>"); empty for any other text.
  std::string MacroValue(std::string_view macro) const;
  // Replaces every occurrence of each macro, in table order (exact, case-sensitive). This is the expander.
  std::string ExpandMacros(std::string_view text) const;

  // Whether the values are the all-users ones.
  bool AllUsers() const { return all_users_; }

  const std::string& WindowsFolder() const { return macros_[0].Value; }
  const std::string& SystemFolder() const { return macros_[1].Value; }
  const std::string& TempFolder() const { return macros_[2].Value; }
  const std::string& ProgramFilesFolder() const { return macros_[3].Value; }
  const std::string& UserProgramsFolder() const { return macros_[4].Value; }
  const std::string& HomeFolder() const { return macros_[5].Value; }
  const std::string& DesktopFolder() const { return macros_[6].Value; }
  const std::string& AppDataFolder() const { return macros_[7].Value; }
  const std::string& DocumentsFolder() const { return macros_[8].Value; }
  const std::string& MusicFolder() const { return macros_[9].Value; }
  const std::string& PicturesFolder() const { return macros_[10].Value; }
  const std::string& ComputerName() const { return macros_[11].Value; }
  const std::string& UserName() const { return macros_[12].Value; }

  // TXVoSystem's shell verbs, selected by index: 0 "open", 1 "print", 2 "install", 3 "explore"
  // (the indices are shell.h's kShellVerbOpen to kShellVerbExplore; shell execution itself lives there).
  static constexpr std::array<std::string_view, 4> kShellVerbs = {"open", "print", "install", "explore"};
  // The verb of a shell verb index; empty outside 0 to 3.
  static std::string_view ShellVerb(int index);

 protected:
  void AfterCreate() override;

 private:
  static std::string ExpandThunk(void* owner, const std::string& text);

  XFolderScope scope_;
  bool all_users_ = false;
  bool registered_ = false;
  std::vector<XSystemMacro> macros_;
};

}  // namespace kestrom
