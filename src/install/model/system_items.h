// Program and system items: run a program, change a system parameter, write an initialisation file, send a
// window message.
#pragma once

#include <cstdint>
#include <string>

#include "install/model/custom_item.h"
#include "install/model/file_items.h"

namespace kestrom {

// Starts the program FileName and waits until it ends. Own published properties: Parameters, WorkingFolder
// (both expanded, as FileName is), RunMinimized (false). The display text is FileName. No undo entry.
class TXUIExecuteItem : public TXUICustomFileItem {
 public:
  KX_UI_ITEM(TXUIExecuteItem, TXUICustomFileItem)

  TXUIExecuteItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIExecuteItem>& p) {
    p.String("Parameters", &TXUIExecuteItem::Parameters);
    p.String("WorkingFolder", &TXUIExecuteItem::WorkingFolder);
    p.Boolean("RunMinimized", &TXUIExecuteItem::RunMinimized).WithDefault(0);
  }

  std::string Parameters;
  std::string WorkingFolder;
  bool RunMinimized = false;

  void ExpandMacros() override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Changes a system parameter. Own published properties: Options (optsNone), Action (0), uiParam (0).
// Nothing is expanded; the display text is empty. No undo entry.
class TXUISysParametersItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUISysParametersItem, TXUICustomItem)

  TXUISysParametersItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUISysParametersItem>& p) {
    p.Enum("Options", XEnumTypeOf<TXUISysParametersOptions>(), &TXUISysParametersItem::Options).WithDefault(optsNone);
    p.Integer("Action", &TXUISysParametersItem::Action).WithDefault(0);
    p.Integer("uiParam", &TXUISysParametersItem::uiParam).WithDefault(0);
  }

  TXUISysParametersOptions Options = optsNone;
  std::uint32_t Action = 0;
  std::uint32_t uiParam = 0;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Writes a section or a key of the main initialisation file or of FileName. Own published properties:
// ProfileType (optProfileString), SectionName, KeyName, Value, FileName, all four texts expanded. The display
// text is empty. No undo entry.
class TXUISysProfilesItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUISysProfilesItem, TXUICustomItem)

  TXUISysProfilesItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUISysProfilesItem>& p);

  TXUISysProfileType ProfileType = optProfileString;
  std::string SectionName;
  std::string KeyName;
  std::string Value;
  std::string FileName;

  void ExpandMacros() override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// Sends or posts the message WndMsg (or the registered message MsgName) to the windows of WndClass and
// WndTitle, or to all top-level windows with Broadcast. Own published properties: WndClass, WndTitle,
// MsgName, WndMsg (0), Timeout (0, milliseconds), wParam (0), lParam (0), Options (optmPost), Broadcast
// (false). Nothing is expanded; the display text is empty. No undo entry.
class TXUIMessageItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUIMessageItem, TXUICustomItem)

  TXUIMessageItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIMessageItem>& p);

  std::string WndClass;
  std::string WndTitle;
  std::string MsgName;
  std::uint32_t WndMsg = 0;
  std::uint32_t Timeout = 0;
  std::int32_t wParam = 0;
  std::int32_t lParam = 0;
  TXUIMessageOptions Options = optmPost;
  bool Broadcast = false;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

}  // namespace kestrom
