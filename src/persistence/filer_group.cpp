// Filer groups: the hooks' defaults, and loading and saving a group's headers in a record-stream container.
#include "persistence/filer_group.h"

#include <limits>
#include <string>

#include "core/ascii_text.h"
#include "core/component.h"
#include "core/error.h"
#include "persistence/error_codes.h"
#include "persistence/filer_codes.h"
#include "persistence/filer_internal.h"
#include "persistence/filerable.h"
#include "persistence/object_document.h"
#include "persistence/stream_item.h"
#include "persistence/string_item.h"

namespace kestrom {

using filer_internal::ChildProgress;
using filer_internal::Fail;
using filer_internal::FinishProgress;
using filer_internal::Raise;
using filer_internal::SetProgressMax;
using filer_internal::StepProgress;

namespace {

// The item position of the data index in the main-object header and in an item header.
constexpr std::int32_t kObjectIndexPosition = 1;
// Item 0 of an item header holds the key text and item 1 the document, so an item's data index
// comes one position later than the main object's.
constexpr std::int32_t kItemIndexPosition = 2;

// Replaces the contents of `target` by `bytes`, leaving it at position 0.
void ReplaceStreamContents(XStream& target, XMemoryStream& bytes) {
  // The target is emptied and rewound before the copy, so no bytes from its earlier contents
  // remain after the new ones.
  target.SetSize(0);
  target.SetPosition(0);
  // The source is rewound so that the copy starts at its first byte; a read into `bytes` may leave
  // its position at the end.
  bytes.SetPosition(0);
  target.CopyFrom(bytes, 0);
  // The target is rewound again so that whoever reads the datum next starts at its beginning.
  target.SetPosition(0);
}

}  // namespace

// ---- TXFilerGroup ----

TXFilerGroup::TXFilerGroup() = default;
TXFilerGroup::~TXFilerGroup() = default;

// Each default hook answers true, so the steps that check a hook go on as if it had agreed; a
// subclass answers false to stop that step.
bool TXFilerGroup::AfterReadStream(XStream&) { return true; }
bool TXFilerGroup::BeforeWriteStream(XStream&, int) { return true; }
bool TXFilerGroup::BeforeClear() { return true; }
bool TXFilerGroup::BeforeReadObject() { return true; }
bool TXFilerGroup::AfterReadObject() { return true; }
bool TXFilerGroup::BeforeWriteObject() { return true; }
bool TXFilerGroup::AfterReadItem(RootObject*) { return true; }
bool TXFilerGroup::BeforeWriteItem(RootObject*) { return true; }
bool TXFilerGroup::AfterLoadGroup() { return true; }
bool TXFilerGroup::BeforeSaveGroup(int) { return true; }

// The new group is appended to this list, which was built owning its groups, so the caller must
// not free the answer.
TXFilerGroup* TXFilerGroupList::Add() {
  TXFilerGroup* group = XCreate<TXFilerGroup>();
  Add(group);
  return group;
}

// ---- TXRStreamFilerGroup: hooks ----

TXRStreamFilerGroup::TXRStreamFilerGroup() {
  RegisterFilerClasses();
  // This replaces the base default {1, 3, 5}: the index options 2 and 4 are on, and the stores
  // options 3 and 5 are off.
  SaveOptions() = XOptionSet{kSaveMainObject, kSaveObjectIndex, kSaveItemIndex};
  data_index_ = XMakeOwned<TXDataIndex>();
}

template <class Register>
bool TXRStreamFilerGroup::PrepareIndex(std::uint16_t data_base, bool enabled, Register&& register_data) {
  // entry_count_ starts at the base so that, with the index disabled, the header holds only the
  // fixed items before the data.
  entry_count_ = data_base;
  data_index_->Clear();
  data_index_->SetEnabled(enabled);
  data_index_->DataIndex().SetBaseIdx(data_base);
  if (enabled) register_data();
  // Worked example: base 3 with four registered entries gives 3 + 4 = 7 items. The sum is taken in
  // int32, so it cannot wrap before the check.
  entry_count_ = data_base + data_index_->DataIndex().Count();
  // A header's item count is written as a 16-bit value. For example, base 3 with 65533 entries
  // gives 65536, which fails here instead of being truncated later.
  if (entry_count_ > std::numeric_limits<std::uint16_t>::max()) {
    ThreadErrorData().SetError(
        kErrorWrite, 0, false,
        "group \"" + Name() + "\": " + std::to_string(entry_count_) + " items do not fit in one header");
    return false;
  }
  return true;
}

bool TXRStreamFilerGroup::BeforeWriteObject() {
  // This must run before BeginHeaderByName, which takes CheckedEntryCount and so needs the count
  // of registered entries.
  return PrepareIndex(object_data_base_, SaveOptions().Has(kSaveObjectIndex), [this] { RegisterObjectData(); });
}

bool TXRStreamFilerGroup::BeforeWriteItem(RootObject* item) {
  return PrepareIndex(item_data_base_, SaveOptions().Has(kSaveItemIndex), [this, item] { RegisterItemData(item); });
}

void TXRStreamFilerGroup::RegisterObjectTargets() {}
void TXRStreamFilerGroup::RegisterObjectData() {}
bool TXRStreamFilerGroup::WriteOtherObjectDatum(TXRStream&, TXDataIndexItem&) { return true; }
void TXRStreamFilerGroup::RegisterItemTargets(RootObject*) {}
void TXRStreamFilerGroup::RegisterItemData(RootObject*) {}
bool TXRStreamFilerGroup::WriteOtherItemDatum(TXRStream&, RootObject*, TXDataIndexItem&) { return true; }

// This narrows entry_count_ to the 16-bit count that BeginHeaderByName takes. A value left out of
// range, for instance set through SetEntryCount, is reported through Fail.
std::uint16_t TXRStreamFilerGroup::CheckedEntryCount() const {
  if (entry_count_ < 0 || entry_count_ > std::numeric_limits<std::uint16_t>::max()) {
    Fail(kErrorWrite, "group \"" + Name() + "\": a header cannot hold " + std::to_string(entry_count_) + " items");
  }
  return static_cast<std::uint16_t>(entry_count_);
}

// ---- Indexed data ----

bool TXRStreamFilerGroup::ReadDataIndex(TXRStream& container, std::int32_t header_index, std::int32_t index_position) {
  // A header without data index (or with an unreadable one) simply has no indexed data: not an error.
  const TXErrorData kept = ThreadErrorData();
  XDocumentBuffer document;
  // The index document must both read and parse; if either step fails, ok is false.
  const bool ok = container.ReadItemChecked(Name(), kFilerIdDataIndex, document, index_position, header_index) &&
                  TXObjectComponent::LoadObjectDocument(*data_index_, document);
  if (!ok) {
    // A strict container raises only when the header really has a data index at that position. A
    // header that simply lacks one still counts as having no indexed data.
    if (container.Strict() && HoldsDataIndex(container, header_index, index_position)) {
      // A strict load takes a damaged data index for what it is, not for an absent one.
      TXErrorData& error = ThreadErrorData();
      const std::string text = "the data index of header " + std::to_string(header_index) + " of group \"" + Name() +
                               "\" is damaged" + (error.Text.empty() ? "" : ": " + error.Text);
      // The inner step's error code is kept when it set one; kErrorRead is used only when it did
      // not. The inner text is appended to the message.
      error.SetError(error.Code != 0 ? error.Code : kErrorRead, 0, false, text);
      throw EXError(error.Code);
    }
    // A half-parsed index is cleared, so that ReadIndexedData finds no entries and reads nothing.
    data_index_->Clear();
    ThreadErrorData() = kept;
  }
  return ok;
}

bool TXRStreamFilerGroup::HoldsDataIndex(TXRStream& container, std::int32_t header_index, std::int32_t index_position) {
  const TXRGroupObject* group = container.SelectGroup(Name());
  // An absent group, or a header index outside its Headers, means no index is held; this never
  // throws.
  if (group == nullptr || header_index < 0 || header_index >= group->Headers.Count()) return false;
  const TXRHeaderObject& header = *group->Headers[header_index];
  if (index_position < 0 || index_position >= static_cast<std::int32_t>(header.Entries.size())) return false;
  const std::int32_t id = header.Entries[static_cast<std::size_t>(index_position)].Id;
  // Either sign of the data-index id counts as an index entry.
  return id == kFilerIdDataIndex || id == -kFilerIdDataIndex;
}

bool TXRStreamFilerGroup::ReadIndexedData(TXRStream& container, std::int32_t header_index, TXProgress* progress) {
  TXDataIndexCollection& entries = data_index_->DataIndex();
  SetProgressMax(progress, entries.Count());
  // Progress steps once for every entry, including inactive ones and those without a target, so it
  // reaches the maximum set above.
  for (std::int32_t i = 0; i < entries.Count(); ++i) {
    TXDataIndexItem& entry = *entries[i];
    // Only entries that a Register…Targets hook marked active are read. An Idx of 0 would point at
    // the header's first item, which is never a datum.
    if (entry.Active() && entry.Idx() > 0) {
      const TXDataTarget& target = entry.Target();
      if (XStream* const* stream = std::get_if<XStream*>(&target); stream != nullptr && *stream != nullptr) {
        XMemoryStream bytes;
        if (!container.ReadItem(Name(), header_index, bytes, entry.Idx())) return false;
        // The stream's old contents are discarded, not appended to.
        ReplaceStreamContents(**stream, bytes);
      } else if (Persistent* const* object = std::get_if<Persistent*>(&target);
                 object != nullptr && *object != nullptr) {
        // A string item takes the stored text directly, matching the kFilerIdKeyText item that
        // WriteIndexedData writes for it.
        if (auto* text_item = dynamic_cast<TXStringItem*>(*object)) {
          std::string text;
          if (!container.ReadItemText(Name(), header_index, text, entry.Idx())) return false;
          text_item->SetS(std::move(text));
        } else {
          XDocumentBuffer document;
          if (!container.ReadItem(Name(), header_index, document, entry.Idx())) return false;
          // The object built from the document is owned here and freed when this block ends; only
          // its state reaches the target, through Assign.
          XOwned<RootObject> created(TXObjectComponent::CreateFromDocument(document));
          if (created == nullptr) return false;
          // Assign takes a Persistent, so a document that creates some other RootObject is
          // rejected with a read error.
          auto* source = dynamic_cast<Persistent*>(created.get());
          if (source == nullptr) {
            ThreadErrorData().SetError(kErrorRead, 0, false,
                                       "datum \"" + entry.Name() + "\" of group \"" + Name() + "\" is a " +
                                           created->ClassName() + ", which cannot be assigned");
            return false;
          }
          (*object)->Assign(source);
        }
      }
    }
    if (progress != nullptr) progress->Step();
  }
  return true;
}

bool TXRStreamFilerGroup::WriteIndexedData(TXRStream& container, RootObject* item, TXProgress* progress) {
  TXDataIndexCollection& entries = data_index_->DataIndex();
  const TXRHeaderObject* header = container.CurrentHeader();
  // Without a current header the capacity is 0, so any datum with a target fails the check below.
  const std::int32_t capacity = header != nullptr ? header->Rec.Count : 0;
  SetProgressMax(progress, entries.Count());
  for (std::int32_t i = 0; i < entries.Count(); ++i) {
    TXDataIndexItem& entry = *entries[i];
    const TXDataTarget& target = entry.Target();
    XStream* const* stream = std::get_if<XStream*>(&target);
    Persistent* const* object = std::get_if<Persistent*>(&target);
    const bool has_stream = stream != nullptr && *stream != nullptr;
    const bool has_object = object != nullptr && *object != nullptr;
    if (has_stream || has_object) {
      // The datum goes to item Idx: positions before it that nothing wrote become zero entries.
      const std::int32_t position = entry.Idx();
      // Worked example: in an item header with capacity 7 and 3 items written, Idx 5 passes and
      // two zero entries fill positions 3 and 4. Idx 2 fails because that item is already written,
      // and Idx 7 fails because it lies beyond the header.
      if (position < container.ItemsWritten() || position >= capacity) {
        Fail(kErrorWrite, "datum \"" + entry.Name() + "\" of group \"" + Name() + "\": item " +
                              std::to_string(position) + " is not free in a header of " + std::to_string(capacity) +
                              " items with " + std::to_string(container.ItemsWritten()) + " written");
      }
      while (container.ItemsWritten() < position) container.WriteItemText(0, std::string(), true);
      // A stream target is written with the stream id, a string item as key text, and any other
      // object as an object document. LoadIndexedData tells these apart by the target's type, not
      // by the id.
      if (has_stream) {
        container.WriteItem(kFilerIdStream, **stream, true);
      } else if (auto* text_item = dynamic_cast<TXStringItem*>(*object)) {
        container.WriteItemText(kFilerIdKeyText, text_item->S(), true);
      } else {
        XMemoryStream document;
        if (!TXObjectComponent::SaveObjectDocument(**object, document)) Raise(kErrorWrite);
        container.WriteItem(kFilerIdObjectDocument, document, true);
      }
    } else {
      // A null `item` marks the main object's header, so the object hook is chosen; otherwise the
      // item hook is chosen. A false answer stops the remaining entries.
      const bool written =
          item == nullptr ? WriteOtherObjectDatum(container, entry) : WriteOtherItemDatum(container, item, entry);
      if (!written) return false;
    }
    if (progress != nullptr) progress->Step();
  }
  return true;
}

void TXRStreamFilerGroup::WriteDataIndex(TXRStream& container) {
  // With the index disabled nothing is written at the index position here.
  if (!data_index_->Enabled()) return;
  XMemoryStream document;
  if (!TXObjectComponent::SaveObjectDocument(*data_index_, document)) Raise(kErrorWrite);
  container.WriteItem(kFilerIdDataIndex, document, true);
}

bool TXRStreamFilerGroup::LoadObjectData(TXRStream& container, TXProgress* progress) {
  // The index is cleared first so that entries from an earlier header cannot be read again if this
  // header has no index.
  data_index_->Clear();
  // Targets are registered only when an index was read. Otherwise the index is empty and
  // ReadIndexedData below does nothing except set its progress.
  if (ReadDataIndex(container, 0, kObjectIndexPosition)) RegisterObjectTargets();
  return ReadIndexedData(container, 0, progress);
}

bool TXRStreamFilerGroup::LoadItemData(TXRStream& container, RootObject* item, std::int32_t header_index,
                                       TXProgress* progress) {
  data_index_->Clear();
  // Same as LoadObjectData, but for header `header_index` with its index one item later.
  if (ReadDataIndex(container, header_index, kItemIndexPosition)) RegisterItemTargets(item);
  return ReadIndexedData(container, header_index, progress);
}

bool TXRStreamFilerGroup::SaveObjectData(TXRStream& container, TXProgress* progress) {
  return WriteIndexedData(container, nullptr, progress);
}

bool TXRStreamFilerGroup::SaveItemData(TXRStream& container, RootObject* item, TXProgress* progress) {
  return WriteIndexedData(container, item, progress);
}

// ---- The main object ----

bool TXRStreamFilerGroup::LoadObject(TXRStream& container, TXProgress* progress) {
  RootObject* obj = Obj();
  // A group without a main object leaves header 0 unread and reports success.
  if (obj == nullptr) return true;
  if (!BeforeReadObject()) Raise(kErrorRead);
  XDocumentBuffer document;
  if (!container.ReadItem(Name(), 0, document, 0)) return false;
  // The entry count is taken from the header just read, so subclass hooks can see how many items
  // it holds.
  entry_count_ = container.LastEntryCount();
  document.SetPosition(0);
  // A hook that refuses the stream ends the load through Raise, while a false AfterReadObject only
  // returns false; LoadGroup raises in both cases.
  if (!AfterReadStream(document)) Raise(kErrorRead);
  if (!TXObjectComponent::LoadObjectDocument(*obj, document)) return false;
  if (!AfterReadObject()) return false;
  if (LoadOptions().Has(kLoadObjectData)) {
    TXProgress* share = ChildProgress(progress, 50);
    if (!LoadObjectData(container, share)) return false;
    FinishProgress(share);
  }
  return true;
}

bool TXRStreamFilerGroup::SaveObject(TXRStream& container, TXProgress* progress) {
  RootObject* obj = Obj();
  if (obj == nullptr) {
    XMemoryStream empty;
    // Without a main object, header 0 is still written, as a single empty item, so that item
    // headers keep starting at header 1.
    return container.WriteSingleItemHeader(Name(), ObjectKind(), empty, 0, true, progress);
  }
  // The index is cleared before BeforeWriteObject, although PrepareIndex clears it as well.
  data_index_->Clear();
  if (!BeforeWriteObject()) Raise(kErrorWrite);
  // Stores is set before the document is built, so that the saved document reflects SaveOptions 3.
  if (auto* storable = dynamic_cast<IXDataStorable*>(obj)) storable->SetStoreData(SaveOptions().Has(kSaveObjectStores));
  XMemoryStream document;
  if (!TXObjectComponent::SaveObjectDocument(*obj, document)) Raise(kErrorWrite);
  document.SetPosition(0);
  if (!BeforeWriteStream(document, 0)) Raise(kErrorWrite);
  // Items follow the layout: document at 0, index at 1 when enabled, then the indexed data from
  // ObjectDataBase on. EndHeaderChecked closes the header after all of them.
  container.BeginHeaderByName(Name(), ObjectKind(), CheckedEntryCount(), true);
  container.WriteItem(kFilerIdObjectDocument, document, true);
  WriteDataIndex(container);
  TXProgress* share = ChildProgress(progress, 30);
  if (!SaveObjectData(container, share)) Raise(kErrorWrite);
  FinishProgress(share);
  container.EndHeaderChecked(true);
  return true;
}

// ---- Items ----

bool TXRStreamFilerGroup::LoadItem(TXRStream& container, std::int32_t header_index, TXProgress* progress) {
  XFilerItemList* items = Items();
  if (items == nullptr) {
    ThreadErrorData().SetError(kErrorRead, 0, false, "group \"" + Name() + "\" has no item list to load into");
    return false;
  }
  // With a filter, only the key text at item 0 is read first, so a header that is not wanted is
  // skipped before its document is parsed.
  if (!ItemFilter().empty()) {
    std::string key;
    if (!container.ReadItemText(Name(), header_index, key, 0)) return false;
    bool wanted = false;
    // The first match settles it; the remaining comparisons are short-circuited. An empty key is
    // wanted only if the filter holds a key equal to it.
    for (const std::string& filter : ItemFilter()) wanted = wanted || EqualsIgnoringAsciiCase(filter, key);
    if (!wanted) {
      // kErrorItemFiltered tells LoadGroup that this header was skipped on purpose, not that it
      // failed.
      ThreadErrorData().SetError(kErrorItemFiltered, 0, false,
                                 "header " + std::to_string(header_index) + " of group \"" + Name() + "\": key \"" +
                                     key + "\" is not in the item filter");
      return false;
    }
  }
  XDocumentBuffer document;
  if (!container.ReadItem(Name(), header_index, document, 1)) return false;
  entry_count_ = container.LastEntryCount();
  document.SetPosition(0);
  if (!AfterReadStream(document)) return filer_internal::Conclude(false, kErrorRead, false);
  // Items' LoadItem builds the item from the document; a null answer leaves nothing to remove.
  RootObject* item = items->LoadItem(document);
  if (item == nullptr) return false;
  bool ok = false;
  try {
    // The item's Idx is its header's index in the group. With a main-object header, the first item
    // therefore has Idx 1.
    if (auto* filerable = dynamic_cast<IXFilerable*>(item)) filerable->SetIdx(header_index);
    ok = AfterReadItem(item);
    if (ok && LoadOptions().Has(kLoadItemData)) {
      TXProgress* share = ChildProgress(progress, 50);
      ok = LoadItemData(container, item, header_index, share);
      if (ok) FinishProgress(share);
    }
  } catch (...) {
    // Whether it fails by exception or by a false result, the item is taken out of the list again,
    // so the list never keeps a partly loaded item.
    items->Remove(item);
    throw;
  }
  if (!ok) {
    items->Remove(item);
    return filer_internal::Conclude(false, kErrorRead, false);
  }
  return true;
}

bool TXRStreamFilerGroup::SaveItem(TXRStream& container, RootObject* item, TXProgress* progress) {
  if (!container.IsWritable()) {
    ThreadErrorData().SetError(kErrorWrite, 0, false, "the container is not open for writing");
    return false;
  }
  if (item == nullptr) Fail(kErrorWrite, "group \"" + Name() + "\": the item list holds a null item");
  data_index_->Clear();
  // Stores is set before BeforeWriteItem and before the document is built, so both already see
  // SaveOptions 5.
  if (auto* storable = dynamic_cast<IXDataStorable*>(item)) storable->SetStoreData(SaveOptions().Has(kSaveItemStores));
  if (!BeforeWriteItem(item)) Raise(kErrorWrite);
  auto* filerable = dynamic_cast<IXFilerable*>(item);
  const bool is_component = dynamic_cast<TXComponent*>(item) != nullptr;
  XMemoryStream document;
  std::int32_t id = kFilerIdObjectDocument;
  bool written = false;
  // The collection-item test comes first, so an object that passes it is saved with the item id
  // even if it is also a component.
  if (dynamic_cast<CollectionItem*>(item) != nullptr) {
    id = kFilerIdItemDocument;
    written = TXObjectComponent::SaveObjectDocument(*item, document);
  } else if (is_component) {
    id = kFilerIdComponentDocument;
    written = WriteDocument(*item, document);
  } else {
    written = TXObjectComponent::SaveObjectDocument(*item, document);
  }
  if (!written) Raise(kErrorWrite);
  document.SetPosition(0);
  if (!BeforeWriteStream(document, 1)) Raise(kErrorWrite);
  container.BeginHeaderByName(Name(), ItemKind(), CheckedEntryCount(), true);
  // Item 0 is always written, empty for components and for items without IXFilerable, so the
  // document always sits at item 1.
  container.WriteItemText(kFilerIdKeyText, filerable != nullptr && !is_component ? filerable->XFilter() : "", true);
  container.WriteItem(id, document, true);
  WriteDataIndex(container);
  TXProgress* share = ChildProgress(progress, 20);
  if (!SaveItemData(container, item, share)) Raise(kErrorWrite);
  FinishProgress(share);
  container.EndHeaderChecked(true);
  if (filerable != nullptr) {
    // The header just closed is the group's last one. For example, a group that held the
    // main-object header and two items gets a fourth header, so Idx 3.
    if (const TXRGroupObject* group = container.SelectGroup(Name())) filerable->SetIdx(group->Headers.Count() - 1);
  }
  return true;
}

// ---- The group ----

bool TXRStreamFilerGroup::LoadGroup(TXRStream& container, TXProgress* progress) {
  if (!container.IsReadable()) {
    ThreadErrorData().SetError(kErrorRead, 0, false, "the container is not open for reading");
    return false;
  }
  const TXRGroupObject* group = container.SelectGroup(Name());
  if (group == nullptr) {
    ThreadErrorData().SetError(kErrorRead, 0, false, "the container has no group \"" + Name() + "\"");
    return false;
  }
  const std::int32_t headers = group->Headers.Count();
  // Progress gets one step for each header plus one extra. When the main object is not loaded, the
  // extra step and header 0's step are never taken.
  SetProgressMax(progress, static_cast<std::int64_t>(headers) + 1);
  std::int32_t first = 0;
  if (LoadOptions().Has(kLoadMainObject)) {
    TXProgress* step = StepProgress(progress);
    if (!LoadObject(container, step)) Raise(kErrorRead);
    FinishProgress(step);
    first = 1;
  } else if (SaveOptions().Has(kSaveMainObject)) {
    first = 1;
  }
  if (Items() != nullptr) {
    for (std::int32_t i = first; i < headers; ++i) {
      TXProgress* step = StepProgress(progress);
      // The record is cleared before each header, so the check below sees only the code left by
      // this LoadItem.
      ThreadErrorData().Clear();
      if (!LoadItem(container, i, step)) {
        // Any failure other than filtering ends the whole load; a filtered header is cleared and
        // skipped.
        if (ThreadErrorData().Code != kErrorItemFiltered) Raise(kErrorRead);
        ThreadErrorData().Clear();  // a filtered header is not a failure of the load
      }
      FinishProgress(step);
    }
  }
  // AfterLoadGroup's answer becomes the group's result, after every header has been handled.
  return AfterLoadGroup();
}

bool TXRStreamFilerGroup::SaveGroup(TXRStream& container, TXProgress* progress) {
  if (!container.IsWritable()) {
    ThreadErrorData().SetError(kErrorWrite, 0, false, "the container is not open for writing");
    return false;
  }
  const TXRGroupObject* group = container.SelectGroup(Name());
  if (!BeforeSaveGroup(1)) Raise(kErrorWrite);
  XFilerItemList* items = Items();
  // The maximum is the item count plus two: one step for adding the group and one for the main
  // object, even when SaveOptions 1 is absent and that step is never taken.
  SetProgressMax(progress, static_cast<std::int64_t>(items != nullptr ? items->Count() : 0) + 2);
  // The group is added with empty text only when the container lacks it, so saving again does not
  // add a second group.
  if (group == nullptr) container.AddGroupText(Name(), std::string(), true);
  if (progress != nullptr) progress->Step();
  if (SaveOptions().Has(kSaveMainObject)) {
    TXProgress* step = StepProgress(progress);
    if (!SaveObject(container, step)) Raise(kErrorWrite);
    FinishProgress(step);
  }
  if (items != nullptr) {
    for (std::int32_t i = 0; i < items->Count(); ++i) {
      TXProgress* step = StepProgress(progress);
      if (!SaveItem(container, items->Item(i), step)) Raise(kErrorWrite);
      FinishProgress(step);
    }
  }
  return true;
}

// ---- TXRStreamItemsFilerGroup ----

namespace {

XMemoryStream* StreamOfItem(RootObject* item) {
  auto* stream_item = dynamic_cast<TXCustomStreamItem*>(item);
  // The answer is null for items that are not stream items and for stream items without a data
  // object; both registration hooks then do nothing.
  if (stream_item == nullptr || stream_item->DataObject() == nullptr) return nullptr;
  return &stream_item->DataObject()->DataStream();
}

}  // namespace

TXRStreamItemsFilerGroup::TXRStreamItemsFilerGroup() {
  SetName("Streams");
  SetItemKind(2);
  // These are the same bases as the base class defaults, set again here for this group.
  SetObjectDataBase(2);
  SetItemDataBase(3);
}

void TXRStreamItemsFilerGroup::RegisterItemTargets(RootObject* item) {
  XMemoryStream* data = StreamOfItem(item);
  if (data == nullptr) return;
  // A target is set only when the index that was read holds a "Data" entry. Without one, the
  // item's stream is left untouched and is not cleared.
  if (TXDataIndexItem* entry = DataIndex().DataIndex().Find("Data")) {
    // The stream is cleared before it is handed over as the target, and ReadIndexedData then
    // replaces its contents.
    data->Clear();
    entry->SetActive(true);
    entry->SetTarget(static_cast<XStream*>(data));
  }
}

void TXRStreamItemsFilerGroup::RegisterItemData(RootObject* item) {
  if (XMemoryStream* data = StreamOfItem(item)) {
    // The entry is added without an explicit Idx here; its position comes from the index, whose
    // BaseIdx PrepareIndex set to ItemDataBase.
    DataIndex().DataIndex().Add("Data", std::string(), static_cast<XStream*>(data));
  }
}

bool TXRStreamItemsFilerGroup::SaveItem(TXRStream& container, RootObject* item, TXProgress* progress) {
  auto* stream_item = dynamic_cast<TXCustomStreamItem*>(item);
  TXStreamObject* data = stream_item != nullptr ? stream_item->DataObject() : nullptr;
  // Items without a data object are saved by the base, with no change to any Stored flag.
  if (data == nullptr) return TXRStreamFilerGroup::SaveItem(container, item, progress);
  // The flag is saved so that it can be restored on both the normal path and the exception path
  // below.
  const bool stored = data->Stored();
  // With SaveOptions 5 absent, the bytes are kept out of the document and travel only as the
  // "Data" datum.
  data->SetStored(SaveOptions().Has(kSaveItemStores));
  bool ok = false;
  try {
    ok = TXRStreamFilerGroup::SaveItem(container, item, progress);
  } catch (...) {
    data->SetStored(stored);
    throw;
  }
  data->SetStored(stored);
  return ok;
}

}  // namespace kestrom
