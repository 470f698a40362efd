// Names of the temporary files written beside their targets, and recognising those a given process left.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kestrom {

// A suffix for a temporary name beside a target: "PID-SALT-COUNT", unique among this process's threads and,
// through the process id, among processes. Any thread.
std::string TemporaryNameSuffix();

// True when `name` (a file name without its folder) is one of the temporary names that the writers of process
// `pid` make beside their targets and rename or remove when they finish:
//   ".NAME.tmp-PID-..."        a file's new contents (ReplaceFileContents, CopyFileReplacing)
//   ".kestrom-link-PID-....tmp" a menu entry or link being written
//   "NAME.new-PID-..."         a registry store being made
// A process that was killed mid-write leaves such a file behind; nothing else is ever named so.
bool IsInterruptedWriteName(std::string_view name, pid_t pid);

}  // namespace kestrom
