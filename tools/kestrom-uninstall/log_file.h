// Opening the uninstaller's log: only a regular file, and as root only one that no other user could have written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/stream.h"

namespace kestrom::tools {

// Who may have written a log that is to be carried out.
enum class XLogWriters {
  kAnyone,    // a user's own run: the log does what that user may do anyway
  kRootOnly,  // a run as root: see XLogFile::Open
};

// Where the log's path leads now, compared with the file that was opened.
enum class XLogPlace {
  kSameFile,  // the path still names the opened file
  kGone,      // nothing is there (the log removed itself, or its folder went)
  kOther,     // something else has taken its place
};

// An uninstall log file opened for reading.
//
//   std::unique_ptr<XLogFile> file = XLogFile::Open(path, XLogWriters::kRootOnly, &error);
//   if (file != nullptr && LoadUninstallLog(file->Stream(), log)) ...
//
// Thread-safety: one thread at a time.
class XLogFile {
 public:
  // Opens the log at `path` (relative paths from the current folder) by walking it from / one name at a time:
  // each folder is opened relative to the one above it without following a link, a symbolic link met on the way
  // (the log itself included) is followed by reading it and walking on from where it points, and the log is
  // examined before it is opened, so that only a regular file is ever opened (never a FIFO, device or socket,
  // whose opening may block or act) and read from the descriptor that was examined. It is opened for reading
  // with a shared lock, as every program of this system opens the files it loads.
  //
  // kRootOnly accepts only what no user other than root could have written or put in place: every object the
  // walk passes (/, each folder, each symbolic link followed and the log itself) must be owned by root and must
  // not be writable by its group or by others. The one exception is a folder with the sticky bit (/tmp): others
  // may add names to it, but only an entry's owner (here root, as every accepted entry is root's) may rename or
  // remove one, so root's entries in it cannot be replaced. Each check is made on the object the walk holds
  // open (fstat of its descriptor; a link by its own status, read from the folder that was checked).
  //
  // Null with a message naming the path and the fault in `error`.
  static std::unique_ptr<XLogFile> Open(const std::string& path, XLogWriters writers, std::string* error);
  ~XLogFile();
  XLogFile(const XLogFile&) = delete;
  XLogFile& operator=(const XLogFile&) = delete;

  // The log's bytes, read-only, from the opened descriptor. Valid until Close.
  XStream& Stream();
  // Closes the descriptor; Path and PlaceNow still work.
  void Close();
  // Where the log was found: the absolute path with every symbolic link replaced by what it points to. The log
  // is written again and removed only there.
  const std::string& Path() const { return path_; }
  // What Path names now. The log may be written again or removed only while it is kSameFile (or, for writing
  // it again, kGone).
  XLogPlace PlaceNow() const;

 private:
  class Reader;
  XLogFile(std::string path, int descriptor, std::uint64_t device, std::uint64_t inode);

  std::string path_;
  std::unique_ptr<Reader> reader_;
  std::uint64_t device_;
  std::uint64_t inode_;
};

}  // namespace kestrom::tools
