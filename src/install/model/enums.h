// The install model's enumerations with their stored value names, and the condition set TXUIConditions.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/published.h"

namespace kestrom {

// The section of an install item: which section list it joins and what progress reports name.
enum TXUISection : std::uint8_t {
  isNone,
  isText,
  isComponent,
  isSearch,
  isUpgrade,
  isFolder,
  isFile,
  isGroup,
  isIcon,
  isIni,
  isReg,
  isRegFile,
  isStart,
  isTemp,  // the undo entry goes to the run's temporary log, replayed at its end
};

// A run condition; items name the conditions they run under, the run names the conditions that hold.
enum TXUICondition : std::uint8_t {
  cdAlways,
  cdDemo,
  cdReinstall,
  cdNotReinstall,
  cdOld,
  cdNotOld,
  cdCardMode,
  cdNotCardMode,
  cdAllUsers,
  cdSingleUser,
};

// What the run does when an item fails with an error code.
enum TXUIErrorOptions : std::uint8_t { eoIgnore, eoShow, eoAbort };

// How an existing target file is treated.
enum TXUIFileOptions : std::uint8_t {
  optfNone,
  optfFailIfExists,
  optfConfirmOverwrite,
  optfIfNewer,
  optfConfirmIfOlder,
  optfRename,
};

enum TXUIXIniOptions : std::uint8_t { optxNone, optxFailIfExists };

enum TXUIRegOptions : std::uint8_t { optrNone, optrFailIfExists };

// How a registry value item's text is converted before it is written.
enum TXUIRegValues : std::uint8_t {
  optrBoolean,
  optrString,
  optrFloat,
  optrInteger,
  optrDate,
  optrTime,
  optrDateTime,
};

// What a version search looks for: an older installation, or the same product installed.
enum TXUISearchOptions : std::uint8_t { optfOld, optfReinstall };

// How a found file's version is tested against a search item's range.
enum TXUISearchCheckOptions : std::uint8_t { optcVersion, optcBuild };

enum TXUIMessageOptions : std::uint8_t { optmSend, optmSendTimeout, optmPost };

enum TXUISysParametersOptions : std::uint8_t { optsNone, optsUpdateIniFile, optsSendChange };

enum TXUISysProfileType : std::uint8_t {
  optProfileSection,
  optProfileString,
  optPrivateProfileSection,
  optPrivateProfileString,
};

// A set of run conditions, stored in 16 bits (bit n: condition n). Used as an item's Condition and as the
// run's RunConditions. A value type.
class TXUIConditions {
 public:
  constexpr TXUIConditions() = default;
  constexpr TXUIConditions(std::initializer_list<TXUICondition> conditions) {
    for (TXUICondition condition : conditions) Include(condition);
  }
  static constexpr TXUIConditions FromBits(std::uint16_t bits) {
    TXUIConditions set;
    set.bits_ = bits;
    return set;
  }

  constexpr std::uint16_t Bits() const { return bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool Contains(TXUICondition condition) const { return (bits_ & Bit(condition)) != 0; }
  constexpr void Include(TXUICondition condition) { bits_ = static_cast<std::uint16_t>(bits_ | Bit(condition)); }
  constexpr void Exclude(TXUICondition condition) { bits_ = static_cast<std::uint16_t>(bits_ & ~Bit(condition)); }

  friend constexpr bool operator==(TXUIConditions, TXUIConditions) = default;

 private:
  static constexpr std::uint16_t Bit(TXUICondition condition) {
    return static_cast<std::uint16_t>(1u << (condition & 15u));
  }

  std::uint16_t bits_ = 0;
};

// The stored value names of enumeration E, in value order ("isNone", "isText", ...), for published properties.
// Defined for every enumeration of this header; TXUIConditions uses the names of TXUICondition.
template <class E>
const XEnumType& XEnumTypeOf();

template <>
const XEnumType& XEnumTypeOf<TXUISection>();
template <>
const XEnumType& XEnumTypeOf<TXUICondition>();
template <>
const XEnumType& XEnumTypeOf<TXUIErrorOptions>();
template <>
const XEnumType& XEnumTypeOf<TXUIFileOptions>();
template <>
const XEnumType& XEnumTypeOf<TXUIXIniOptions>();
template <>
const XEnumType& XEnumTypeOf<TXUIRegOptions>();
template <>
const XEnumType& XEnumTypeOf<TXUIRegValues>();
template <>
const XEnumType& XEnumTypeOf<TXUISearchOptions>();
template <>
const XEnumType& XEnumTypeOf<TXUISearchCheckOptions>();
template <>
const XEnumType& XEnumTypeOf<TXUIMessageOptions>();
template <>
const XEnumType& XEnumTypeOf<TXUISysParametersOptions>();
template <>
const XEnumType& XEnumTypeOf<TXUISysProfileType>();

}  // namespace kestrom
