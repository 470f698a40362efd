// The item-list adapter over collections.
#include "persistence/filer_items.h"

#include "core/error.h"

namespace kestrom {

namespace {

// Adapts a Collection by reference, so the collection must outlive the adapter; items are made,
// counted and freed through the collection itself.
class XCollectionItems final : public XFilerItemList {
 public:
  explicit XCollectionItems(Collection& collection) : collection_(collection) {}
  std::int32_t Count() const override { return collection_.Count(); }
  RootObject* Item(std::int32_t index) const override { return collection_.GetItem(index); }
  // Clearing first matters because SetFirstError keeps a code that is already recorded: without
  // it, a stale code from an earlier operation would be reported for this load's failure.
  RootObject* LoadItem(XStream& document) override {
    ThreadErrorData().Clear();
    return TXObjectComponent::LoadCollectionItem(collection_, document);
  }
  void Remove(RootObject* item) override {
    auto* collection_item = dynamic_cast<CollectionItem*>(item);
    // Items that are not collection items, or that belong to another collection, are ignored; a
    // matching item is deleted by its current index.
    if (collection_item != nullptr && collection_item->GetCollection() == &collection_) {
      collection_.Delete(collection_item->Index());
    }
  }
  void Clear() override { collection_.ClearItems(); }

 private:
  Collection& collection_;
};

}  // namespace

std::unique_ptr<XFilerItemList> FilerItemsOf(Collection& collection) {
  return std::make_unique<XCollectionItems>(collection);
}

}  // namespace kestrom
