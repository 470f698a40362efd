// Profile files: parsing into lines, the key and section edits, and writing back under a lock.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/ascii_text.h"
#include "platform/case_fold.h"
#include "platform/file_change_watch.h"
#include "platform/file_stream.h"
#include "platform/special_folders.h"
#include "platform/vo_system.h"

namespace kestrom {

namespace {

namespace fs = std::filesystem;

std::string Trim(const std::string& text) { return std::string(TrimAsciiBlanks(text)); }

// Names are compared after case folding. If either name cannot be folded, the two must match byte
// for byte.
bool SameName(const std::string& a, const std::string& b) {
  const auto folded_a = platform::FoldCase(a);
  const auto folded_b = platform::FoldCase(b);
  return folded_a && folded_b ? *folded_a == *folded_b : a == b;
}

// A profile file as lines, with the file's line ending kept.
struct ProfileText {
  std::vector<std::string> lines;
  // Parse sets this to "\r\n" when the text holds any CRLF. Text then ends every line, the last
  // included, with it.
  std::string eol = "\n";

  // The section header "[name]" of a line, if it is one.
  static std::optional<std::string> SectionOf(const std::string& line) {
    const std::string trimmed = Trim(line);
    // "[" alone is not a header, and "[abc" without ']' is neither a header nor a key. Text after
    // the first ']' is ignored, so "[a] ; note" names section "a".
    if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
    const std::size_t close = trimmed.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(trimmed.substr(1, close - 1));
  }
  // The key of a "key=value" line, if it is one (comments start with ";" or "#").
  static std::optional<std::string> KeyOf(const std::string& line) {
    const std::string trimmed = Trim(line);
    // Comment lines and any line starting with '[' are never keys, and neither is a line without
    // '='. The key is the trimmed text before the first '=', so " Name = x=y" gives "Name".
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#' || trimmed[0] == '[') return std::nullopt;
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return std::nullopt;
    return Trim(trimmed.substr(0, equals));
  }

  // [first, end) of the section's body (after its header), or nullopt.
  std::optional<std::pair<std::size_t, std::size_t>> FindSection(const std::string& name) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto found = SectionOf(lines[i]);
      // Only the first matching header counts. A later section of the same name is never read or
      // changed.
      if (!found || !SameName(*found, name)) continue;
      std::size_t end = i + 1;
      while (end < lines.size() && !SectionOf(lines[end])) ++end;
      // The body runs to the next header or to the end of the lines. For example, headers at 0 and
      // 4 give the body [1, 4).
      return std::make_pair(i + 1, end);
    }
    return std::nullopt;
  }

  // Where a new line of the section goes: after its last line that is not blank.
  std::size_t InsertionPoint(std::size_t first, std::size_t end) const {
    // Blank lines at the end of a section stay after the new key. For example, body lines "a=1",
    // "", "" from 2 to 5 give 3, right after "a=1".
    std::size_t at = end;
    while (at > first && Trim(lines[at - 1]).empty()) --at;
    return at;
  }

  std::size_t AddSection(const std::string& name) {
    // A blank line separates the new header from a last line that is not blank. The returned
    // index, just past the header, serves as both first and end of the empty body.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + name + "]");
    return lines.size();
  }

  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + eol;
    return text;
  }
};

ProfileText Parse(const std::string& text) {
  ProfileText profile;
  // One CRLF anywhere makes every line CRLF when written back, including lines that had only LF.
  if (text.find("\r\n") != std::string::npos) profile.eol = "\r\n";
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    // getline splits on LF, and the CR of a CRLF is dropped here. Empty text yields no lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    profile.lines.push_back(line);
  }
  return profile;
}

// Holds the lock file of a profile while it is read, changed and written.
class ProfileLock {
 public:
  explicit ProfileLock(const std::string& path) {
    // The lock file stays; a watch learns of it the first time it is made.
    if (!WatchBeforeFileChange(path + ".lock")) return;
    // flock blocks until every other holder has closed its descriptor. The exclusive lock lasts as
    // long as this object, because the destructor's close releases it.
    descriptor_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX) != 0) {
      ::close(descriptor_);
      descriptor_ = -1;
    }
  }
  ~ProfileLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  bool Held() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

// Reads the profile at `path`, lets `edit` change it and writes it back when it changed.
template <class Edit>
bool EditProfile(const std::string& file_name, Edit edit) {
  const std::string path = ProfilePath(file_name);
  if (path.empty()) return false;
  const fs::path folder = fs::path(path).parent_path();
  std::error_code error;
  // The folder is not created here, so a missing folder makes the edit fail. ProfilePath has
  // already created the Windows folder.
  if (!fs::is_directory(folder, error)) return false;
  ProfileLock lock(path);
  if (!lock.Held()) return false;
  std::string text;
  // A missing file reads as empty text. The edit then starts from no lines, and the write creates
  // the file.
  if (fs::exists(path, error)) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  ProfileText profile = Parse(text);
  edit(profile);
  const std::string updated = profile.Text();
  // Unchanged output skips the write and counts as success. Because Text ends every line with eol,
  // a file without a final line ending is rewritten even when the edit changed nothing.
  if (updated == text) return true;
  return ReplaceFileContents(path, updated.data(), updated.size(), nullptr);
}

}  // namespace

std::string ProfilePath(const std::string& file_name) {
  const bool relative = file_name.empty() || file_name.front() != '/';
  // An absolute path is used as given unless its file name is win.ini, in any case. That name is
  // redirected into the Windows folder, whatever folder it named.
  if (!relative && !SameName(fs::path(file_name).filename().string(), "win.ini")) return file_name;
  std::string windows;
  // The Windows folder comes from TXVoSystem when it reports one, otherwise "kestrom/" after the
  // XDG config folder. With neither, the result is empty and callers fail or return the default.
  if (const TXVoSystem* system = TXVoSystem::Instance()) windows = system->WindowsFolder();
  if (windows.empty()) {
    const std::string config = XdgConfigHome();
    if (!config.empty()) windows = config + "kestrom/";
  }
  if (windows.empty()) return {};
  std::error_code error;
  // Created on every resolution, with errors ignored. A failure shows up later, when the folder is
  // checked or the file opened.
  fs::create_directories(windows, error);
  const std::string name = relative ? file_name : fs::path(file_name).filename().string();
  // An empty name means "win.ini".
  return windows + (name.empty() ? "win.ini" : name);
}

bool WritePrivateProfileString(const std::string& section, const std::optional<std::string>& key,
                               const std::optional<std::string>& value, const std::string& file_name) {
  return EditProfile(file_name, [&](ProfileText& profile) {
    auto found = profile.FindSection(section);
    if (!key) {
      // Erases from the header (first - 1) through the body. Any blank lines before the header
      // stay.
      if (found)
        profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(found->first - 1),
                            profile.lines.begin() + static_cast<std::ptrdiff_t>(found->second));
      return;
    }
    if (!found) {
      // Deleting a key from a missing section changes nothing, so no empty section is added.
      if (!value) return;
      const std::size_t start = profile.AddSection(section);
      found = std::make_pair(start, start);
    }
    for (std::size_t i = found->first; i < found->second; ++i) {
      const auto existing = ProfileText::KeyOf(profile.lines[i]);
      if (!existing || !SameName(*existing, *key)) continue;
      if (value) {
        // The key keeps the case it was first written with. The spacing around "=" is rewritten to
        // a plain "key=value".
        profile.lines[i] = *existing + "=" + *value;
      } else {
        // Only the first matching key is changed or removed; duplicates further down stay.
        profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return;
    }
    if (value) {
      const std::size_t at = profile.InsertionPoint(found->first, found->second);
      profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at), *key + "=" + *value);
    }
  });
}

bool WriteProfileString(const std::string& section, const std::optional<std::string>& key,
                        const std::optional<std::string>& value) {
  return WritePrivateProfileString(section, key, value, "win.ini");
}

bool WritePrivateProfileSection(const std::string& section, const std::vector<std::string>& lines,
                                const std::string& file_name) {
  return EditProfile(file_name, [&](ProfileText& profile) {
    auto found = profile.FindSection(section);
    // A missing section is added even when `lines` is empty, which leaves an empty header in the
    // file.
    if (!found) {
      const std::size_t start = profile.AddSection(section);
      found = std::make_pair(start, start);
    }
    // The keys go; comments and blank lines stay; the new lines follow the section's last kept line.
    std::vector<std::string> kept;
    for (std::size_t i = found->first; i < found->second; ++i) {
      if (!ProfileText::KeyOf(profile.lines[i])) kept.push_back(profile.lines[i]);
    }
    // For example, the body ";c", "a=1", "", "" keeps ";c", "", "". The two blanks move after the
    // new lines, giving ";c", the new lines, "", "".
    std::size_t trailing_blanks = 0;
    while (!kept.empty() && Trim(kept.back()).empty()) {
      kept.pop_back();
      ++trailing_blanks;
    }
    kept.insert(kept.end(), lines.begin(), lines.end());
    kept.insert(kept.end(), trailing_blanks, std::string());
    profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(found->first),
                        profile.lines.begin() + static_cast<std::ptrdiff_t>(found->second));
    profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(found->first), kept.begin(), kept.end());
  });
}

bool WriteProfileSection(const std::string& section, const std::vector<std::string>& lines) {
  return WritePrivateProfileSection(section, lines, "win.ini");
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, const std::string& file_name) {
  const std::string path = ProfilePath(file_name);
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file, like an empty path, gives the default.
  if (path.empty() || !in) return default_value;
  const ProfileText profile = Parse(std::string(std::istreambuf_iterator<char>(in), {}));
  const auto found = profile.FindSection(section);
  if (!found) return default_value;
  for (std::size_t i = found->first; i < found->second; ++i) {
    const auto existing = ProfileText::KeyOf(profile.lines[i]);
    if (!existing || !SameName(*existing, key)) continue;
    const std::string& line = profile.lines[i];
    // The value is everything after the first '=', trimmed, so "k = a=b " gives "a=b". A present
    // but empty value returns "" rather than the default.
    return Trim(line.substr(line.find('=') + 1));
  }
  return default_value;
}

}  // namespace kestrom
