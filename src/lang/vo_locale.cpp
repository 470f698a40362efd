// TXVoLocale: the user's language id, locale texts from the platform's language table, locale items.
#include "lang/vo_locale.h"

#include "lang/lg.h"
#include "platform/locale.h"

namespace kestrom {
namespace {

// Set by the first constructed instance and reset only by that same instance's destructor; no lock
// guards it.
TXVoLocale* g_instance = nullptr;  // main thread only

}  // namespace

// A later instance created while the first is alive does not take over Instance().
TXVoLocale::TXVoLocale() {
  if (g_instance == nullptr) g_instance = this;
}

// Destroying any other instance leaves the pointer alone. Once the first is gone, Instance() is
// null even if later instances are still alive.
TXVoLocale::~TXVoLocale() {
  if (g_instance == this) g_instance = nullptr;
}

TXVoLocale* TXVoLocale::Instance() { return g_instance; }

void TXVoLocale::Initialize() {
  // The base class initializes first; the user's id is then read once and cached, so later system
  // changes are not seen.
  TXInitializableObject::Initialize();
  user_lg_id_ = UserDefaultLanguageId();
  // Keeps only the low byte, e.g. 0x041A gives 0x001A.
  user_primary_lg_id_ = user_lg_id_ & 0xFF;
}

std::string TXVoLocale::UserLgIDHex() const { return LgIDToHex(user_lg_id_); }

std::string TXVoLocale::UserPrimaryLgIDHex() const { return LgIDToHex(user_primary_lg_id_); }

std::string TXVoLocale::UserLocaleIso() const {
  const XLanguageInfo* info = FindLanguage(user_lg_id_);
  // An id missing from the language table gives "-" rather than an empty text.
  if (info == nullptr) return "-";
  return std::string(info->Iso639) + "-" + std::string(info->Iso3166);
}

// Linear search over the cache; a missing id is appended once, so each id has at most one item and
// later calls return that same pointer.
TXLocaleItem* TXVoLocale::LocaleItem(std::uint32_t lg_id) {
  for (std::int32_t i = 0; i < items_.Count(); ++i) {
    if (items_[i]->LgID() == lg_id) return items_[i];
  }
  TXLocaleItem* item = items_.Add();
  item->SetLgID(lg_id);
  return item;
}

std::pair<std::uint8_t, std::uint8_t> TXVoLocale::SplitLgID(std::uint32_t lg_id) {
  // The first member is the low byte and the second is the next byte; higher bits are dropped. For
  // example, 0x041A gives {0x1A, 0x04}.
  return {static_cast<std::uint8_t>(lg_id & 0xFF), static_cast<std::uint8_t>(lg_id >> 8 & 0xFF)};
}

std::string TXVoLocale::LocaleText(std::uint32_t lg_id, int format) {
  // Id 0 never reaches the language table. Any format not listed, including lgfID, falls to
  // "0000".
  if (lg_id == 0) {
    switch (format) {
      case lgfIso: return "00";
      case lgfIsoLgCountry: return "00-00";
      case lgfEng:
      case lgfNative: return "Neutral";
      default: return "0000";
    }
  }
  const XLanguageInfo* info = FindLanguage(lg_id);
  switch (format) {
    case lgfIso: return info != nullptr ? std::string(info->Iso639) : std::string();
    case lgfIsoLgCountry:
      return info != nullptr ? std::string(info->Iso639) + "-" + std::string(info->Iso3166) : std::string();
    case lgfEng: return info != nullptr ? std::string(info->EnglishName) : std::string();
    case lgfNative: return info != nullptr ? std::string(info->NativeName) : std::string();
    // Both lgfID and any unknown format value land here, so a bad format still gives the id's
    // digits rather than an empty text.
    default: return LgIDToHex(lg_id, true);
  }
}

}  // namespace kestrom
