// The stored value names of the install model's enumerations.
#include "install/model/enums.h"

namespace kestrom {

// Each specialization builds its type once, in a function-local static, and returns that same
// object on every later call. The strings are the names written for the type's values.
template <>
const XEnumType& XEnumTypeOf<TXUISection>() {
  // isNone is the base item's reset Section. isText and isComponent are the values text and
  // component items set after a reset.
  static const XEnumType type{"TXUISection",
                              {"isNone", "isText", "isComponent", "isSearch", "isUpgrade", "isFolder", "isFile",
                               "isGroup", "isIcon", "isIni", "isReg", "isRegFile", "isStart", "isTemp"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUICondition>() {
  // These ten condition names are used as a set (Condition in custom_item.cpp), whose mask the
  // setter narrows to 16 bits.
  static const XEnumType type{"TXUICondition",
                              {"cdAlways", "cdDemo", "cdReinstall", "cdNotReinstall", "cdOld", "cdNotOld", "cdCardMode",
                               "cdNotCardMode", "cdAllUsers", "cdSingleUser"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUIErrorOptions>() {
  // eoIgnore is both the reset value and the stored default of ErrorOptions.
  static const XEnumType type{"TXUIErrorOptions", {"eoIgnore", "eoShow", "eoAbort"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUIFileOptions>() {
  // These are the value names of TXUIFileOptions, including the none value optfNone.
  static const XEnumType type{
      "TXUIFileOptions",
      {"optfNone", "optfFailIfExists", "optfConfirmOverwrite", "optfIfNewer", "optfConfirmIfOlder", "optfRename"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUIXIniOptions>() {
  // This type and the registry options below have the same shape: a none value and a
  // fail-if-exists value.
  static const XEnumType type{"TXUIXIniOptions", {"optxNone", "optxFailIfExists"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUIRegOptions>() {
  static const XEnumType type{"TXUIRegOptions", {"optrNone", "optrFailIfExists"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUIRegValues>() {
  // These are the names of the value kinds of TXUIRegValues.
  static const XEnumType type{
      "TXUIRegValues",
      {"optrBoolean", "optrString", "optrFloat", "optrInteger", "optrDate", "optrTime", "optrDateTime"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUISearchOptions>() {
  // TXUISearchOptions and TXUISearchCheckOptions are separate types with their own name lists.
  static const XEnumType type{"TXUISearchOptions", {"optfOld", "optfReinstall"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUISearchCheckOptions>() {
  static const XEnumType type{"TXUISearchCheckOptions", {"optcVersion", "optcBuild"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUIMessageOptions>() {
  // These are the three names of TXUIMessageOptions.
  static const XEnumType type{"TXUIMessageOptions", {"optmSend", "optmSendTimeout", "optmPost"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUISysParametersOptions>() {
  // TXUISysParametersOptions starts with a none value, optsNone.
  static const XEnumType type{"TXUISysParametersOptions", {"optsNone", "optsUpdateIniFile", "optsSendChange"}};
  return type;
}

template <>
const XEnumType& XEnumTypeOf<TXUISysProfileType>() {
  // These are the four profile kinds of TXUISysProfileType, plain and private.
  static const XEnumType type{
      "TXUISysProfileType",
      {"optProfileSection", "optProfileString", "optPrivateProfileSection", "optPrivateProfileString"}};
  return type;
}

}  // namespace kestrom
