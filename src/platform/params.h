// Command-line parameters: the parser TNxParams and the process-wide argument list TXVoParams.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"

namespace kestrom {

// A command line parsed into arguments and switches by the program's switch rules:
//
//   TNxParams params("setup -lg:1050 -d:\"/tmp/a b/setup_bkp\"");
//   params.SwitchValue("LG") == "1050"; params.SwitchValue("/d") == "/tmp/a b/setup_bkp";
//
// The text is a whole command line: its first argument is the program path and is never read as a switch.
// Arguments keep the text of their piece, without surrounding double quotes; switches map the normalised name
// (lower case, leading "-" then leading "/" removed) to the value after the first ":" without its surrounding
// double quotes. A later switch of the same name wins.
//
// Details decided here:
// - "Trim" removes the characters with codes 0 to 32 at both ends of the whole text (the runtime's Trim); an
//   empty or blank text gives no arguments.
// - Tabs become blanks for good (step 1), also inside quotes.
// - Removing surrounding quotes follows the runtime's AnsiDequotedStr exactly (see Dequote).
// - A switch is read from the piece (tabs turned back into blanks), not from the unquoted argument, as step 4
//   says: `-d:"a b"` is the switch "d" = "a b", while `"-d:a b"` is the switch `"-d` = `a b"`.
// - Letter case of switch names is lowered with the Unicode simple mapping (ASCII names are the usual case).
//
// Thread-safety: a value type; const operations may run on several threads at once.
class TNxParams {
 public:
  // Parses the process's own command line (see ProcessCommandLine).
  TNxParams();
  // Parses `command_line`.
  explicit TNxParams(std::string_view command_line);

  // Replaces the contents by the parse of `command_line`.
  void Parse(std::string_view command_line);

  // Whether the switch `name` is present; `name` is normalised as a parsed switch name ("-LG", "/lg" and "lg"
  // are the same switch).
  bool HasSwitch(std::string_view name) const;
  // The switch's value, empty when the switch is absent (or present without a value).
  std::string SwitchValue(std::string_view name) const;

  // Empties both the arguments and the switches.
  void Clear();

  const std::vector<std::string>& Arguments() const { return arguments_; }
  const std::map<std::string, std::string>& Switches() const { return switches_; }

  // Removes surrounding double quotes the way the runtime's AnsiDequotedStr does: a text that does not begin
  // with '"' is returned as it is; otherwise the characters after it up to the first single '"' are taken,
  // each '""' giving one '"'. The taken text is the result, except that the original text is returned when
  // (the taken text is empty or the taking stopped at the end of the text) and the text does not end with '"'.
  // So
  // `"a ""b"""` gives `a "b"`, `"abc` (no closing quote) and `""x` stay as they are, `"a b"c` gives `a b`.
  static std::string Dequote(std::string_view text);

  // A switch name as the dictionary stores it: lower case, then leading "-" removed, then leading "/" removed.
  static std::string NormalizeSwitchName(std::string_view name);

  // The process's command line as one text, made from /proc/self/cmdline so that Parse reads it back into the
  // same arguments: see JoinCommandLine. Empty when the file cannot be read.
  static std::string ProcessCommandLine();

  // Joins an argument vector into a command line that Parse reads back, separated by single blanks. An
  // argument that is empty or contains a character with a code of 0 to 32 or a '"' is quoted, a '"' inside
  // being doubled:
  // - a switch-like argument (after the first: begins with "-" or "/", has a ":" and no blank, control
  //   character or '"' before it) gets only its value quoted, so that the name stays readable:
  //   `-d:/tmp/a b` becomes `-d:"/tmp/a b"` (switch "d" = "/tmp/a b", argument text `-d:"/tmp/a b"`, which is
  //   what Windows shows for the same switch); a value that is already quoted the way Parse reads it
  //   (`-d:"/tmp/a b"`, as the self-update restart writes it) is kept as it is;
  // - any other argument is quoted whole: `/opt/My App/setup` becomes `"/opt/My App/setup"`.
  // Each argument thus holds an even number of '"', so the quote pairing of the parser never crosses from one
  // argument into another. Limits: tabs come back as blanks; a non-switch argument with a ":" is read back as a
  // switch as well, like any argument.
  static std::string JoinCommandLine(const std::vector<std::string>& arguments);

 private:
  std::vector<std::string> arguments_;
  std::map<std::string, std::string> switches_;
};

// The process-wide argument list, as the runtime splits it (argv: index 0 is the program path), created once at
// start-up. The first instance created becomes Instance() until it is destroyed.
//
//   XOwned<TXVoParams> params(XCreate<TXVoParams>(argc, argv));
//   if (TXVoParams::Instance()->Has("/demo")) ...
//
// Thread-safety: created and destroyed on the main thread; the arguments never change, so the queries may run
// on any thread.
class TXVoParams : public TXObject {
 public:
  KX_CLASS(TXVoParams, TXObject)

  // The arguments of this process, read from /proc/self/cmdline (empty when it cannot be read).
  TXVoParams();
  // The arguments as main received them; a null argv gives an empty list.
  TXVoParams(int argc, const char* const* argv);
  // The given arguments (for tests and embedders).
  explicit TXVoParams(std::vector<std::string> arguments);
  ~TXVoParams() override;

  // The first instance still alive, or null.
  static TXVoParams* Instance();

  // The position of the first matching argument, from index 0 (the program path), or -1. When `text` contains
  // ":", an argument matches when it begins with `text` ignoring letter case (Unicode simple case mapping);
  // otherwise when it equals `text` ignoring the case of the letters a to z.
  std::int32_t IndexOf(std::string_view text) const;
  // IndexOf(text) >= 0.
  bool Has(std::string_view text) const { return IndexOf(text) >= 0; }

  std::int32_t Count() const { return static_cast<std::int32_t>(arguments_.size()); }
  const std::vector<std::string>& Arguments() const { return arguments_; }

 protected:
  void Initialize() override;

 private:
  std::vector<std::string> arguments_;
};

}  // namespace kestrom
