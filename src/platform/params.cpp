// Command-line parsing and the process-wide argument list; the process command line from /proc.
#include "platform/params.h"

#include <atomic>
#include <fstream>
#include <iterator>

#include "core/ascii_text.h"
#include "platform/text_internal.h"

namespace kestrom {

namespace {

namespace text = platform_internal;

// Holds the registered TXVoParams. Initialize sets it only while it is null, and the destructor
// clears it only while it still points to that object, so the first instance keeps the slot until
// it is destroyed.
std::atomic<TXVoParams*> g_params_instance{nullptr};

// The whole command line of a process is bounded by the kernel (ARG_MAX, a quarter of the stack limit); this
// bound only keeps a broken /proc from making us allocate without end.
constexpr std::size_t kMaxCommandLineBytes = 64u << 20;

// The NUL-separated arguments of /proc/self/cmdline; empty when it cannot be read.
std::vector<std::string> ReadProcessArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  if (!file) return {};
  std::string bytes;
  char buffer[4096];
  // The loop ends when a read comes up short and sets the stream's fail state, or when the bound
  // is passed. gcount covers the final partial chunk.
  while (file && bytes.size() < kMaxCommandLineBytes) {
    file.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
  }
  // The kernel ends every argument with a NUL, so start lands exactly on the size after the last
  // one and no empty argument is added at the end. Two NULs in a row give an empty argument:
  // "a\0\0b\0" gives "a", "", "b".
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    arguments.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  return arguments;
}

// The unsigned cast keeps bytes of 0x80 and above, such as UTF-8 sequences, from being counted as
// control characters.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool NeedsQuoting(std::string_view argument) {
  // An empty argument is quoted as "" so that it is not lost between two separators.
  if (argument.empty()) return true;
  for (const char c : argument) {
    if (IsBlankOrControl(c) || c == '"') return true;
  }
  return false;
}

// Each '"' is doubled, so a"b becomes "a""b", which Dequote turns back into a"b.
std::string Quote(std::string_view text_to_quote) {
  std::string out = "\"";
  for (const char c : text_to_quote) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Whether `value` is already one quoted string that Parse reads back: it begins and ends with '"', and every
// '"' between those two is one of a doubled pair.
bool IsQuotedValue(std::string_view value) {
  // `"a""b"` passes, while `"a"b"` fails on its lone inner quote.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
  const std::string_view inner = value.substr(1, value.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '"') continue;
    if (i + 1 >= inner.size() || inner[i + 1] != '"') return false;
    ++i;
  }
  return true;
}

// The position of the ":" of a switch-like argument (begins with "-" or "/", and nothing before the ":" needs
// quoting), or npos.
std::size_t SwitchColon(std::string_view argument) {
  if (argument.empty() || (argument.front() != '-' && argument.front() != '/')) return std::string_view::npos;
  const std::size_t colon = argument.find(':');
  if (colon == std::string_view::npos) return colon;
  // A blank or quote before the colon would be split or paired by the parser, so such an argument
  // is quoted whole instead.
  for (std::size_t i = 0; i < colon; ++i) {
    if (IsBlankOrControl(argument[i]) || argument[i] == '"') return std::string_view::npos;
  }
  return colon;
}

}  // namespace

// --- TNxParams ---------------------------------------------------------------------------------------------

TNxParams::TNxParams() { Parse(ProcessCommandLine()); }

TNxParams::TNxParams(std::string_view command_line) { Parse(command_line); }

void TNxParams::Parse(std::string_view command_line) {
  Clear();
  // 1. Tabs become blanks.
  std::string line(command_line);
  for (char& c : line) {
    if (c == '\t') c = ' ';
  }
  // 2. Blanks between a pair of quotes become tabs; an unpaired quote ends this step.
  std::size_t open = line.find('"');
  while (open != std::string::npos) {
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] == ' ') line[i] = '\t';
    }
    open = line.find('"', close + 1);
  }
  // 3. Trim, then split at every single blank.
  const std::string_view trimmed = TrimAsciiBlanks(line);
  // A text that is empty or blank after trimming gives no arguments.
  if (trimmed.empty()) return;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    // Splitting at single blanks means two blanks in a row make an empty piece: "a  b" gives "a",
    // "", "b". The empty piece becomes an empty argument but never a switch.
    const std::size_t blank = trimmed.find(' ', start);
    pieces.emplace_back(trimmed.substr(start, blank == std::string_view::npos ? blank : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  // 4. Arguments, and switches from every piece after the first.
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    std::string& piece = pieces[index];
    for (char& c : piece) {
      if (c == '\t') c = ' ';
    }
    arguments_.push_back(Dequote(piece));
    if (index == 0 || piece.empty()) continue;
    // The colon is searched in the raw piece, quotes included, so `"-d:a b"` yields the name
    // `"-d`. Without a colon, the whole piece is the name and the value is empty.
    const std::size_t colon = piece.find(':');
    const std::string_view whole(piece);
    const std::string_view name = whole.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : Dequote(whole.substr(colon + 1));
    // Assigning overwrites any earlier entry, so the last switch of a name wins.
    switches_[NormalizeSwitchName(name)] = value;
  }
}

bool TNxParams::HasSwitch(std::string_view name) const {
  return switches_.find(NormalizeSwitchName(name)) != switches_.end();
}

std::string TNxParams::SwitchValue(std::string_view name) const {
  const auto found = switches_.find(NormalizeSwitchName(name));
  return found == switches_.end() ? std::string() : found->second;
}

void TNxParams::Clear() {
  arguments_.clear();
  switches_.clear();
}

std::string TNxParams::Dequote(std::string_view text_to_dequote) {
  if (text_to_dequote.empty() || text_to_dequote.front() != '"') return std::string(text_to_dequote);
  std::string taken;
  std::size_t pos = 1;
  // Scanning starts after the opening quote and stops at the first quote that is not doubled.
  while (pos < text_to_dequote.size()) {
    if (text_to_dequote[pos] == '"') {
      if (pos + 1 < text_to_dequote.size() && text_to_dequote[pos + 1] == '"') {
        taken.push_back('"');
        pos += 2;
        continue;
      }
      ++pos;  // the closing quote
      break;
    }
    taken.push_back(text_to_dequote[pos]);
    ++pos;
  }
  const bool at_end = pos >= text_to_dequote.size();
  // `"abc` runs to the end without a 'c'-ending quote, so it is returned unchanged. `""x` takes
  // nothing and does not end with '"', so it also stays. `"a b"c` stops before 'c' with "a b"
  // taken, so it gives a b.
  if ((taken.empty() || at_end) && text_to_dequote.back() != '"') return std::string(text_to_dequote);
  return taken;
}

std::string TNxParams::NormalizeSwitchName(std::string_view name) {
  const std::string lower = text::LowerCase(name);
  std::string_view rest(lower);
  while (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return std::string(rest);
}

std::string TNxParams::ProcessCommandLine() { return JoinCommandLine(ReadProcessArguments()); }

std::string TNxParams::JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (index > 0) line.push_back(' ');
    if (!NeedsQuoting(argument)) {
      line += argument;
      continue;
    }
    // Index 0 is never split at a colon, because Parse never reads its first piece as a switch.
    const std::size_t colon = index > 0 ? SwitchColon(argument) : std::string_view::npos;
    if (colon == std::string_view::npos) {
      line += Quote(argument);
      continue;
    }
    const std::string_view value = std::string_view(argument).substr(colon + 1);
    // The name and colon go out unquoted, and only the value is quoted.
    line.append(argument, 0, colon + 1);
    if (IsQuotedValue(value)) {
      line += value;
    } else {
      line += Quote(value);
    }
  }
  return line;
}

// --- TXVoParams --------------------------------------------------------------------------------------------

TXVoParams::TXVoParams() : arguments_(ReadProcessArguments()) {}

TXVoParams::TXVoParams(int argc, const char* const* argv) {
  if (argv == nullptr) return;
  // Copying stops at the first null entry, even when argc counts further.
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments_.emplace_back(argv[i]);
}

TXVoParams::TXVoParams(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

TXVoParams::~TXVoParams() {
  // A compare-exchange is used so that destroying an instance that never became Instance() leaves
  // the registered one in place.
  TXVoParams* expected = this;
  g_params_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

TXVoParams* TXVoParams::Instance() { return g_params_instance.load(std::memory_order_acquire); }

void TXVoParams::Initialize() {
  // The base initialisation runs before registration. A second instance finds the slot taken and
  // is not registered.
  TXObject::Initialize();
  TXVoParams* expected = nullptr;
  g_params_instance.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

std::int32_t TXVoParams::IndexOf(std::string_view text_to_find) const {
  // A colon makes the text a prefix: IndexOf("/d:") matches "/D:/tmp", while IndexOf("/d") matches
  // only an argument equal to "/d" in any case.
  const bool prefix = text_to_find.find(':') != std::string_view::npos;
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    const bool match = prefix ? text::StartsTextIgnoringCase(arguments_[i], text_to_find)
                              : EqualsIgnoringAsciiCase(arguments_[i], text_to_find);
    if (match) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace kestrom
