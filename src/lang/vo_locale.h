// TXVoLocale: the user's language, locale texts by format, and the cache of locale items.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/collection.h"
#include "core/object.h"

namespace kestrom {

// How a locale id is shown.
enum TXLocaleFormat : std::uint8_t {
  lgfID = 0,            // the id as four upper-case hexadecimal digits: "041A"
  lgfIso = 1,           // ISO 639 language name: "hr"
  lgfIsoLgCountry = 2,  // ISO 639 "-" ISO 3166: "hr-HR"
  lgfEng = 3,           // English name of the language: "Croatian"
  lgfNative = 4,        // native name of the language: "hrvatski"
};

// A cached locale item: a localized collection item whose LgID is its locale id (what a locale combo box
// hangs on each entry).
class TXLocaleItem : public TXLocalizedCollectionItem {
 public:
  KX_CLASS(TXLocaleItem, TXLocalizedCollectionItem)

  explicit TXLocaleItem(Collection* collection) : TXLocalizedCollectionItem(collection) {}
};

// The process's locale service. The first instance created becomes Instance() until it is destroyed.
//
//   XOwned<TXVoLocale> locale(XCreate<TXVoLocale>());
//   locale->UserLgIDHex();                        // "041a" under LANG=hr_HR.UTF-8
//   TXVoLocale::LocaleText(1050, lgfNative);      // "hrvatski"
//
// Locale information comes from the platform's language table (platform/locale.h), which stands for the
// operating system's locale tables; an id the table does not know has empty names.
// Thread-safety: main thread only; LocaleText and SplitLgID may be called from any thread.
class TXVoLocale : public TXInitializableObject {
 public:
  KX_CLASS(TXVoLocale, TXInitializableObject)

  TXVoLocale();
  ~TXVoLocale() override;

  // The first instance still alive, or null.
  static TXVoLocale* Instance();

  // The user's default language id, as the system reported it at initialisation, and its low byte.
  std::uint32_t UserLgID() const { return user_lg_id_; }
  std::uint32_t UserPrimaryLgID() const { return user_primary_lg_id_; }
  // Both as four lower-case hexadecimal digits ("041a", "001a"): the request parameters "loc" and "locp".
  std::string UserLgIDHex() const;
  std::string UserPrimaryLgIDHex() const;
  // The ISO 639 and ISO 3166 names of UserLgID joined by "-" ("hr-HR"): the request parameter "lociso".
  std::string UserLocaleIso() const;

  // The cached item of `lg_id`, created and cached when missing.
  TXLocaleItem* LocaleItem(std::uint32_t lg_id);
  // The number of cached items.
  std::int32_t CachedItemCount() const { return items_.Count(); }

  // Low byte and high byte of a language id.
  static std::pair<std::uint8_t, std::uint8_t> SplitLgID(std::uint32_t lg_id);

  // The text of a locale id in `format`:
  //   format           id other than 0                       id 0
  //   lgfIso           ISO 639 name ("hr")                   "00"
  //   lgfIsoLgCountry  ISO 639 "-" ISO 3166 ("hr-HR")        "00-00"
  //   lgfEng           English name ("Croatian")             "Neutral"
  //   lgfNative        native name ("hrvatski")              "Neutral"
  //   lgfID, others    four upper-case hex digits ("041A")   "0000"
  // A neutral id has no country: lgfIsoLgCountry gives "en-" for 9, as the system's tables answer. An id the
  // language table does not know gives empty names (lgfID still gives its digits).
  static std::string LocaleText(std::uint32_t lg_id, int format);

 protected:
  // Reads the user's default language id.
  void Initialize() override;

 private:
  std::uint32_t user_lg_id_ = 0;
  std::uint32_t user_primary_lg_id_ = 0;
  TXLocalizedCollection<TXLocaleItem> items_;
};

}  // namespace kestrom
