// The service manager: interfaces published by identity and objects published by class, looked up by others.
#pragma once

#include <map>
#include <vector>

#include "core/containers.h"
#include "core/interface.h"
#include "core/persistent.h"

namespace kestrom {

// A registry through which a unit publishes an interface (by its XGuid) or an object (by a class) that other
// units look up instead of referencing it directly. Registered objects are owned by the manager.
//
//   manager.RegisterObject(TXParamsService::StaticClass(), XCreate<TXHTTPParamsService>());
//   auto* params = manager.FindObjectAs<TXParamsService>();
//
// Thread-safety: filled on the main thread during start-up and only read afterwards; no lock.
class TXServiceManager : public TXNamedPersistent {
 public:
  KX_CLASS(TXServiceManager, TXNamedPersistent)

  TXServiceManager() = default;

  // Adds `service` under `guid`, replacing what was registered there.
  void RegisterService(const XGuid& guid, XRef<IXUnknown> service);
  template <class I>
  void RegisterService(I* service) {
    RegisterService(I::kIID, XRef<IXUnknown>(service));
  }

  // Registers `object` under `type` and takes ownership. An object already registered under `type` is freed
  // and replaced. When the object's own class is not `type`, it is also found under its own class (unless
  // another object holds that), remembered as an alias of `type`.
  void RegisterObject(const XClassInfo* type, RootObject* object);

  IXUnknown* FindService(const XGuid& guid) const;
  template <class I>
  I* FindServiceAs() const {
    return dynamic_cast<I*>(FindService(I::kIID));
  }

  RootObject* FindObject(const XClassInfo* type) const;
  template <class T>
  T* FindObjectAs() const {
    return dynamic_cast<T*>(FindObject(T::StaticClass()));
  }

 private:
  std::map<XGuid, XRef<IXUnknown>> services_;
  std::vector<TXPair<const XClassInfo*, RootObject*>> objects_by_type_;
  std::vector<TXPair<const XClassInfo*, const XClassInfo*>> type_aliases_;
  TXObjectList<RootObject> owned_{true};
};

// The program's service manager: where start-up registers the services (the HTTP parameter service, the
// server list, ...) that other units look up. Created on first use and freed, with what it holds, at program end.
// Thread-safety: filled on the main thread during start-up, only read afterwards.
TXServiceManager& ServiceManager();

}  // namespace kestrom
