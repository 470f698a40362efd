// The second way of RenameFileNoReplace, for file systems that cannot rename without replacing.
#pragma once

#include <string>

namespace kestrom::platform_internal {

// Gives the file `source` the free name `target` as a second link, then removes the name `source`; when that
// removal fails, the new link is removed again. Never replaces anything at `target`. True when the file has only
// its new name; false leaves both names as they were. Files only (folders take no second link).
bool RenameByLinking(const std::string& source, const std::string& target);

}  // namespace kestrom::platform_internal
