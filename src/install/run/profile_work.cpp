// The work of the initialisation-file items (TXUISysProfilesItem) and of the object-store value items.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/model/system_items.h"
#include "install/model/xini_items.h"
#include "install/run/system_work_internal.h"
#include "platform/profile.h"

namespace kestrom::internal {
namespace {

// An empty optional text is passed as absent: an absent key deletes the section, an absent value the key.
std::optional<std::string> Optional(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Writes a section or a key of the main initialisation file or of FileName. A required text that is empty
// fails the item without writing.
bool WriteProfile(TXUISysProfilesItem& item, XOwned<TXUICustomItem>& undo_item) {
  bool written = false;
  switch (item.ProfileType) {
    case optProfileSection:
      written = !item.SectionName.empty() && !item.Value.empty() &&
                WriteProfileSection(item.SectionName, ProfileSectionLines(item.Value));
      break;
    case optProfileString:
      written = !item.SectionName.empty() &&
                WriteProfileString(item.SectionName, Optional(item.KeyName), Optional(item.Value));
      break;
    case optPrivateProfileSection:
      written = !item.SectionName.empty() && !item.Value.empty() && !item.FileName.empty() &&
                WritePrivateProfileSection(item.SectionName, ProfileSectionLines(item.Value), item.FileName);
      break;
    case optPrivateProfileString:
      written =
          !item.SectionName.empty() && !item.FileName.empty() &&
          WritePrivateProfileString(item.SectionName, Optional(item.KeyName), Optional(item.Value), item.FileName);
      break;
  }
  return item.CompleteExecute(written, undo_item);
}

// The object store these items name is not part of this program: writing fails (without an error code) and
// deleting has nothing to do.
bool WriteObjectStoreValue(TXUIXIniItem&, XOwned<TXUICustomItem>&) { return false; }
bool DeleteObjectStoreValue(TXUIDelXIniItem& item, XOwned<TXUICustomItem>& undo_item) {
  return item.CompleteExecute(true, undo_item);
}

}  // namespace

std::vector<std::string> ProfileSectionLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= content.size()) {
    std::size_t end = start;
    while (end < content.size() && content[end] != '\r' && content[end] != '\n' && content[end] != '\0') ++end;
    if (end > start) lines.emplace_back(content.substr(start, end - start));
    if (end + 1 < content.size() && content[end] == '\r' && content[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

void RegisterProfileItemWork() {
  RegisterWorkFor<TXUISysProfilesItem, WriteProfile>();
  RegisterWorkFor<TXUIXIniItem, WriteObjectStoreValue>();
  RegisterWorkFor<TXUIDelXIniItem, DeleteObjectStoreValue>();
}

}  // namespace kestrom::internal
