// File operations: modification dates, copying and moving over a target, renaming to a free name, permissions.
#pragma once

#include <string>

#include "core/date_time.h"

namespace kestrom {

// The modification time of the file at `path` (a symbolic link is followed) as a local date-time value in whole
// seconds, the resolution of every file date this program reads or sets; 0 when it cannot be read.
TDateTime FileModificationDate(const std::string& path);

// Sets the modification time of the file at `path` to the local date-time `date`, rounded down to whole seconds;
// the access time becomes the current time. False when `date` is not a date between the years 1 and 9999 or the
// file cannot be changed.
bool SetFileModificationDate(const std::string& path, TDateTime date);

// Copies the regular file `source` to `target`: the bytes go to a temporary file in the target's folder, which
// takes the source's permission bits (rwx for user, group, others) and modification time, is flushed and then
// renamed over `target`. A crash or a failure leaves an existing target as it was. False when the source is not a
// readable regular file or the target's folder cannot take the copy.
bool CopyFileReplacing(const std::string& source, const std::string& target);

// Moves `source` to `target`, replacing an existing target file in one step. Across file systems the file is
// copied as by CopyFileReplacing and the source deleted afterwards. False when nothing was moved (the source is
// then where it was), or when the copy was made but the source could not be deleted.
bool MoveFileReplacing(const std::string& source, const std::string& target);

// Moves the file `source` to the name `target`, which must be free: an existing target (file, folder, symbolic
// link, even a dangling one) is never replaced, also not by a target created meanwhile. Both names must be on
// the same file system. Where the file system cannot rename without replacing, the file gets its new name as a
// second link and loses the old one (for files only; for a moment both names exist). True when the file has
// its new name and not its old one; false leaves both names as they were.
bool RenameFileNoReplace(const std::string& source, const std::string& target);

// Gives the owner write permission on the file at `path` (following a symbolic link): the counterpart of
// clearing a read-only attribute. True when the owner may write it afterwards.
bool MakeFileWritable(const std::string& path);

// Lets everyone who may read the file at `path` also execute it (r gives x for user, group and others), as a
// program or script installed from bytes that carry no permissions needs. True when done.
bool MakeFileExecutable(const std::string& path);

}  // namespace kestrom
