// Reading and checking the setup program's switches, and writing the unattended ones back for a new program.
#include "wizard/setup_switches.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "wizard/self_update.h"

namespace kestrom {

namespace {

namespace fs = std::filesystem;

// The switches a restarted copy receives from its predecessor; they are read by the engine.
constexpr std::array<std::string_view, 3> kRestartSwitches{"mode", "lg", "d"};

// Joins a relative path onto the working folder, then normalizes it lexically without touching the
// file system. For example, "logs/../a.log" with working folder "/home/u" gives "/home/u/a.log".
std::string Absolute(const std::string& path, const std::string& working_folder) {
  fs::path result(path);
  if (result.is_relative()) result = fs::path(working_folder) / result;
  return result.lexically_normal().string();
}

// Splits the value on commas, and each piece must be fully decimal and at most 255. An empty value
// gives an empty list, which means no optional components; "5,12" gives {5, 12}.
std::vector<std::uint8_t> ReadComponents(std::string_view argument, std::string_view value) {
  std::vector<std::uint8_t> components;
  if (value.empty()) return components;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    // With no comma left, the length is npos, so the piece runs to the end of the value.
    const std::string_view piece = value.substr(start, comma == std::string_view::npos ? comma : comma - start);
    unsigned number = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    // An empty piece (as in "1,,2" or "1,") fails here, and so do trailing text like "5x", a sign,
    // or a number too large for unsigned. The range check comes before the narrowing cast.
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() || number > 255) {
      throw ESetupUsage("\"" + std::string(argument) + "\": \"" + std::string(piece) +
                        "\" is not a component number (0 to 255); write the numbers separated by commas");
    }
    components.push_back(static_cast<std::uint8_t>(number));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return components;
}

// Refuses an absolute menu folder or any ".." part. "Tools/Sub" passes; "/Tools" and "Tools/../x"
// raise.
void CheckGroup(std::string_view argument, const std::string& group) {
  const fs::path path(group);
  bool leaves = path.is_absolute();
  for (const fs::path& part : path) leaves = leaves || part == "..";
  if (leaves) {
    throw ESetupUsage("\"" + std::string(argument) +
                      "\": the menu folder must stay inside the menu (no leading "
                      "\"/\", no \"..\")");
  }
}

}  // namespace

const char* const kSetupUsage =
    "usage: kestrom [-silent] [-folder:PATH] [-group:NAME] [-components:N,N,...] [-log:FILE] [-help]\n"
    "  -silent              install without a window, in typical mode, answering every question with its "
    "default\n"
    "  -folder:PATH         the install folder\n"
    "  -group:NAME          the menu folder\n"
    "  -components:N,N,...  the optional components to install, by number (empty: none)\n"
    "  -log:FILE            write a log of the run to FILE (appended)\n"
    "exit status: 0 installed, 1 failed, 2 bad command line, 3 cancelled";

// Index 0 is the program path. Only the text before the first ':' is the switch name. Its value
// comes from TNxParams, so every occurrence of a repeated switch sees the last one's value.
XSetupSwitches ReadSetupSwitches(const TNxParams& params, const std::string& working_folder) {
  XSetupSwitches switches;
  const std::vector<std::string>& arguments = params.Arguments();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) continue;
    const std::string name = TNxParams::NormalizeSwitchName(std::string_view(argument).substr(0, argument.find(':')));
    const bool has_value = argument.find(':') != std::string::npos;
    // This runs before the restart-switch check, so even "mode:x" without a leading "-" or "/"
    // raises.
    if (argument.front() != '-' && argument.front() != '/') {
      throw ESetupUsage("\"" + argument + "\" is not a switch (switches start with \"-\" or \"/\")");
    }
    if (std::find(kRestartSwitches.begin(), kRestartSwitches.end(), name) != kRestartSwitches.end()) continue;
    // The last switch of a name wins, as in TNxParams.
    const std::string value = params.SwitchValue(name);
    // Help only sets the flag and reading goes on, so a later bad switch still raises.
    if (name == "help" || name == "h" || name == "?") {
      switches.Help = true;
    } else if (name == "silent") {
      if (has_value) throw ESetupUsage("\"" + argument + "\": -silent takes no value");
      switches.Silent = true;
    } else if (name == "folder" || name == "log" || name == "group") {
      // "-folder" and "-folder:" both land here, since both give an empty value.
      if (value.empty()) throw ESetupUsage("\"" + argument + "\": -" + name + " needs a value after \":\"");
      if (name == "folder") {
        std::string folder = Absolute(value, working_folder);
        // The trailing "/" keeps XInstallChoices::Folder's rule.
        if (!folder.ends_with('/')) folder += '/';
        switches.Choices.Folder = folder;
      } else if (name == "log") {
        switches.LogFile = Absolute(value, working_folder);
      } else {
        CheckGroup(argument, value);
        switches.Choices.Group = value;
      }
    } else if (name == "components") {
      // "-components:" with nothing after the colon is accepted and selects no components;
      // "-components" without the colon is refused.
      if (!has_value) throw ESetupUsage("\"" + argument + "\": -components needs a list after \":\"");
      switches.Choices.Components = ReadComponents(argument, value);
    } else {
      throw ESetupUsage("unknown switch \"" + argument + "\"");
    }
  }
  return switches;
}

// Emits silent, folder, group, components, log in that order, space-separated. Paths are quoted;
// numbers are not. An empty component list still emits "-components:", which ReadSetupSwitches
// reads back as none. For example, Silent with {5} gives "-silent -components:5".
std::string XSetupSwitches::Forwarded() const {
  std::string line;
  const auto add = [&line](const std::string& text) {
    if (!line.empty()) line += ' ';
    line += text;
  };
  if (Silent) add("-silent");
  if (Choices.Folder) add("-folder:" + QuotedForSplitting(*Choices.Folder));
  if (Choices.Group) add("-group:" + QuotedForSplitting(*Choices.Group));
  if (Choices.Components) {
    std::string list;
    for (const std::uint8_t component : *Choices.Components) {
      if (!list.empty()) list += ',';
      list += std::to_string(component);
    }
    add("-components:" + list);
  }
  if (LogFile) add("-log:" + QuotedForSplitting(*LogFile));
  return line;
}

}  // namespace kestrom
