// Version texts and order: parsing "a.b.c.d" into TNxVersion, CompareVersions (build first) and the range test.
#pragma once

#include <string_view>

#include "install/model/enums.h"
#include "platform/file_version.h"

namespace kestrom {

// Parses "a.b.c.d" into Major, Minor, Release and Build. The text is split at "."; a missing part, and a part
// that is not a decimal 32-bit integer (optional leading blanks, an optional sign, digits), is 0; parts after
// the fourth are ignored. An empty text gives 0.0.0.0. Never fails.
TNxVersion ParseVersion(std::string_view text);

// True when all four numbers are 0 ("no version").
bool IsEmptyVersion(const TNxVersion& version);

// Orders two versions by Build first, then Major, Minor and Release, each as a signed number: negative when
// `a` comes before `b`, 0 when all four are equal, positive otherwise. So 1.0.0.20 ranks above 2.0.0.10.
int CompareVersions(const TNxVersion& a, const TNxVersion& b);

// The version range test of the version searches: `version` lies in [from, to] when neither from > version nor
// version > to under CompareVersions. With optcBuild it must also satisfy from.Build <= version.Build <=
// to.Build; with optcVersion the range test alone decides.
bool VersionInRange(const TNxVersion& version, const TNxVersion& from, const TNxVersion& to,
                    TXUISearchCheckOptions options);

}  // namespace kestrom
