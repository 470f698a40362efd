// The table of the built-in language packs over the byte arrays generated at build time.
#include "lang/packs/builtin_packs.h"

#include <array>
#include <cstddef>

namespace kestrom {
namespace internal {
// Defined in the generated english_pack.cpp and croatian_pack.cpp (embed_pack.cmake).
extern const unsigned char kEnglishPackBytes[];
extern const std::size_t kEnglishPackSize;
extern const unsigned char kCroatianPackBytes[];
extern const std::size_t kCroatianPackSize;
}  // namespace internal

std::span<const XBuiltInPack> BuiltInLanguagePacks() {
  static const std::array<XBuiltInPack, 2> packs = {{
      {"English", 9, {internal::kEnglishPackBytes, internal::kEnglishPackSize}},
      {"Hrvatski", 1050, {internal::kCroatianPackBytes, internal::kCroatianPackSize}},
  }};
  return packs;
}

const XBuiltInPack* FindBuiltInLanguagePack(std::uint32_t lg_id) {
  for (const XBuiltInPack& pack : BuiltInLanguagePacks()) {
    if (pack.LgID == lg_id) return &pack;
  }
  return nullptr;
}

}  // namespace kestrom
