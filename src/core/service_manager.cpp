// Service registration with the type-alias rule, and lookups.
#include "core/service_manager.h"

#include <algorithm>

namespace kestrom {

void TXServiceManager::RegisterService(const XGuid& guid, XRef<IXUnknown> service) {
  services_[guid] = std::move(service);
}

void TXServiceManager::RegisterObject(const XClassInfo* type, RootObject* object) {
  const auto pair_of = [this](const XClassInfo* cls) {
    return std::find_if(objects_by_type_.begin(), objects_by_type_.end(),
                        [cls](const auto& pair) { return pair.First == cls; });
  };

  // 1. Drop the earlier registration of `type`, with its alias. The earlier object is freed unless it is still
  //    registered under another type (it was found under `type` only as the alias of its own class).
  if (auto existing = pair_of(type); existing != objects_by_type_.end()) {
    RootObject* old = existing->Second;
    objects_by_type_.erase(existing);
    const auto alias = std::find_if(type_aliases_.begin(), type_aliases_.end(),
                                    [type](const auto& pair) { return pair.First == type; });
    if (alias != type_aliases_.end()) {
      if (auto actual = pair_of(alias->Second); actual != objects_by_type_.end()) objects_by_type_.erase(actual);
      type_aliases_.erase(alias);
    }
    std::erase_if(type_aliases_, [type](const auto& pair) { return pair.Second == type; });
    const bool still_registered = std::any_of(objects_by_type_.begin(), objects_by_type_.end(),
                                              [old](const auto& pair) { return pair.Second == old; });
    if (!still_registered) owned_.Remove(old);
  }

  // 2. Register under the requested type.
  objects_by_type_.push_back({type, object});

  // 3. Also under the object's own class, unless that is the requested type or is taken.
  const XClassInfo* actual = object->ClassType();
  if (actual != type && pair_of(actual) == objects_by_type_.end()) {
    objects_by_type_.push_back({actual, object});
    type_aliases_.push_back({type, actual});
  }

  // 4. The manager owns it.
  owned_.Add(object);
}

IXUnknown* TXServiceManager::FindService(const XGuid& guid) const {
  const auto found = services_.find(guid);
  return found == services_.end() ? nullptr : found->second.Get();
}

RootObject* TXServiceManager::FindObject(const XClassInfo* type) const {
  for (const auto& pair : objects_by_type_) {
    if (pair.First == type) return pair.Second;
  }
  return nullptr;
}

TXServiceManager& ServiceManager() {
  static const XOwned<TXServiceManager> manager(XCreate<TXServiceManager>());
  return *manager;
}

}  // namespace kestrom
