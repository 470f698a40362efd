// Failures of the storage itself (no space, quota, read-only or failing file system), noted where writes fail.
#pragma once

namespace kestrom {

// Whether the system error `system_error` (an errno value) says that the storage cannot take writes at all: no
// space (ENOSPC), quota exceeded (EDQUOT), a file too large for the file system or the process (EFBIG), a
// read-only file system (EROFS) or an input/output error (EIO). Such a failure is never a condition a package
// author chose to pass over.
bool IsStorageFailure(int system_error);

// Notes a failed write on the calling thread; a storage failure is kept (the first one) until
// TakeStorageFailure. Every write of this layer that fails notes its error; callers that write by other means
// (std::filesystem, SQLite) note theirs.
// Thread-safety: per thread.
void NoteWriteFailure(int system_error);

// The storage failure noted on this thread since the last call (0 when none), which is then forgotten.
int TakeStorageFailure();

}  // namespace kestrom
