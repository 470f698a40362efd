// RegisterInstallItemWork and the word formatting shared by the item work files.
#include "install/run/item_work.h"

#include <mutex>
#include <vector>

#include "install/run/item_work_internal.h"
#include "lang/lg.h"
#include "lang/word_format.h"

namespace kestrom {

void RegisterInstallItemWork() {
  static std::once_flag once;
  std::call_once(once, [] {
    internal::RegisterFileItemWork();
    internal::RegisterSystemItemWork();
  });
}

namespace internal {

std::string FormatWordText(std::uint32_t id, std::initializer_list<std::string> arguments) {
  std::string word = LgText(id);
  std::vector<std::string> values(arguments);
  return FormatWord(word, values).value_or(word);
}

}  // namespace internal
}  // namespace kestrom
