// The table of the built-in language packs over the byte arrays generated at build time.
#include "lang/packs/builtin_packs.h"

#include <array>
#include <cstddef>
#include <vector>

#include "core/stream.h"
#include "lang/lg.h"
#include "lang/lg_pack.h"

namespace kestrom {
namespace internal {
// Defined in the generated english_pack.cpp and croatian_pack.cpp (embed_pack.cmake).
extern const unsigned char kEnglishPackBytes[];
// Each array comes with a separate size object because an extern array of unknown bound carries no
// length, so the span below needs both halves.
extern const std::size_t kEnglishPackSize;
extern const unsigned char kCroatianPackBytes[];
extern const std::size_t kCroatianPackSize;
}  // namespace internal

// The table is a function-local static, built once on first call and kept for the rest of the
// program, so the span returned stays valid after the call.
std::span<const XBuiltInPack> BuiltInLanguagePacks() {
  static const std::array<XBuiltInPack, 2> packs = {{
      {"English", 9, {internal::kEnglishPackBytes, internal::kEnglishPackSize}},
      {"Hrvatski", 1050, {internal::kCroatianPackBytes, internal::kCroatianPackSize}},
  }};
  return packs;
}

// Linear search over the two entries; the first pack whose LgID matches wins, and an id with no
// entry gives null.
const XBuiltInPack* FindBuiltInLanguagePack(std::uint32_t lg_id) {
  for (const XBuiltInPack& pack : BuiltInLanguagePacks()) {
    if (pack.LgID == lg_id) return &pack;
  }
  return nullptr;
}

bool UseBuiltInLanguage(std::uint32_t lg_id) {
  const XBuiltInPack* pack = FindBuiltInLanguagePack(lg_id);
  if (pack == nullptr) return false;
  // The pack is loaded into a fresh project first, so a failed load returns before GlobalLg is
  // touched and the current language stays as it was.
  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  project->SetAppID(kBuiltInPackAppID);
  project->SetAppVer(kBuiltInPackAppVer);
  // XMemoryStream takes a vector, so the embedded bytes are copied into one here.
  XMemoryStream stream(std::vector<std::uint8_t>(pack->Bytes.begin(), pack->Bytes.end()));
  if (!LoadLanguagePack(*project, stream)) return false;
  // Clear runs only after a successful load, so the words of the previous language are dropped and
  // replaced in one step.
  GlobalLg().Clear();
  GlobalLg().LoadWords(project->Words(), true);
  return true;
}

}  // namespace kestrom
