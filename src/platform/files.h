// Path and file helpers: parent folders, free file names, writable folders, deleting, computer and user names.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace kestrom {

// `folder` ending with "/": one is appended unless it is there already. An empty text stays empty (it must
// never become the file system's root).
std::string WithTrailingDelimiter(std::string folder);

// The text of `path` up to and including the last "/" that comes before a trailing "/"; empty when there is
// none. "/a/b/c" and "/a/b/c/" give "/a/b/", "/a" gives "/", "c" and "/" give "".
std::string ParentFolder(const std::string& path);

// Where the extension of the file name in `path` begins: its last "." unless that "." starts the file name
// (".profile" has none); path.size() when there is none. "a/b.txt" gives 3, "a/b" and "a/.profile" give the size.
std::size_t FileExtensionStart(const std::string& path);

// `path` itself when nothing (file, folder, or symbolic link, even a dangling one) exists under that name;
// else the first of the names with 1, 2, ... inserted before the extension that is free. The extension is the
// file name's text from its last "." on, unless that "." starts the file name (".profile" has none):
// "a/b.txt" -> "a/b1.txt", "a/b" -> "a/b1", "a/.profile" -> "a/.profile1".
std::string UniqueFileName(const std::string& path);

// Creates `folder` (with missing parents) and tests that a file can be created in it and deleted again: a file
// named "tmp.tmp" made unique as by UniqueFileName. True when all of that worked.
bool IsFolderWritable(const std::string& folder);

// Deletes the file `path` after clearing its attributes (giving the owner write permission, the Linux
// counterpart of clearing the read-only attribute; a symbolic link is removed without touching its target).
// True when the file is gone, also when it did not exist; false for a folder or when deleting failed.
bool DeleteFileClearingAttributes(const std::string& path);

// How DeleteFileWithRetries tries again.
struct TDeleteRetryPolicy {
  // Attempts in all, at least 1.
  int Attempts = 101;
  // The pause between two attempts.
  std::chrono::milliseconds Interval{100};
  // Sleeps for the given time; empty: the calling thread sleeps. Tests put a function here that changes the
  // world between attempts.
  std::function<void(std::chrono::milliseconds)> Sleep;
};

// DeleteFileClearingAttributes, tried again after a pause while it fails (a file that another program still
// holds open, or that a virus scanner is reading, may become deletable a moment later). True once it worked.
bool DeleteFileWithRetries(const std::string& path, const TDeleteRetryPolicy& policy = {});

// The short (8.3) form of a path. Linux has no short names: `path` unchanged.
std::string ShortPathName(const std::string& path);

// The host name, at most its first 15 characters; empty on failure.
std::string ComputerName();

// The login name of the user running the program (its real user id) from the password database, at most 259
// characters; empty on failure.
std::string UserName();

}  // namespace kestrom
