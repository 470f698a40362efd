// Persistent objects: construction with InitDefaults and Clear, and the Assign protocol with its flags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/interface.h"
#include "core/managed_object.h"
#include "core/object.h"
#include "core/published.h"
#include "core/stream.h"

namespace kestrom {

// Receives the binary data an object stores beside its published properties (DefineProperties).
class XPropertyDefiner {
 public:
  virtual ~XPropertyDefiner() = default;
  // A binary property called `name`: `read` takes its bytes when a document carries them; `write` produces
  // them, and is asked only when `has_data` is true (otherwise nothing is written).
  virtual void DefineBinaryProperty(const std::string& name, const std::function<void(XStream& source)>& read,
                                    const std::function<void(XStream& dest)>& write, bool has_data) = 0;
};

// The runtime's persistent class: an object that can be assigned from another one.
class Persistent : public RootObject {
 public:
  KX_CLASS(Persistent, RootObject)

  // Offers the object's binary properties to `definer`; the base offers none.
  virtual void DefineProperties(XPropertyDefiner& definer);

  // Copies `source` into this object. The base asks the source to assign itself (AssignTo).
  virtual void Assign(Persistent* source);
  // Copies this object into `dest`. The base raises EConvertError ("Cannot assign a X to a Y").
  virtual void AssignTo(Persistent* dest);

 protected:
  Persistent() = default;
};

// Flag bits of persistent objects and collection items.
enum XPersistentFlags : std::uint8_t {
  kPersistentConstructing = 1,
  kPersistentDestroying = 2,
  kPersistentAssigning = 4,  // set during Assign
  kPersistentKeepName = 8,   // set during AssignExceptName: the name is not copied
};

// Assigning from an interface.
class IXAssignable : public virtual IXUnknown {
 public:
  // Unless AssignFromIntf handles it, assigns the persistent object behind `source`.
  virtual void AssignFromInterface(IXUnknown* source) = 0;
};

// A name that can be read and written.
class IXNameable : public virtual IXUnknown {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{FABE2ECB-D8BC-4916-9928-D89056D831C2}");
  virtual std::string GetName() const = 0;
  virtual void SetName(const std::string& name) = 0;
};

// Base of the framework's persistent objects. Construction runs InitDefaults (descendants create owned
// sub-objects) and then Clear (descendants reset their fields). Assign copies through AssignFrom, the hook each
// descendant extends with its own fields:
//
//   bool AssignFrom(Persistent* source) override {
//     if (!TXBase::AssignFrom(source)) return false;
//     if (auto* from = dynamic_cast<TXMine*>(source)) field_ = from->field_;
//     return true;
//   }
//
// Thread-safety: none; Lock/Unlock offer the object's monitor to callers that share it.
class TXPersistent : public Persistent {
 public:
  KX_CLASS(TXPersistent, Persistent)

  std::uint8_t Flags() const { return flags_; }
  XCountingMode CountingMode() const { return counting_mode_; }

  // Sets the assigning bit (unless the keep-name bit is set), asks AssignFrom, and when it declines lets a
  // non-null source assign itself; both assignment bits are cleared afterwards, also on an exception.
  void Assign(Persistent* source) override;

  // Resets the fields; calls DoClear.
  virtual void Clear() { DoClear(); }

  // Whether an assignment is running on this object, and whether it must keep its name.
  bool Assigning() const { return (flags_ & kPersistentAssigning) != 0; }
  bool KeepingName() const { return (flags_ & kPersistentKeepName) != 0; }

 protected:
  explicit TXPersistent(XCountingMode counting_mode = XCountingMode::kNotCounted) : counting_mode_(counting_mode) {}

  // Descendants create their owned sub-objects here; called by construction before Clear.
  virtual void InitDefaults() {}
  // Copies what this class knows from `source`; true when handled.
  virtual bool AssignFrom(Persistent* source);
  // Copies from an interface; true when handled. The base declines.
  virtual bool AssignFromIntf(IXUnknown* source);
  // Resets this class's fields; the base does nothing.
  virtual void DoClear() {}

  void SetFlag(std::uint8_t bit) { flags_ |= bit; }

  void RunInitializationHooks() override;
  void AfterConstruction() override { flags_ = 0; }
  void ConstructionFailed() override { flags_ = kPersistentDestroying; }
  void BeforeDestruction() override { flags_ = kPersistentDestroying; }

  // Shared by AssignFromInterface implementations.
  void AssignFromInterfaceImpl(IXUnknown* source);

 private:
  std::uint8_t flags_ = kPersistentConstructing;
  XCountingMode counting_mode_;
};

// A persistent object with a reference count (owned, not counted, in the mode the program uses).
class TXManagedPersistent : public TXPersistent, public virtual IXAssignable {
 public:
  KX_CLASS(TXManagedPersistent, TXPersistent)

  std::int32_t AddRef() override { return counter_.Add(); }
  std::int32_t Release() override;
  std::int32_t RefCount() const { return counter_.Count(); }
  void AssignFromInterface(IXUnknown* source) override { AssignFromInterfaceImpl(source); }

 protected:
  explicit TXManagedPersistent(XCountingMode mode = XCountingMode::kNotCounted) : TXPersistent(mode), counter_(mode) {}

  void AfterConstruction() override;
  void BeforeDestruction() override;

 private:
  XRefCounter counter_;
};

// A managed persistent object with a name. Assignment copies the name from another named object or from
// anything that offers IXNameable, unless the keep-name bit is set.
class TXNamedPersistent : public TXManagedPersistent, public virtual IXNameable {
 public:
  KX_CLASS(TXNamedPersistent, TXManagedPersistent)

  std::string GetName() const override { return name_; }
  void SetName(const std::string& name) override { name_ = name; }
  const std::string& Name() const { return name_; }

  // Assign without copying the name.
  void AssignExceptName(Persistent* source);

  static void DescribeProperties(XPropertyBuilder<TXNamedPersistent>& p) {
    p.String("Name", &TXNamedPersistent::Name, &TXNamedPersistent::SetName);
  }

 protected:
  using TXManagedPersistent::TXManagedPersistent;
  bool AssignFrom(Persistent* source) override;
  bool AssignFromIntf(IXUnknown* source) override;

 private:
  std::string name_;
};

// A named persistent object that belongs to one language (LgID 0: all languages).
class TXLocalizedPersistent : public TXNamedPersistent {
 public:
  KX_CLASS(TXLocalizedPersistent, TXNamedPersistent)

  std::uint32_t LgID() const { return lg_id_; }
  virtual void SetLgID(std::uint32_t lg_id) { lg_id_ = lg_id; }

  static void DescribeProperties(XPropertyBuilder<TXLocalizedPersistent>& p) {
    p.Integer("LgID", &TXLocalizedPersistent::LgID, &TXLocalizedPersistent::SetLgID).WithDefault(0);
  }

 protected:
  using TXNamedPersistent::TXNamedPersistent;
  bool AssignFrom(Persistent* source) override;

 private:
  std::uint32_t lg_id_ = 0;
};

}  // namespace kestrom
