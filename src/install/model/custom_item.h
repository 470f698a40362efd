// TXUICustomItem: the base of the install items, their common fields and protocol, and SameItem.
#pragma once

#include <cstdint>
#include <string>

#include "core/object.h"
#include "core/persistent.h"
#include "install/model/enums.h"
#include "persistence/filerable.h"

namespace kestrom {

class TXCustomUI;

// Declares an install item class: its class reference (KX_CLASS) and the two per-class hooks of the family,
// CreateSameClass and PublishedProperties. Put it in the public section of every item class.
#define KX_UI_ITEM(Self, Parent)                                                                     \
  KX_CLASS(Self, Parent)                                                                             \
  ::kestrom::TXUICustomItem* CreateSameClass() const override { return ::kestrom::XCreate<Self>(); } \
  const ::kestrom::XClassProperties& PublishedProperties() const override {                          \
    return ::kestrom::XPublishedProperties<Self>();                                                  \
  }

// The common fields that the second form of the program-side constructors sets in one call; the undo entry of
// an item is made with UndoEntryFields().
struct TXUIItemFields {
  TXUISection Section = isNone;
  std::uint32_t LgID = 0;
  std::uint8_t Component = 0;
  bool IsUndo = false;
  TXUIConditions Condition{cdAlways};
};

// One step of an install package (create a folder, write a file, set a registry value, ...). Items are made by
// class name through the class registry, or by the program-side constructors (CreateItem) of the classes the
// system itself makes. Published properties are public fields named as they are stored; in stored order after
// Name and LgID: LogIdx, ErrorOptions, Section, Component, IsUndo, SaveUndo, Condition, UpgFromVer, UpgToVer.
// Section is always written, since its reset value differs by class; the others are written when they differ
// from the reset values below.
//
// Operations: ExpandMacros replaces path macros in the class's path and text fields; Execute performs the item
// and, on success with SaveUndo, hands back its undo entry (CreateUndoEntry); GetDisplayText is the text shown
// in progress and messages.
//
// Thread-safety: one thread at a time (the main thread, or the install worker while it owns the package).
class TXUICustomItem : public TXLocalizedPersistent, public virtual IXDataStorable {
 public:
  KX_CLASS(TXUICustomItem, TXLocalizedPersistent)

  TXUICustomItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICustomItem>& p);

  std::uint8_t LogIdx = 0;  // uninstall log that receives the undo entry
  TXUIErrorOptions ErrorOptions = eoIgnore;
  TXUISection Section = isNone;  // reset value per class
  std::uint8_t Component = 0;    // must be in SelectedComponents for the item to run
  bool IsUndo = false;           // not performed; a copy goes into the uninstall log instead
  bool SaveUndo = false;         // on success the undo entry goes into the uninstall log
  TXUIConditions Condition{cdAlways};
  std::string UpgFromVer;
  std::string UpgToVer;

  // Whether embedded data travels inside the item's own stored record; the base has none. The filer passes
  // its SaveOptions 5 (absent in the install filer: file bytes travel only as the header's item -2).
  void SetStoreData(bool store) override { (void)store; }
  // Replaces the path macros (Expand) in the class's listed fields, in place; each class calls its parent's
  // version first. The base has no such fields.
  virtual void ExpandMacros() {}
  // Performs the item: clears the calling thread's error record, then runs the work registered for the class
  // (item_work.h); `undo_item` stays empty unless the item succeeds with SaveUndo and the class has an undo
  // entry. Without registered work the item succeeds.
  virtual bool Execute(XOwned<TXUICustomItem>& undo_item);
  // The text shown while the item runs; empty in the base.
  virtual std::string GetDisplayText() const { return {}; }
  // The undo entry of this item as it stands now (after macro expansion): a new item of the undo class with
  // ErrorOptions eoIgnore, Section, Component and LgID copied, IsUndo true, Condition [cdAlways], SaveUndo
  // false, LogIdx 0 and the class's fields. Null for classes without an undo entry (the base).
  virtual XOwned<TXUICustomItem> CreateUndoEntry() const { return nullptr; }

  // A new item of this object's class, reset.
  virtual TXUICustomItem* CreateSameClass() const { return XCreate<TXUICustomItem>(); }
  // The published properties of this object's class.
  virtual const XClassProperties& PublishedProperties() const { return XPublishedProperties<TXUICustomItem>(); }
  // A new item of this object's class assigned from this one.
  XOwned<TXUICustomItem> Clone();

  // The common fields of this item's undo entry (see CreateUndoEntry).
  TXUIItemFields UndoEntryFields() const;

  // For item work: the result `succeeded`, with `undo_item` set to CreateUndoEntry() when it is true and
  // SaveUndo is set, and left empty otherwise.
  bool CompleteExecute(bool succeeded, XOwned<TXUICustomItem>& undo_item) const;

 protected:
  // Copies the common fields from another item (Name and LgID through the base).
  bool AssignFrom(Persistent* source) override;
  // The reset values above, LgID 0. Descendants with another Section set it after calling this.
  void DoClear() override;
};

// True when `a` and `b` are of exactly the same class and every stored published property of `a` of a simple
// kind (integer, enumeration, Boolean, set, floating point, 64-bit integer, string) equals the property of the
// same name of `b`. Object-valued properties (such as a file item's Data) and string lists are not compared.
// Null items, and any failure while comparing, give false.
bool SameItem(const TXUICustomItem* a, const TXUICustomItem* b);

}  // namespace kestrom
