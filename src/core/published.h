// Published properties: per-class property tables in declaration order, and the registry of classes by name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/class_info.h"
#include "core/object.h"

namespace kestrom {

// The kinds of published properties the documents know.
enum class XPropertyKind : std::uint8_t {
  kInteger,      // any integer or ordinal up to 32 bits (and unsigned 32-bit)
  kEnumeration,  // a value of an enumeration, written by name; Boolean is one
  kFloat,        // floating point, date-time included
  kString,
  kSet,      // a set of enumeration values, as a bit mask (bit i: value i)
  kStrings,  // a string list
  kInt64,
  kObject,      // an owned sub-object, read into in place
  kInterface,   // the object behind an interface property, read into in place
  kObjectList,  // a list of objects of registered classes, created by class name when read
};

// The value names of an enumeration, in value order. Lookups by name ignore ASCII letter case.
struct XEnumType {
  std::string Name;
  std::vector<std::string> Values;

  std::optional<int> ValueOf(std::string_view name) const;
  std::string NameOf(std::int64_t value) const;  // "" outside the range
};

// {"False", "True"}.
const XEnumType& BooleanEnumType();

// How the document layer sees an object list: the list is reached through the owning object.
struct XObjectListAccess {
  std::function<int(RootObject& owner)> Count;
  std::function<RootObject*(RootObject& owner, int index)> Item;
  // Appends `element` (created by class name); false when it is not of the list's element class, and the
  // caller then frees it.
  std::function<bool(RootObject& owner, RootObject* element)> Add;
  std::function<void(RootObject& owner)> Clear;
};

// One published property: its name, kind, default and accessors (on the declaring class's objects).
struct XPropertyInfo {
  std::string Name;
  XPropertyKind Kind = XPropertyKind::kInteger;
  const XEnumType* Enum = nullptr;  // kEnumeration and kSet

  // The declared default of an ordinal property (integer, enumeration, set, 64-bit): the value is written only
  // when it differs. Without one an ordinal is always written. A float is written when it is not 0, a string
  // when not empty, a string list when it has lines; objects, interfaces and lists are always written.
  std::optional<std::int64_t> Default;
  // The stored rule; empty: always stored.
  std::function<bool(const RootObject&)> Stored;

  std::function<std::int64_t(const RootObject&)> GetOrdinal;
  std::function<void(RootObject&, std::int64_t)> SetOrdinal;
  std::function<double(const RootObject&)> GetFloat;
  std::function<void(RootObject&, double)> SetFloat;
  std::function<std::string(const RootObject&)> GetString;
  std::function<void(RootObject&, const std::string&)> SetString;
  std::function<std::vector<std::string>(const RootObject&)> GetStrings;
  std::function<void(RootObject&, const std::vector<std::string>&)> SetStrings;
  std::function<RootObject*(RootObject&)> GetObject;
  XObjectListAccess List;

  // Whether the property is to be written for `object`: stored, and not at its default.
  bool ShouldWrite(const RootObject& object) const;
  bool IsReadOnly() const;

  // Chaining for declarations.
  XPropertyInfo& WithDefault(std::int64_t value) {
    Default = value;
    return *this;
  }
  XPropertyInfo& WithStored(std::function<bool(const RootObject&)> rule) {
    Stored = std::move(rule);
    return *this;
  }
  XPropertyInfo& NotStored() {
    Stored = [](const RootObject&) { return false; };
    return *this;
  }
};

// The published properties of one class: its own, after those of its parent class.
class XClassProperties {
 public:
  XClassProperties(const XClassInfo* cls, const XClassProperties* parent) : class_(cls), parent_(parent) {}

  const XClassInfo* Class() const { return class_; }
  const XClassProperties* Parent() const { return parent_; }
  std::vector<XPropertyInfo>& Own() { return own_; }

  // Every property, inherited first, in declaration order.
  std::vector<const XPropertyInfo*> All() const;
  // The property called `name` (ASCII letter case ignored), or null.
  const XPropertyInfo* Find(std::string_view name) const;

 private:
  const XClassInfo* class_;
  const XClassProperties* parent_;
  std::vector<XPropertyInfo> own_;
};

namespace internal {

// Adapts a data member pointer, a member function pointer or a callable taking the object into a getter.
template <class T, class V, class Get>
auto MakeGetter(Get get) {
  return [get](const RootObject& object) -> V {
    const T& self = static_cast<const T&>(object);
    if constexpr (std::is_member_object_pointer_v<Get>) {
      return static_cast<V>(self.*get);
    } else if constexpr (std::is_member_function_pointer_v<Get>) {
      return static_cast<V>((self.*get)());
    } else {
      return static_cast<V>(get(self));
    }
  };
}

// The same for setters; a data member pointer is assigned.
template <class T, class V, class Set>
auto MakeSetter(Set set) {
  return [set](RootObject& object, const V& value) {
    T& self = static_cast<T&>(object);
    if constexpr (std::is_member_object_pointer_v<Set>) {
      using Field = std::remove_reference_t<decltype(self.*set)>;
      self.*set = static_cast<Field>(value);
    } else if constexpr (std::is_member_function_pointer_v<Set>) {
      (self.*set)(value);
    } else {
      set(self, value);
    }
  };
}

}  // namespace internal

// Collects the properties a class declares in its DescribeProperties:
//
//   static void DescribeProperties(XPropertyBuilder<TXLgProject>& p) {
//     p.Integer("AppID", &TXLgProject::app_id_).WithDefault(0);
//     p.String("Author", &TXLgProject::Author, &TXLgProject::SetAuthor);
//     p.Enum("Section", SectionType(), &TXLgProject::section_).WithDefault(0);
//   }
//
// A member may be named by a data member pointer (read and written directly) or by a getter and a setter
// (member functions, or callables taking the object).
template <class T>
class XPropertyBuilder {
 public:
  explicit XPropertyBuilder(XClassProperties& properties) : properties_(properties) {}

  template <class Get, class Put = std::nullptr_t>
  XPropertyInfo& Integer(std::string name, Get get, Put put = nullptr) {
    return Ordinal(std::move(name), XPropertyKind::kInteger, nullptr, get, SetterOr(get, put));
  }
  template <class Get, class Put = std::nullptr_t>
  XPropertyInfo& Int64(std::string name, Get get, Put put = nullptr) {
    return Ordinal(std::move(name), XPropertyKind::kInt64, nullptr, get, SetterOr(get, put));
  }
  template <class Get, class Put = std::nullptr_t>
  XPropertyInfo& Boolean(std::string name, Get get, Put put = nullptr) {
    return Ordinal(std::move(name), XPropertyKind::kEnumeration, &BooleanEnumType(), get, SetterOr(get, put));
  }
  template <class Get, class Put = std::nullptr_t>
  XPropertyInfo& Enum(std::string name, const XEnumType& type, Get get, Put put = nullptr) {
    return Ordinal(std::move(name), XPropertyKind::kEnumeration, &type, get, SetterOr(get, put));
  }
  // A set as a bit mask of `type`'s values.
  template <class Get, class Put = std::nullptr_t>
  XPropertyInfo& EnumSet(std::string name, const XEnumType& type, Get get, Put put = nullptr) {
    return Ordinal(std::move(name), XPropertyKind::kSet, &type, get, SetterOr(get, put));
  }
  template <class Get, class Put = std::nullptr_t>
  XPropertyInfo& Float(std::string name, Get get, Put put = nullptr) {
    XPropertyInfo& info = Add(std::move(name), XPropertyKind::kFloat);
    info.GetFloat = internal::MakeGetter<T, double>(get);
    info.SetFloat = internal::MakeSetter<T, double>(SetterOr(get, put));
    return info;
  }
  template <class Get, class Put = std::nullptr_t>
  XPropertyInfo& String(std::string name, Get get, Put put = nullptr) {
    XPropertyInfo& info = Add(std::move(name), XPropertyKind::kString);
    info.GetString = internal::MakeGetter<T, std::string>(get);
    info.SetString = internal::MakeSetter<T, std::string>(SetterOr(get, put));
    return info;
  }
  template <class Get, class Put = std::nullptr_t>
  XPropertyInfo& Strings(std::string name, Get get, Put put = nullptr) {
    XPropertyInfo& info = Add(std::move(name), XPropertyKind::kStrings);
    info.GetStrings = internal::MakeGetter<T, std::vector<std::string>>(get);
    info.SetStrings = internal::MakeSetter<T, std::vector<std::string>>(SetterOr(get, put));
    return info;
  }
  // An owned sub-object (a persistent object, a collection): `get` answers it; documents read into it.
  template <class Get>
  XPropertyInfo& Object(std::string name, Get get) {
    XPropertyInfo& info = Add(std::move(name), XPropertyKind::kObject);
    info.GetObject = ObjectGetter(get);
    return info;
  }
  // The object behind an interface property.
  template <class Get>
  XPropertyInfo& Interface(std::string name, Get get) {
    XPropertyInfo& info = Add(std::move(name), XPropertyKind::kInterface);
    info.GetObject = ObjectGetter(get);
    return info;
  }
  // A list of objects; `list` reaches the list (a TXObjectList<E> member or an accessor answering one by
  // reference). Elements of other classes than E are refused when read.
  template <class E, class ListGet>
  XPropertyInfo& ObjectList(std::string name, ListGet list) {
    XPropertyInfo& info = Add(std::move(name), XPropertyKind::kObjectList);
    const auto reach = [list](RootObject & owner) -> auto& {
      T& self = static_cast<T&>(owner);
      if constexpr (std::is_member_object_pointer_v<ListGet>) {
        return self.*list;
      } else {
        return (self.*list)();
      }
    };
    info.List.Count = [reach](RootObject& owner) { return static_cast<int>(reach(owner).Count()); };
    info.List.Item = [reach](RootObject& owner, int index) -> RootObject* { return reach(owner)[index]; };
    info.List.Add = [reach](RootObject& owner, RootObject* element) {
      auto* typed = dynamic_cast<E*>(element);
      if (typed == nullptr) return false;
      reach(owner).Add(typed);
      return true;
    };
    info.List.Clear = [reach](RootObject& owner) { reach(owner).Clear(); };
    return info;
  }

 private:
  // The setter: `put`, or, when none is given, the data member `get` names.
  template <class Get, class Put>
  static auto SetterOr(Get get, Put put) {
    if constexpr (std::is_same_v<Put, std::nullptr_t>) {
      static_assert(std::is_member_object_pointer_v<Get>, "a property read through a function needs a setter");
      return get;
    } else {
      return put;
    }
  }

  template <class Get>
  static std::function<RootObject*(RootObject&)> ObjectGetter(Get get) {
    return [get](RootObject& owner) -> RootObject* {
      T& self = static_cast<T&>(owner);
      if constexpr (std::is_member_object_pointer_v<Get>) {
        return ToRoot(self.*get);
      } else if constexpr (std::is_member_function_pointer_v<Get>) {
        return ToRoot((self.*get)());
      } else {
        return ToRoot(get(self));
      }
    };
  }
  // An object held by value, by raw pointer or by smart pointer, as a RootObject pointer.
  template <class P>
  static RootObject* ToRoot(P&& held) {
    using Held = std::remove_cvref_t<P>;
    if constexpr (std::is_pointer_v<Held>) {
      return held;
    } else if constexpr (requires { held.get(); }) {
      return held.get();
    } else {
      return &held;
    }
  }

  template <class Get, class Put>
  XPropertyInfo& Ordinal(std::string name, XPropertyKind kind, const XEnumType* type, Get get, Put set) {
    XPropertyInfo& info = Add(std::move(name), kind);
    info.Enum = type;
    info.GetOrdinal = internal::MakeGetter<T, std::int64_t>(get);
    info.SetOrdinal = internal::MakeSetter<T, std::int64_t>(set);
    return info;
  }

  XPropertyInfo& Add(std::string name, XPropertyKind kind) {
    XPropertyInfo& info = properties_.Own().emplace_back();
    info.Name = std::move(name);
    info.Kind = kind;
    return info;
  }

  XClassProperties& properties_;
};

// The registry of classes: by class reference and by name (ASCII letter case ignored), with each class's
// published properties and, when it can be made without arguments, a factory.
// Thread-safety: registration happens at start-up (RegisterXxxClasses functions); lookups from any thread
// afterwards. Registration itself is guarded by a lock.
class XClassRegistry {
 public:
  using Factory = RootObject* (*)();

  static void Register(const XClassInfo* cls, const XClassProperties* properties, Factory factory);
  static const XClassInfo* FindClass(std::string_view name);
  // Creates an instance of the class called `name`; null when it is unknown or has no factory.
  static RootObject* Create(std::string_view name);
  // The properties of `cls`, or of its nearest registered ancestor; null when there is none.
  static const XClassProperties* PropertiesOf(const XClassInfo* cls);
  static const XClassProperties* PropertiesOf(const RootObject& object) { return PropertiesOf(object.ClassType()); }
};

// The property table of class T, built once: T's own DescribeProperties (when T declares one) after its
// parent's table.
template <class T>
const XClassProperties& XPublishedProperties() {
  static const XClassProperties* const properties = [] {
    const XClassProperties* parent = nullptr;
    if constexpr (requires { typename T::ParentClass; }) {
      if constexpr (!std::is_same_v<typename T::ParentClass, RootObject>) {
        parent = &XPublishedProperties<typename T::ParentClass>();
      }
    }
    auto* table = new XClassProperties(T::StaticClass(), parent);  // lives for the whole program
    if constexpr (requires(XPropertyBuilder<T> & builder) { T::DescribeProperties(builder); }) {
      XPropertyBuilder<T> builder(*table);
      T::DescribeProperties(builder);
    }
    return table;
  }();
  return *properties;
}

// Registers class T: its properties, and a factory when T can be made with XCreate<T>().
template <class T>
void XRegisterClass() {
  XClassRegistry::Factory factory = nullptr;
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    factory = []() -> RootObject* { return XCreate<T>(); };
  }
  XClassRegistry::Register(T::StaticClass(), &XPublishedProperties<T>(), factory);
}

// Registers the core's persistent classes.
void RegisterCoreClasses();

}  // namespace kestrom
