// Replacing the running setup program by a newer one: the backup name and the restart command line.
//
// TXInstallWizardEngine::SwapExecutable (install_wizard_engine.h) moves the running executable aside to its
// backup name, writes the new program in its place and starts it with the restart command line; the new
// program's ReadCommandLine reads that line back and deletes the backup named in its "-d:" switch.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_version.h"

namespace kestrom {

// The free name that the running executable `executable` moves to while its successor takes its place: its
// folder, its file name without extension, "_bkp" and the extension ("/opt/a/setup.bin" gives
// "/opt/a/setup_bkp.bin", "/opt/a/setup" gives "/opt/a/setup_bkp"). When anything (file, folder, symbolic link,
// even a dangling one) has that name, the first free one of "_bkp1", "_bkp2", ... before the extension. The
// extension is the file name's text from its last "." on, unless that "." starts the file name (".setup" has
// none and gives ".setup_bkp"). Any thread.
std::string BackupExecutableName(const std::string& executable);

// The switches the new setup program is started with: "-mode:t" when `typical`, else "-mode:a"; " -lg:" and
// `lg_id` in decimal; and, only when `backup` is not empty, " -d:" and `backup` in double quotes, each '"' in it
// doubled, and each run of backslashes that comes before a '"' (one of the path or the closing one) doubled, so
// that splitting by the Windows rules (ShellExecute) gives exactly `backup` back:
//   RestartCommandLine(true, 9, "/opt/a b/setup_bkp1") == "-mode:t -lg:9 -d:\"/opt/a b/setup_bkp1\"".
// `forwarded` (the unattended switches of this run, already quoted) follows, after a blank, when not empty.
// Any thread.
std::string RestartCommandLine(bool typical, std::uint32_t lg_id, const std::string& backup,
                               const std::string& forwarded = {});

// `text` in double quotes for a command line that is split by the Windows rules: each '"' doubled, and each
// run of backslashes before a '"' doubled (those rules read two backslashes before a quote as one). Any thread.
std::string QuotedForSplitting(const std::string& text);

// Why the setup program `program` (its bytes) may not take the place of the running one, or empty when it may.
// Without a built-in update key (`public_key` empty) every program may, as before signatures. With one:
//   - `signature` (the answer's "setup_sig") must be the base64 Ed25519 signature of exactly these bytes by that
//     key: a missing, malformed or wrong signature is refused;
//   - the program's file version (its version note) must not be lower than `running`, the running program's
//     (a program without a version counts as 0.0.0.0): an older program, however validly signed, is a
//     downgrade and refused.
// Any thread.
std::string SetupProgramRefusal(std::span<const std::uint8_t> program, std::string_view signature,
                                std::string_view public_key, const TNxVersion& running);

}  // namespace kestrom
