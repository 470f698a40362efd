// CreateShortcut: a desktop entry written atomically, made executable and trusted on the user's desktop.
#include "platform/shortcut.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/file_change_watch.h"
#include "platform/process_internal.h"
#include "platform/shortcut_internal.h"
#include "platform/special_folders.h"
#include "platform/storage_failure.h"
#include "platform/temporary_names.h"

namespace kestrom {

namespace {

// How long `gio set` may take to mark a desktop link trusted before it is stopped.
constexpr std::chrono::milliseconds kTrustLimit{2000};
// Temporary names tried before giving up (another writer might pick the same ones).
constexpr int kTemporaryNameAttempts = 100;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

[[noreturn]] void RaiseSystemError(const std::string& link_path, const std::string& what, int error) {
  NoteWriteFailure(error);
  throw EShortcutError("shortcut \"" + link_path + "\": " + what + ": " + std::system_category().message(error), error);
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code error_a;
  std::error_code error_b;
  const std::filesystem::path canonical_a = std::filesystem::weakly_canonical(a, error_a);
  const std::filesystem::path canonical_b = std::filesystem::weakly_canonical(b, error_b);
  if (!error_a && !error_b) {
    return WithoutTrailingSlashes(canonical_a.string()) == WithoutTrailingSlashes(canonical_b.string());
  }
  return WithoutTrailingSlashes(a) == WithoutTrailingSlashes(b);
}

// The link's file name without its extension (a leading "." starts no extension).
std::string EntryName(const std::string& link_path) {
  const std::size_t slash = link_path.rfind('/');
  std::string name = slash == std::string::npos ? link_path : link_path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Writes `content` to a new file in `folder` with the umask's permissions (plus owner execute when asked)
// and renames it to `link_path`. The temporary file is removed again on any failure.
void WriteReplacing(const std::string& link_path, const std::string& folder, const std::string& content,
                    bool executable) {
  // The watch learns of the change before the temporary file exists (see ReplaceFileContentsFrom).
  if (!WatchBeforeFileChange(link_path)) {
    RaiseSystemError(link_path, "cannot keep the link it replaces", errno != 0 ? errno : EIO);
  }
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temporary = folder + "/.kestrom-link-" + TemporaryNameSuffix() + ".tmp";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) RaiseSystemError(link_path, "cannot create a file in \"" + folder + "\"", errno);
  }
  if (fd < 0) RaiseSystemError(link_path, "no free temporary name in \"" + folder + "\"", EEXIST);

  auto fail = [&](const std::string& what, int error) {
    close(fd);
    unlink(temporary.c_str());
    RaiseSystemError(link_path, what, error);
  };
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t count = write(fd, content.data() + written, content.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) fail("cannot write", errno);
    written += static_cast<std::size_t>(count);
  }
  if (executable) {
    struct stat info {};
    if (fstat(fd, &info) != 0) fail("cannot read the file mode", errno);
    if (fchmod(fd, (info.st_mode & 07777) | S_IXUSR) != 0) fail("cannot make it executable", errno);
  }
  if (fsync(fd) != 0) fail("cannot flush", errno);
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    RaiseSystemError(link_path, "cannot write", error);
  }
  if (rename(temporary.c_str(), link_path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    RaiseSystemError(link_path, "cannot replace the link", error);
  }
}

// Marks a desktop link trusted for GNOME-style desktops. Only with a session bus (gio's metadata store lives
// behind it, and without one gio might try to start a bus of its own); never fails, never waits long.
void MarkTrusted(const std::string& link_path) {
  const std::string runtime = Environment("XDG_RUNTIME_DIR");
  struct stat info {};
  const bool has_bus = !Environment("DBUS_SESSION_BUS_ADDRESS").empty() ||
                       (!runtime.empty() && stat((runtime + "/bus").c_str(), &info) == 0);
  if (!has_bus) return;
  internal::SpawnRequest request;
  request.program = internal::FindOnPath("gio");
  if (request.program.empty()) return;
  request.arguments = {"set", internal::AbsolutePath(link_path), "metadata::trusted", "true"};
  request.quiet = true;
  internal::SpawnResult spawned = internal::Spawn(request);
  if (spawned.error != 0) return;
  if (!spawned.child.WaitFor(kTrustLimit)) spawned.child.Kill();
}

}  // namespace

void CreateShortcut(const std::string& link_path, const std::string& description, const std::string& target,
                    std::int32_t /*icon_index*/, const std::string& icon_file, const std::string& working_folder,
                    const std::string& arguments) {
  internal::DesktopEntryFields fields;
  fields.name = EntryName(link_path);
  fields.comment = description;
  fields.command.push_back(target);
  for (std::string& argument : internal::SplitWindowsCommandLine(arguments)) {
    fields.command.push_back(std::move(argument));
  }
  fields.path = working_folder;
  fields.icon = icon_file;
  const std::string content = internal::ComposeDesktopEntry(fields, link_path);

  const std::size_t slash = link_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : link_path.substr(0, slash);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) RaiseSystemError(link_path, "the folder \"" + folder + "\"", errno);
  if (!S_ISDIR(info.st_mode)) RaiseSystemError(link_path, "\"" + folder + "\"", ENOTDIR);

  const std::string desktop = SpecialFolder(kFolderDesktop, XFolderScope::kUser, /*create=*/false);
  const bool on_desktop = !desktop.empty() && SameFolder(internal::AbsolutePath(folder), desktop);
  WriteReplacing(link_path, folder, content, on_desktop);
  if (on_desktop) MarkTrusted(link_path);
}

}  // namespace kestrom
