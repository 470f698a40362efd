// Helpers of the searches for installed versions (TXInstall::SearchOldVersions, FindVersionInFolder).
#pragma once

#include <string>
#include <string_view>

namespace kestrom {

// The file path inside an installed uninstaller's command line. The first rule whose marker occurs wins; Q is
// one double quote:
//   1. after -f followed by Q, up to the next Q;
//   2. after /file: followed by Q, up to the next Q;
//   3. after Q followed by /UNINST=, up to the next Q;
//   4. after a blank followed by Q, up to the next Q;
//   5. after the first Q, up to the next Q;
//   6. else the whole text.
// Markers match exactly (letter case counts). A missing closing Q takes the rest of the text.
std::string PathFromUninstallCommand(std::string_view command_line);

// The folder part of `path`: everything up to and including its last "/"; empty when there is none.
std::string FolderOfPath(std::string_view path);

}  // namespace kestrom
