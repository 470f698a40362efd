// The path of the executable file the running process was started from.
#pragma once

#include <string>

namespace kestrom {

// The absolute path of this process's executable file as the kernel records it (symbolic links resolved);
// empty when it cannot be read. After the file has been deleted or replaced the kernel's record is no longer a
// usable path. Any thread.
std::string OwnExecutablePath();

}  // namespace kestrom
