// Program and system items: published properties, copying, resetting and expansion.
#include "install/model/system_items.h"

#include "install/model/item_internal.h"

namespace kestrom {

// Runs the file item's expansion first, then expands Parameters and WorkingFolder.
void TXUIExecuteItem::ExpandMacros() {
  TXUICustomFileItem::ExpandMacros();
  internal::ExpandField(Parameters);
  internal::ExpandField(WorkingFolder);
}

bool TXUIExecuteItem::AssignFrom(Persistent* source) {
  // The three own fields are copied only from an execute-item source; the base then copies the
  // file fields and gives the result.
  if (auto* from = dynamic_cast<TXUIExecuteItem*>(source)) {
    Parameters = from->Parameters;
    WorkingFolder = from->WorkingFolder;
    RunMinimized = from->RunMinimized;
  }
  return TXUICustomFileItem::AssignFrom(source);
}

void TXUIExecuteItem::DoClear() {
  TXUICustomFileItem::DoClear();
  Parameters.clear();
  WorkingFolder.clear();
  RunMinimized = false;
}

bool TXUISysParametersItem::AssignFrom(Persistent* source) {
  // Options, Action and uiParam are copied as they are; this class has no ExpandMacros override,
  // so none of its fields is expanded.
  if (auto* from = dynamic_cast<TXUISysParametersItem*>(source)) {
    Options = from->Options;
    Action = from->Action;
    uiParam = from->uiParam;
  }
  return TXUICustomItem::AssignFrom(source);
}

void TXUISysParametersItem::DoClear() {
  // The reset values equal the published defaults in the header.
  TXUICustomItem::DoClear();
  Options = optsNone;
  Action = 0;
  uiParam = 0;
}

void TXUISysProfilesItem::DescribeProperties(XPropertyBuilder<TXUISysProfilesItem>& p) {
  // optProfileString is both the default and the DoClear value; the four strings have no default.
  p.Enum("ProfileType", XEnumTypeOf<TXUISysProfileType>(), &TXUISysProfilesItem::ProfileType)
      .WithDefault(optProfileString);
  p.String("SectionName", &TXUISysProfilesItem::SectionName);
  p.String("KeyName", &TXUISysProfilesItem::KeyName);
  p.String("Value", &TXUISysProfilesItem::Value);
  p.String("FileName", &TXUISysProfilesItem::FileName);
}

// All four texts are expanded, FileName included, so a macro may name the initialisation file.
void TXUISysProfilesItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  internal::ExpandField(SectionName);
  internal::ExpandField(KeyName);
  internal::ExpandField(Value);
  internal::ExpandField(FileName);
}

bool TXUISysProfilesItem::AssignFrom(Persistent* source) {
  // ProfileType and the four texts are copied only from a profile item; other sources reach only
  // the base copy.
  if (auto* from = dynamic_cast<TXUISysProfilesItem*>(source)) {
    ProfileType = from->ProfileType;
    SectionName = from->SectionName;
    KeyName = from->KeyName;
    Value = from->Value;
    FileName = from->FileName;
  }
  return TXUICustomItem::AssignFrom(source);
}

void TXUISysProfilesItem::DoClear() {
  TXUICustomItem::DoClear();
  ProfileType = optProfileString;
  SectionName.clear();
  KeyName.clear();
  Value.clear();
  FileName.clear();
}

void TXUIMessageItem::DescribeProperties(XPropertyBuilder<TXUIMessageItem>& p) {
  p.String("WndClass", &TXUIMessageItem::WndClass);
  p.String("WndTitle", &TXUIMessageItem::WndTitle);
  p.String("MsgName", &TXUIMessageItem::MsgName);
  // The numeric fields default to 0, Options to optmPost and Broadcast to false, the same values
  // DoClear sets.
  p.Integer("WndMsg", &TXUIMessageItem::WndMsg).WithDefault(0);
  p.Integer("Timeout", &TXUIMessageItem::Timeout).WithDefault(0);
  p.Integer("wParam", &TXUIMessageItem::wParam).WithDefault(0);
  p.Integer("lParam", &TXUIMessageItem::lParam).WithDefault(0);
  p.Enum("Options", XEnumTypeOf<TXUIMessageOptions>(), &TXUIMessageItem::Options).WithDefault(optmPost);
  p.Boolean("Broadcast", &TXUIMessageItem::Broadcast).WithDefault(0);
}

bool TXUIMessageItem::AssignFrom(Persistent* source) {
  // Copies all nine message fields from a message-item source; nothing here is expanded, so class
  // and title stay as typed.
  if (auto* from = dynamic_cast<TXUIMessageItem*>(source)) {
    WndClass = from->WndClass;
    WndTitle = from->WndTitle;
    MsgName = from->MsgName;
    WndMsg = from->WndMsg;
    Timeout = from->Timeout;
    wParam = from->wParam;
    lParam = from->lParam;
    Options = from->Options;
    Broadcast = from->Broadcast;
  }
  return TXUICustomItem::AssignFrom(source);
}

void TXUIMessageItem::DoClear() {
  // Base fields are reset first, then each message field returns to its published default.
  TXUICustomItem::DoClear();
  WndClass.clear();
  WndTitle.clear();
  MsgName.clear();
  WndMsg = 0;
  Timeout = 0;
  wParam = 0;
  lParam = 0;
  Options = optmPost;
  Broadcast = false;
}

}  // namespace kestrom
