// Shell execution on Linux: xdg-open for documents, folders and URLs, programs started directly, lp to print.
#include "platform/shell.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <utility>

#include "platform/process_internal.h"
#include "platform/special_folders.h"

namespace kestrom {

namespace {

// How long a helper (xdg-open, lp) may take to report before it is taken to have handed over.
constexpr std::chrono::milliseconds kHelperReportLimit{3000};

enum class FileKind { kMissing, kFolder, kProgram, kOther };

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// "scheme:" with an RFC 3986 scheme of at least two characters (one letter would be a drive letter).
bool StartsWithUrlScheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2 || !IsAsciiLetter(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string ResolvePath(const std::string& file, const std::string& working_folder) {
  if (file.front() == '/' || working_folder.empty()) return internal::AbsolutePath(file);
  std::string joined = working_folder;
  if (joined.back() != '/') joined += '/';
  joined += file;
  return internal::AbsolutePath(joined);
}

FileKind KindOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return FileKind::kMissing;
  if (S_ISDIR(info.st_mode)) return FileKind::kFolder;
  if (S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0) return FileKind::kProgram;
  return FileKind::kOther;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs a helper program from PATH on one argument; true when it exits with status 0, or is still running
// after kHelperReportLimit (it is then collected in the background).
bool RunHelper(const char* helper, const std::string& argument, const std::string& working_folder, bool quiet) {
  internal::SpawnRequest request;
  request.program = internal::FindOnPath(helper);
  if (request.program.empty()) return false;
  request.arguments = {argument};
  request.working_folder = working_folder;
  request.quiet = quiet;
  internal::SpawnResult spawned = internal::Spawn(request);
  if (spawned.error != 0) return false;
  if (!spawned.child.WaitFor(kHelperReportLimit)) {
    spawned.child.Detach();
    return true;
  }
  return spawned.child.ExitCode() == 0;
}

// Starts `path` directly; 0 when it runs, else the errno value.
int StartProgram(const std::string& path, const std::string& working_folder, const std::string& parameters) {
  internal::SpawnRequest request;
  request.program = path;
  request.arguments = internal::SplitWindowsCommandLine(parameters);
  request.working_folder = working_folder;
  internal::SpawnResult spawned = internal::Spawn(request);
  if (spawned.error == 0) spawned.child.Detach();
  return spawned.error;
}

bool WorkingFolderUsable(const std::string& working_folder) {
  if (working_folder.empty()) return true;
  struct stat info {};
  return stat(working_folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ToLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

bool ShellExecute(int verb, const std::string& file, const std::string& working_folder, const std::string& parameters) {
  if (verb < kShellVerbOpen || verb > kShellVerbExplore || verb == kShellVerbInstall) return false;
  if (file.empty() || !WorkingFolderUsable(working_folder)) return false;

  const std::string path = ResolvePath(file, working_folder);
  const FileKind kind = KindOf(path);
  if (kind == FileKind::kMissing) {
    if (verb == kShellVerbOpen && StartsWithUrlScheme(file)) {
      return RunHelper("xdg-open", file, working_folder, false);
    }
    return false;
  }
  switch (verb) {
    case kShellVerbOpen:
      if (kind == FileKind::kProgram) {
        const int error = StartProgram(path, working_folder, parameters);
        // An executable file the system cannot run (a desktop entry, a text file with the execute bit) is a
        // document after all.
        if (error != ENOEXEC) return error == 0;
      }
      return RunHelper("xdg-open", path, working_folder, false);
    case kShellVerbExplore: return kind == FileKind::kFolder && RunHelper("xdg-open", path, working_folder, false);
    case kShellVerbPrint: return IsRegularFile(path) && RunHelper("lp", path, working_folder, true);
    default: return false;
  }
}

bool ShellExecute(const std::string& verb, const std::string& file, const std::string& working_folder,
                  const std::string& parameters) {
  static constexpr std::pair<std::string_view, int> kVerbs[] = {{"", kShellVerbOpen},
                                                                {"open", kShellVerbOpen},
                                                                {"print", kShellVerbPrint},
                                                                {"install", kShellVerbInstall},
                                                                {"explore", kShellVerbExplore}};
  const std::string name = ToLowerAscii(verb);
  for (const auto& [text, index] : kVerbs) {
    if (name == text) return ShellExecute(index, file, working_folder, parameters);
  }
  return false;
}

bool ShellOpen(const std::string& file) { return ShellExecute(kShellVerbOpen, file, std::string(), std::string()); }

void NotifyAssociationsChanged() {
  const std::string programs = SpecialFolder(kFolderPrograms, XFolderScope::kProcess, false);
  if (programs.empty() || !WorkingFolderUsable(programs)) return;
  RunHelper("update-desktop-database", programs, std::string(), true);
}

}  // namespace kestrom
