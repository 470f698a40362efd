// The language packs built into the program: English (9) and Croatian (1050), for application 111, version 510.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrom {

// The application id and version the built-in packs are made for (the wizard engine sets its AppID and AppVer
// to these).
inline constexpr std::uint32_t kBuiltInPackAppID = 111;
inline constexpr std::uint32_t kBuiltInPackAppVer = 510;

// One built-in pack: its header Name, language id, and its bytes (a whole .xlg container).
struct XBuiltInPack {
  std::string_view Name;
  std::uint32_t LgID;
  std::span<const std::uint8_t> Bytes;
};

// The built-in packs in the order start-up adds them: English, then Croatian. Their bytes are made at build time
// from src/lang/packs/*.words by "kestrom-pack lang build" and embedded (no file is looked up at run time).
// Thread-safety: immutable, any thread.
std::span<const XBuiltInPack> BuiltInLanguagePacks();

// The built-in pack of `lg_id`, or null.
const XBuiltInPack* FindBuiltInLanguagePack(std::uint32_t lg_id);

// Makes the built-in pack of `lg_id` the current language (GlobalLg); false, changing nothing, when there is no
// such pack or it does not load. Main thread, before workers read words.
bool UseBuiltInLanguage(std::uint32_t lg_id);

}  // namespace kestrom
