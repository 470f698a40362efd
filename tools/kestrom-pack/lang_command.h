// kestrom-pack lang: building language packs from words files and showing what a pack holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace kestrom::pack_tool {

// The "lang" subcommand group:
//   kestrom-pack lang build WORDS -o PACK.xlg [--name NAME --lgid N --iso CODE --english-name NAME
//                                             --app-id N --app-ver N --revision R --author A --contact C
//                                             --comments C --no-check]
//   kestrom-pack lang show PACK.xlg [--app-id N --app-ver N]
// Exit status as the other subcommands: 0 success, 1 a fault (unreadable or damaged input, a words file with
// problems, a pack that does not load), 2 bad usage.
class LangCommand {
 public:
  // Adds the group to `app`.
  explicit LangCommand(CLI::App& app);

  // Whether the command line chose this group.
  bool Parsed() const;
  // Runs the chosen subcommand; answers the exit status.
  int Run() const;

 private:
  int Build() const;
  int Show() const;

  CLI::App* lang_ = nullptr;
  CLI::App* build_ = nullptr;
  CLI::App* show_ = nullptr;

  std::string input_;
  std::string output_;
  std::optional<std::string> name_;
  std::optional<std::uint32_t> lg_id_;
  std::optional<std::string> iso_;
  std::optional<std::string> english_name_;
  std::optional<std::uint32_t> app_id_;
  std::optional<std::uint32_t> app_ver_;
  std::optional<std::string> revision_;
  std::optional<std::string> author_;
  std::optional<std::string> contact_;
  std::optional<std::string> comments_;
  bool no_check_ = false;
};

}  // namespace kestrom::pack_tool
