// Single-file items: copying, resetting, expansion, undo entries and the program-side constructors.
#include "install/model/file_items.h"

#include "install/model/item_internal.h"

namespace kestrom {

// Runs the base expansion first, then expands FileName in place, so derived items that expand a
// source name call this before their own field.
void TXUICustomFileItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  internal::ExpandField(FileName);
}

// FileName is copied only when the source is a file item, but the base assignment runs for any
// source, and its result is what this returns.
bool TXUICustomFileItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUICustomFileItem*>(source)) FileName = from->FileName;
  return TXUICustomItem::AssignFrom(source);
}

// The base fields are reset first; FileName then becomes empty, which also empties the display
// text.
void TXUICustomFileItem::DoClear() {
  TXUICustomItem::DoClear();
  FileName.clear();
}

// The delete item has no owner, so the XOwned result owns it; eoIgnore keeps a failing undo delete
// from stopping the undo run, and UndoEntryFields supplies the common fields.
XOwned<TXUICustomItem> TXUICustomFileItem::DelFileUndoEntry(const std::string& path) const {
  return XOwned<TXUICustomItem>(TXUIDelFileItem::CreateItem(nullptr, eoIgnore, UndoEntryFields(), path));
}

void TXUIFileItem::InitDefaults() {
  TXUICustomFileItem::InitDefaults();
  // Every later use of data_ dereferences it (Data, SetStoreData, AssignFrom, DoClear), so this
  // must run before any of them.
  data_ = XMakeOwned<TXStreamObject>();
}

bool TXUIFileItem::AssignFrom(Persistent* source) {
  // The from != this test keeps a self-assignment from copying the stream onto itself; the base
  // assignment still runs in that case.
  if (auto* from = dynamic_cast<TXUIFileItem*>(source); from != nullptr && from != this) {
    Options = from->Options;
    ProtectedRelease = from->ProtectedRelease;
    DataItem = from->DataItem;
    // Assign copies into the stream object this item already owns, so data_ keeps pointing at the
    // same object.
    data_->Assign(from->data_.get());
  }
  return TXUICustomFileItem::AssignFrom(source);
}

void TXUIFileItem::DoClear() {
  TXUICustomFileItem::DoClear();
  Options = optfNone;
  ProtectedRelease.clear();
  DataItem = 0;
  data_->Clear();
}

bool TXUITextFileItem::AssignFrom(Persistent* source) {
  // Content is copied although it is not published, so a copy keeps the text BuildSectionLists
  // resolved without a rebuild.
  if (auto* from = dynamic_cast<TXUITextFileItem*>(source)) {
    TextName = from->TextName;
    Options = from->Options;
    Content = from->Content;
  }
  return TXUICustomFileItem::AssignFrom(source);
}

void TXUITextFileItem::DoClear() {
  TXUICustomFileItem::DoClear();
  TextName.clear();
  Options = optfNone;
  Content.clear();
}

void TXUICopyFileItem::ExpandMacros() {
  TXUICustomFileItem::ExpandMacros();
  // SourceName is expanded after the base has expanded FileName; both use the same macro
  // expansion.
  internal::ExpandField(SourceName);
}

bool TXUICopyFileItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUICopyFileItem*>(source)) {
    SourceName = from->SourceName;
    Options = from->Options;
  }
  return TXUICustomFileItem::AssignFrom(source);
}

void TXUICopyFileItem::DoClear() {
  TXUICustomFileItem::DoClear();
  SourceName.clear();
  Options = optfNone;
}

TXUIDelFileItem* TXUIDelFileItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                             const std::string& file_name) {
  // A null fields pointer leaves the common fields as NewProgramItem sets them; section is isFile.
  auto* item = internal::NewProgramItem<TXUIDelFileItem>(owner, error_options, isFile, nullptr);
  item->FileName = file_name;
  return item;
}

TXUIDelFileItem* TXUIDelFileItem::CreateItem(TXCustomUI* owner, TXUIErrorOptions error_options,
                                             const TXUIItemFields& fields, const std::string& file_name) {
  // The same as above, with the common fields taken from `fields`; undo entries use this form.
  auto* item = internal::NewProgramItem<TXUIDelFileItem>(owner, error_options, isFile, &fields);
  item->FileName = file_name;
  return item;
}

void TXUIRenameFileItem::ExpandMacros() {
  TXUICustomFileItem::ExpandMacros();
  internal::ExpandField(SourceName);
}

bool TXUIRenameFileItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIRenameFileItem*>(source)) {
    // The rename source and its options are copied only from another rename item; FileName comes
    // from the base.
    SourceName = from->SourceName;
    Options = from->Options;
  }
  return TXUICustomFileItem::AssignFrom(source);
}

void TXUIRenameFileItem::DoClear() {
  TXUICustomFileItem::DoClear();
  SourceName.clear();
  Options = optfNone;
}

}  // namespace kestrom
