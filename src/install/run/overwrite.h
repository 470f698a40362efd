// The overwrite decision of the file items: may an existing target file be replaced, asking the user if need be.
#pragma once

#include <string>

#include "core/date_time.h"
#include "install/model/enums.h"
#include "platform/file_version.h"

namespace kestrom {

// Whether a file of version `new_version` may replace an installed file of version `installed`; Release and
// Build compare as unsigned 32-bit numbers here, Major and Minor as signed ones.
//  - `protected_release` empty, or `installed` not above it under CompareVersions: with equal Major and Minor
//    the new file must have a higher Build, or an equal Build and a higher Release; otherwise (Major, Minor) of
//    the new file must be the higher pair.
//  - `installed` above `protected_release`: that line of versions is protected; only a higher Release, or the
//    same Release at an equal or higher version under CompareVersions, replaces it.
bool ShouldReplace(const TNxVersion& installed, const TNxVersion& protected_release, const TNxVersion& new_version);

// May `target` be written? A target that is not an existing file always may. Otherwise `options` decide:
//   optfNone             yes
//   optfFailIfExists     no
//   optfConfirmOverwrite the user is asked (Yes / No)
//   optfIfNewer          yes when the new file is newer, else no
//   optfConfirmIfOlder   yes when the new file is newer, else the user is asked (Yes / No)
//   optfRename           the user chooses Rename, Overwrite or Cancel; Rename asks for a new name in the
//                        target's folder (asked again while a file or folder of that name exists, or the name is
//                        empty, "." or "..", or holds a "/") and stores the new path in `target`
// "Newer": when either version is empty (all four numbers 0), the new date is not before the target's
// modification date, or one of the two dates is 0 (unknown); otherwise ShouldReplace(target's version,
// `protected_release`, `new_version`). Versions are texts "a.b.c.d" (ParseVersion); dates are local.
// On yes an existing final target is made writable (its read-only state cleared) so that it can be replaced.
//
// Threading: any thread; the questions go through ShowMessageDialog and InputQuery, which show them on the main
// thread while the caller waits.
bool CheckOverwrite(TXUIFileOptions options, std::string& target, const std::string& protected_release,
                    TDateTime new_date, const std::string& new_version);

}  // namespace kestrom
