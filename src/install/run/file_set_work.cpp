// The work of the file-set items: copy, delete and rename the files of a folder that match wildcard patterns.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/exceptions.h"
#include "install/model/file_set_items.h"
#include "install/run/file_work_internal.h"
#include "install/run/wildcard_internal.h"
#include "platform/files.h"

namespace kestrom::internal {

namespace {

namespace fs = std::filesystem;

// One name of a folder listing.
struct XFolderEntry {
  std::string Name;
  bool IsSubFolder = false;  // a real folder (not a link to one): the recursion goes into it
  bool IsFolder = false;     // a folder or a link to one: never matched as a file
};

// The names in `folder` (which ends with "/"), as they are when called; empty when it cannot be read.
std::vector<XFolderEntry> ListFolder(const std::string& folder) {
  std::vector<XFolderEntry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    XFolderEntry entry;
    entry.Name = it->path().filename().string();
    std::error_code status_error;
    entry.IsSubFolder = it->is_directory(status_error) && !it->is_symlink(status_error);
    entry.IsFolder = it->is_directory(status_error);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Copies the files of `source` matching `patterns` into `destination` (both ending with "/"), sub-folders first
// when `recursive`. The listing is taken before the destination is made, so a destination inside the source is
// not copied into itself.
bool CopyFileSet(const std::string& source, const std::string& destination, const std::vector<std::string>& patterns,
                 bool recursive, TXUIFileOptions options) {
  const std::vector<XFolderEntry> entries = ListFolder(source);
  CreateFolderIgnoringFailure(destination);
  bool all_copied = true;
  if (recursive) {
    for (const XFolderEntry& entry : entries) {
      if (!entry.IsSubFolder) continue;
      all_copied =
          CopyFileSet(source + entry.Name + "/", destination + entry.Name + "/", patterns, recursive, options) &&
          all_copied;
    }
  }
  for (const std::string& pattern : patterns) {
    for (const XFolderEntry& entry : entries) {
      if (entry.IsFolder || !MatchesWildcard(pattern, entry.Name)) continue;
      CreateFolderIgnoringFailure(destination);
      std::string target = destination + entry.Name;
      all_copied = CopyOneFile(source + entry.Name, target, options) && all_copied;
    }
  }
  return all_copied;
}

// Deletes the files of `folder` (ending with "/") matching `patterns`, in the sub-folders first when
// `recursive`. Folders are never removed, and links to folders are not followed.
bool DeleteFileSet(const std::string& folder, const std::vector<std::string>& patterns, bool recursive) {
  const std::vector<XFolderEntry> entries = ListFolder(folder);
  bool all_deleted = true;
  if (recursive) {
    for (const XFolderEntry& entry : entries) {
      if (entry.IsSubFolder) all_deleted = DeleteFileSet(folder + entry.Name + "/", patterns, recursive) && all_deleted;
    }
  }
  for (const std::string& pattern : patterns) {
    for (const XFolderEntry& entry : entries) {
      if (!entry.IsFolder && MatchesWildcard(pattern, entry.Name)) {
        all_deleted = DeleteOneFile(folder + entry.Name) && all_deleted;
      }
    }
  }
  return all_deleted;
}

// Gives each file of `folder` (ending with "/") matching the i-th source pattern the extension of the i-th target
// pattern, sub-folders first when `recursive`. `target_patterns` holds at least as many patterns as
// `source_patterns`. Each pattern lists the folder afresh, so it sees the renames of the patterns before it.
bool RenameFileSet(const std::string& folder, const std::vector<std::string>& source_patterns,
                   const std::vector<std::string>& target_patterns, bool recursive, TXUIFileOptions options) {
  bool all_renamed = true;
  if (recursive) {
    for (const XFolderEntry& entry : ListFolder(folder)) {
      if (!entry.IsSubFolder) continue;
      all_renamed =
          RenameFileSet(folder + entry.Name + "/", source_patterns, target_patterns, recursive, options) && all_renamed;
    }
  }
  for (std::size_t i = 0; i < source_patterns.size(); ++i) {
    const std::string extension = PatternExtension(target_patterns[i]);
    for (const XFolderEntry& entry : ListFolder(folder)) {
      if (entry.IsFolder || !MatchesWildcard(source_patterns[i], entry.Name)) continue;
      // A wildcard left in the extension ("*.*" as the target) names no file.
      if (extension.find_first_of("*?") != std::string::npos) {
        all_renamed = false;
        continue;
      }
      std::string target = folder + ReplaceExtension(entry.Name, extension);
      all_renamed = RenameOneFile(folder + entry.Name, target, options) && all_renamed;
    }
  }
  return all_renamed;
}

bool CopyFilesWork(TXUICopyFilesItem& item, XOwned<TXUICustomItem>& undo_item) {
  // An empty folder name would stand for the root folder.
  if (item.SourceFolder.empty() || item.FolderName.empty()) return false;
  const bool copied = CopyFileSet(WithTrailingDelimiter(item.SourceFolder), WithTrailingDelimiter(item.FolderName),
                                  SplitPatterns(item.Filter), item.IncludeSubFolders, item.Options);
  return item.CompleteExecute(copied, undo_item);
}

bool DeleteFilesWork(TXUIDelFilesItem& item, XOwned<TXUICustomItem>& undo_item) {
  if (item.FolderName.empty()) return false;
  const bool deleted =
      DeleteFileSet(WithTrailingDelimiter(item.FolderName), SplitPatterns(item.Filter), item.IncludeSubFolders);
  return item.CompleteExecute(deleted, undo_item);
}

// Raises EArgumentOutOfRangeException, before renaming anything, when Filter has fewer patterns than
// SourceFilter: a source pattern without a partner names no extension. The install run reports the exception.
bool RenameFilesWork(TXUIRenameFilesItem& item, XOwned<TXUICustomItem>& undo_item) {
  const std::vector<std::string> source_patterns = SplitPatterns(item.SourceFilter);
  const std::vector<std::string> target_patterns = SplitPatterns(item.Filter);
  if (target_patterns.size() < source_patterns.size()) throw EArgumentOutOfRangeException();
  if (item.FolderName.empty()) return false;
  const bool renamed = RenameFileSet(WithTrailingDelimiter(item.FolderName), source_patterns, target_patterns,
                                     item.IncludeSubFolders, item.Options);
  return item.CompleteExecute(renamed, undo_item);
}

}  // namespace

void RegisterFileSetWork() {
  RegisterFileWork<TXUICopyFilesItem, &CopyFilesWork>();
  RegisterFileWork<TXUIDelFilesItem, &DeleteFilesWork>();
  RegisterFileWork<TXUIRenameFilesItem, &RenameFilesWork>();
}

}  // namespace kestrom::internal
