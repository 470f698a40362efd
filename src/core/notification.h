// Notifications: counted messages that carry an owned aspect, a sender and a name.
#pragma once

#include <string>

#include "core/interface.h"
#include "core/managed_object.h"
#include "core/object.h"

namespace kestrom {

class IXNotification;

// The base of everything an engine queue can carry.
class IXMessage : public virtual IXUnknown {
 public:
  // This message as a notification, or null; engines ask it for every message they deliver.
  virtual IXNotification* AsNotification() { return nullptr; }
};

// The payload of a notification. The aspect's class is the routing key: observers register for a class and
// receive that class and its descendants. An aspect belongs to exactly one notification, which frees it.
class TXCustomAspect : public TXObject {
 public:
  KX_CLASS(TXCustomAspect, TXObject)
};

// A notification {5BC47003-9CEE-4E80-91C8-D767148DAD08}.
class IXNotification : public virtual IXMessage {
 public:
  static constexpr XGuid kIID = XGuid::Parse("{5BC47003-9CEE-4E80-91C8-D767148DAD08}");
  // The name that observers registered with a name filter compare against; empty in every notification the
  // program creates.
  virtual const std::string& GetName() const = 0;
  // Who sent it; not owned, may be null.
  virtual RootObject* GetSender() const = 0;
  virtual TXCustomAspect* GetAspect() const = 0;
};

// The notification object: owns its aspect and frees it when the last reference goes.
// Thread-safety: in counting mode kCounted (the program's mode) a notification must be referenced from one
// thread at a time; create notifications that cross threads with kInterlocked.
class AXNotification : public TXManagedObject, public virtual IXNotification {
 public:
  KX_CLASS(AXNotification, TXManagedObject)

  const std::string& GetName() const override { return name_; }
  RootObject* GetSender() const override { return sender_; }
  TXCustomAspect* GetAspect() const override { return aspect_.get(); }
  IXNotification* AsNotification() override { return this; }

 protected:
  AXNotification(XCountingMode mode, XOwned<TXCustomAspect> aspect, RootObject* sender, std::string name)
      : TXManagedObject(mode), name_(std::move(name)), sender_(sender), aspect_(std::move(aspect)) {}

 private:
  std::string name_;
  RootObject* sender_;
  XOwned<TXCustomAspect> aspect_;
};

// The notification for aspects of class T; `TypedAspect` is the aspect as T.
template <class T>
class TXNotification : public AXNotification {
 public:
  TXNotification(XCountingMode mode, XOwned<T> aspect, RootObject* sender, std::string name)
      : AXNotification(mode, XOwned<TXCustomAspect>(aspect.release()), sender, std::move(name)) {}

  T* TypedAspect() const { return static_cast<T*>(GetAspect()); }
};

// Wraps `aspect` (taking ownership, also when this fails) in a new notification with an empty name.
template <class T>
XRef<IXNotification> XNewNotification(T* aspect, RootObject* sender = nullptr,
                                      XCountingMode mode = XCountingMode::kCounted) {
  XOwned<T> owned(aspect);
  return XRef<IXNotification>(XCreate<TXNotification<T>>(mode, std::move(owned), sender, std::string()));
}

// Creates an aspect of class T from `args` and wraps it in a new notification from `sender`.
template <class T, class... Args>
XRef<IXNotification> XMakeNotification(RootObject* sender, Args&&... args) {
  return XNewNotification<T>(XCreate<T>(std::forward<Args>(args)...), sender);
}

// The notification's aspect as class T, or null when the aspect is not a T (a verified downcast).
template <class T>
T* XAspectAs(const IXNotification& notification) {
  return dynamic_cast<T*>(notification.GetAspect());
}

}  // namespace kestrom
