// The setup program's self-replacement: backup name, restart command line and the engine's SwapExecutable.
#include "wizard/self_update.h"

#include <cassert>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "core/event_log.h"
#include "core/exceptions.h"
#include "core/stream.h"
#include "core/window_system.h"
#include "install/model/install_state.h"
#include "net/ed25519.h"
#include "platform/file_ops.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/temporary_files.h"
#include "wizard/install_wizard_engine.h"

namespace kestrom {

namespace {

namespace fs = std::filesystem;

// The new program's name in the temporary folder begins with this.
constexpr char kTemporaryPrefix[] = "tmp";
// The pause between moving the old executable aside and writing the new one, for the file system to settle.
constexpr std::chrono::milliseconds kSettleDelay{100};
// The new program's permissions when the old executable's cannot be read.
constexpr fs::perms kDefaultProgramPermissions = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec;

// The permission bits the new program gets: those of `executable` (without set-id and sticky bits), at least
// the owner's execute permission.
fs::perms NewProgramPermissions(const std::string& executable) {
  std::error_code error;
  const fs::file_status status = fs::status(executable, error);
  const fs::perms old = error || status.permissions() == fs::perms::unknown ? kDefaultProgramPermissions
                                                                            : status.permissions() & fs::perms::all;
  return old | fs::perms::owner_exec;
}

// Writes the whole of `stream`, from its start, to `target` (replacing it through a flushed temporary file) and
// gives it `permissions`. False with the reason in `error`; nothing written by this call is left at `target`.
bool WriteProgram(XStream& stream, const std::string& target, fs::perms permissions, std::string& error) {
  std::vector<std::uint8_t> bytes;
  try {
    stream.SetPosition(0);
    const std::int64_t size = stream.Size();
    if (size < 0 || static_cast<std::uint64_t>(size) > bytes.max_size()) {
      error = "the new setup program's size (" + std::to_string(size) + " bytes) cannot be held";
      return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
  } catch (const std::exception& failure) {  // a stream error, or no memory for the copy
    error = std::string("the new setup program cannot be read: ") + failure.what();
    return false;
  }
  if (!ReplaceFileContents(target, bytes.data(), bytes.size(), &error, XFileDurability::kFlushNow)) return false;
  std::error_code failure;
  fs::permissions(target, permissions, fs::perm_options::replace, failure);
  if (failure) {
    error = target + ": cannot be made executable (" + failure.message() + ")";
    DeleteFileClearingAttributes(target);
    return false;
  }
  return true;
}

}  // namespace

std::string QuotedForSplitting(const std::string& text) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      quoted += c;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes, '\\');
      quoted += "\"\"";
    } else {
      quoted += c;
    }
    backslashes = 0;
  }
  quoted.append(backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string BackupExecutableName(const std::string& executable) {
  const std::size_t extension = FileExtensionStart(executable);
  return UniqueFileName(executable.substr(0, extension) + "_bkp" + executable.substr(extension));
}

std::string RestartCommandLine(bool typical, std::uint32_t lg_id, const std::string& backup,
                               const std::string& forwarded) {
  std::string command_line = typical ? "-mode:t" : "-mode:a";
  command_line += " -lg:" + std::to_string(lg_id);
  if (!backup.empty()) command_line += " -d:" + QuotedForSplitting(backup);
  if (!forwarded.empty()) command_line += " " + forwarded;
  return command_line;
}

void TXInstallWizardEngine::SwapExecutable(XStream& stream) {
  assert((!HasWindowSystem() || WindowSystem().IsMainThread()) && "SwapExecutable runs on the main thread");
  const fs::perms permissions = NewProgramPermissions(ExecutablePath);
  const std::string backup = BackupExecutableName(ExecutablePath);
  const bool moved_aside = RenameFileNoReplace(ExecutablePath, backup);
  std::string target = ExecutablePath;
  if (!moved_aside) {
    // The executable stays where it is (a read-only folder, a file that may not be renamed): the new program
    // goes to the temporary folder. Windows appends ".exe" to such a name so that the file counts as a program;
    // here the execute permission does that, so the new program keeps the running one's own extension (usually
    // none).
    target = CreateTemporaryFile(kTemporaryPrefix, ExecutablePath.substr(FileExtensionStart(ExecutablePath)));
    if (target.empty()) {
      throw Exception("The new setup program cannot be saved: no temporary file can be created in \"" +
                      TemporaryFolder() + "\"");
    }
  }
  std::this_thread::sleep_for(kSettleDelay);
  std::string error;
  if (!WriteProgram(stream, target, permissions, error)) {
    // The old program must stay usable under its own name: moved back, or never moved (then the empty
    // temporary file goes).
    if (!moved_aside) {
      DeleteFileClearingAttributes(target);
    } else if (!RenameFileNoReplace(backup, ExecutablePath)) {
      error += "; the previous setup program is kept as \"" + backup + "\"";
    }
    throw Exception("The new setup program cannot be saved as \"" + target + "\": " + error);
  }
  const std::string command_line =
      RestartCommandLine(Typical, InstallState().InstallLgID, moved_aside ? backup : std::string(), ForwardedSwitches);
  LogInfo("update", "the new setup program \"" + target + "\" starts with " + command_line);
  ShellExecute(kShellVerbOpen, target, std::string(), command_line);
  if (HasWindowSystem()) WindowSystem().PostQuitMessage(0);
}

std::string SetupProgramRefusal(std::span<const std::uint8_t> program, std::string_view signature,
                                std::string_view public_key, const TNxVersion& running) {
  if (public_key.empty()) return {};
  if (signature.empty()) return "the answer carries no signature (setup_sig) for the new setup program";
  if (!VerifyEd25519(public_key, program.data(), program.size(), signature)) {
    return "the new setup program's signature (setup_sig) is not valid for its bytes and this program's key";
  }
  const TNxVersion offered = ReadFileVersion(program);
  const auto parts = [](const TNxVersion& version) {
    return std::tie(version.Major, version.Minor, version.Release, version.Build);
  };
  if (parts(offered) < parts(running)) {
    return "the new setup program's version " + offered.ToString() + " is lower than this program's " +
           running.ToString();
  }
  return {};
}

}  // namespace kestrom
