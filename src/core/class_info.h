// Run-time class references: a class's name and parent, and the "descends from" test that aspect routing and
// the service manager need.
#pragma once

namespace kestrom {

// Describes one class of the framework. Instances are static and live for the whole program; a class
// reference is a `const XClassInfo*` and two references name the same class exactly when they are equal.
// Thread-safety: immutable after static initialisation, safe from any thread.
class XClassInfo {
 public:
  constexpr XClassInfo(const char* name, const XClassInfo* parent) : name_(name), parent_(parent) {}
  XClassInfo(const XClassInfo&) = delete;
  XClassInfo& operator=(const XClassInfo&) = delete;

  const char* Name() const { return name_; }
  const XClassInfo* Parent() const { return parent_; }

  // True when this class is `ancestor` or descends from it.
  bool InheritsFrom(const XClassInfo* ancestor) const {
    for (const XClassInfo* cls = this; cls != nullptr; cls = cls->parent_) {
      if (cls == ancestor) return true;
    }
    return false;
  }

 private:
  const char* name_;
  const XClassInfo* parent_;
};

}  // namespace kestrom

// Declares the class reference of `Self`, a class whose direct framework base is `Parent`. Put it in the public
// section of the class body. Every framework class that is routed, registered or looked up by class declares it.
#define KX_CLASS_NAMED(Self, Parent, NameText)                                \
  using ParentClass = Parent;                                                 \
  static const ::kestrom::XClassInfo* StaticClass() {                         \
    static const ::kestrom::XClassInfo info(NameText, Parent::StaticClass()); \
    return &info;                                                             \
  }                                                                           \
  const ::kestrom::XClassInfo* ClassType() const override { return StaticClass(); }

#define KX_CLASS(Self, Parent) KX_CLASS_NAMED(Self, Parent, #Self)
