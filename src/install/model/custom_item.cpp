// The install item base: published properties, copying, resetting, the Execute protocol and SameItem.
#include "install/model/custom_item.h"

#include <exception>

#include "core/error.h"
#include "install/model/custom_ui.h"
#include "install/model/item_internal.h"
#include "install/model/item_work.h"

namespace kestrom {

// These are the common properties of every item class, in stored order. Section has no WithDefault
// because its reset value differs by class.
void TXUICustomItem::DescribeProperties(XPropertyBuilder<TXUICustomItem>& p) {
  p.Integer("LogIdx", &TXUICustomItem::LogIdx).WithDefault(0);
  p.Enum("ErrorOptions", XEnumTypeOf<TXUIErrorOptions>(), &TXUICustomItem::ErrorOptions).WithDefault(eoIgnore);
  p.Enum("Section", XEnumTypeOf<TXUISection>(), &TXUICustomItem::Section);
  p.Integer("Component", &TXUICustomItem::Component).WithDefault(0);
  p.Boolean("IsUndo", &TXUICustomItem::IsUndo).WithDefault(0);
  p.Boolean("SaveUndo", &TXUICustomItem::SaveUndo).WithDefault(0);
  // Condition is stored through its bit mask. The getter widens Bits() to 64 bits, and the setter
  // narrows the stored value to 16 bits before FromBits, so any bit above 15 in a stored value is
  // dropped.
  p.EnumSet(
       "Condition", XEnumTypeOf<TXUICondition>(),
       [](const TXUICustomItem& self) { return static_cast<std::int64_t>(self.Condition.Bits()); },
       [](TXUICustomItem& self, std::int64_t bits) {
         self.Condition = TXUIConditions::FromBits(static_cast<std::uint16_t>(bits));
       })
      .WithDefault(TXUIConditions{cdAlways}.Bits());
  p.String("UpgFromVer", &TXUICustomItem::UpgFromVer);
  p.String("UpgToVer", &TXUICustomItem::UpgToVer);
}

// The thread's error record and undo_item are both cleared before the class's work is looked up. A
// class with no registered work therefore returns true with an empty undo item and no error left
// over from an earlier item on this thread.
bool TXUICustomItem::Execute(XOwned<TXUICustomItem>& undo_item) {
  ThreadErrorData().Clear();
  undo_item.reset();
  XItemWork work = FindItemWork(ClassType());
  if (work == nullptr) return true;
  // The registered work decides both the result and the undo item; CompleteExecute is the helper
  // it uses to fill undo_item.
  return work(*this, undo_item);
}

// CreateSameClass is overridden per class by KX_UI_ITEM, so the copy has this object's dynamic
// class. Assign then runs that class's AssignFrom chain down to the base.
XOwned<TXUICustomItem> TXUICustomItem::Clone() {
  XOwned<TXUICustomItem> copy(CreateSameClass());
  copy->Assign(this);
  return copy;
}

TXUIItemFields TXUICustomItem::UndoEntryFields() const {
  // In the undo entry, Section, LgID and Component are copied from this item, IsUndo is forced to
  // true and Condition is set to cdAlways only.
  return TXUIItemFields{Section, LgID(), Component, true, TXUIConditions{cdAlways}};
}

bool TXUICustomItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUICustomItem*>(source)) {
    LogIdx = from->LogIdx;
    ErrorOptions = from->ErrorOptions;
    Section = from->Section;
    Component = from->Component;
    IsUndo = from->IsUndo;
    SaveUndo = from->SaveUndo;
    Condition = from->Condition;
    UpgFromVer = from->UpgFromVer;
    UpgToVer = from->UpgToVer;
  }
  return TXLocalizedPersistent::AssignFrom(source);
}

void TXUICustomItem::DoClear() {
  TXLocalizedPersistent::DoClear();
  // LgID is set to 0 explicitly after the base reset, so a reset item is always language 0.
  SetLgID(0);
  LogIdx = 0;
  ErrorOptions = eoIgnore;
  Section = isNone;
  Component = 0;
  IsUndo = false;
  SaveUndo = false;
  Condition = TXUIConditions{cdAlways};
  UpgFromVer.clear();
  UpgToVer.clear();
}

// undo_item is emptied first, so a failed run, or one without SaveUndo, never hands back an entry
// the caller passed in.
bool TXUICustomItem::CompleteExecute(bool succeeded, XOwned<TXUICustomItem>& undo_item) const {
  undo_item.reset();
  if (succeeded && SaveUndo) undo_item = CreateUndoEntry();
  return succeeded;
}

namespace {

// Integer, enumeration, set and 64-bit properties are all compared as ordinals, and floats with
// exact equality. A missing getter on `other` makes the property unequal.
bool SamePropertyValue(const XPropertyInfo& info, const RootObject& a, const XPropertyInfo& other,
                       const RootObject& b) {
  switch (info.Kind) {
    case XPropertyKind::kInteger:
    case XPropertyKind::kEnumeration:
    case XPropertyKind::kSet:
    case XPropertyKind::kInt64: return other.GetOrdinal && info.GetOrdinal(a) == other.GetOrdinal(b);
    case XPropertyKind::kFloat: return other.GetFloat && info.GetFloat(a) == other.GetFloat(b);
    case XPropertyKind::kString: return other.GetString && info.GetString(a) == other.GetString(b);
    // Returning true means object-valued and list properties can never make SameItem false.
    default: return true;  // not a simple kind: not compared
  }
}

}  // namespace

bool SameItem(const TXUICustomItem* a, const TXUICustomItem* b) {
  // ClassType must match exactly, so an item and an instance of a subclass with equal fields still
  // compare unequal.
  if (a == nullptr || b == nullptr || a->ClassType() != b->ClassType()) return false;
  try {
    const XClassProperties& b_properties = b->PublishedProperties();
    for (const XPropertyInfo* info : a->PublishedProperties().All()) {
      // Only a's Stored predicate is consulted. A property that a would not write is skipped even
      // when b's value differs.
      if (info->Stored && !info->Stored(*a)) continue;
      const XPropertyInfo* other = b_properties.Find(info->Name);
      if (other == nullptr || other->Kind != info->Kind) return false;
      if (!SamePropertyValue(*info, *a, *other, *b)) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace internal {

// Items() is an owning list, so a non-null owner takes over the item. With a null owner nothing is
// added and the caller keeps the item.
void AppendToOwner(TXCustomUI* owner, TXUICustomItem* item) {
  if (owner != nullptr) owner->Items().Add(item);
}

}  // namespace internal

}  // namespace kestrom
