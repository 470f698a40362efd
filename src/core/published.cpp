// Enumeration names, property tables and the registry of classes by name.
#include "core/published.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/ascii_text.h"
#include "core/collection.h"
#include "core/component.h"
#include "core/persistent.h"

namespace kestrom {

namespace {

// One entry per registered class. When factory is null, Create returns null.
struct Registered {
  const XClassInfo* cls = nullptr;
  const XClassProperties* properties = nullptr;
  XClassRegistry::Factory factory = nullptr;
};

// The mutex guards both maps. Because names are lower-cased, lookups ignore ASCII case.
struct Registry {
  std::mutex mutex;
  std::map<const XClassInfo*, Registered> by_class;
  std::map<std::string, const XClassInfo*> by_name;  // lower-case names
};

Registry& TheRegistry() {
  // The registry is never destroyed, so calls made from other static destructors still find it.
  static Registry* const registry = new Registry;
  return *registry;
}

}  // namespace

std::optional<int> XEnumType::ValueOf(std::string_view name) const {
  for (std::size_t i = 0; i < Values.size(); ++i) {
    // A linear search where the first case-insensitive match wins and the index is the value: for
    // Boolean, "true" gives 1.
    if (EqualsIgnoringAsciiCase(Values[i], name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string XEnumType::NameOf(std::int64_t value) const {
  // A value out of range gives an empty string; for example, 2 for Boolean.
  if (value < 0 || value >= static_cast<std::int64_t>(Values.size())) return {};
  return Values[static_cast<std::size_t>(value)];
}

const XEnumType& BooleanEnumType() {
  static const XEnumType type{"Boolean", {"False", "True"}};
  return type;
}

bool XPropertyInfo::ShouldWrite(const RootObject& object) const {
  if (Stored && !Stored(object)) return false;
  switch (Kind) {
    case XPropertyKind::kInteger:
    case XPropertyKind::kEnumeration:
    case XPropertyKind::kSet:
    // An ordinal is skipped only when it equals a declared default: LgID at 0 is not written,
    // while a property with no default is always written.
    case XPropertyKind::kInt64: return !Default.has_value() || GetOrdinal(object) != *Default;
    case XPropertyKind::kFloat: return GetFloat(object) != 0.0;
    case XPropertyKind::kString: return !GetString(object).empty();
    case XPropertyKind::kStrings: return !GetStrings(object).empty();
    case XPropertyKind::kObject:
    case XPropertyKind::kInterface:
    case XPropertyKind::kObjectList: return true;
  }
  return true;
}

bool XPropertyInfo::IsReadOnly() const {
  switch (Kind) {
    case XPropertyKind::kInteger:
    case XPropertyKind::kEnumeration:
    case XPropertyKind::kSet:
    case XPropertyKind::kInt64: return !SetOrdinal;
    case XPropertyKind::kFloat: return !SetFloat;
    case XPropertyKind::kString: return !SetString;
    case XPropertyKind::kStrings: return !SetStrings;
    default: return false;
  }
}

std::vector<const XPropertyInfo*> XClassProperties::All() const {
  // Parent tables come first, so inherited properties precede the class's own.
  std::vector<const XPropertyInfo*> all = parent_ != nullptr ? parent_->All() : std::vector<const XPropertyInfo*>{};
  for (const XPropertyInfo& info : own_) all.push_back(&info);
  return all;
}

const XPropertyInfo* XClassProperties::Find(std::string_view name) const {
  // The most derived declaration wins, as a redeclared property hides the inherited one.
  for (const XPropertyInfo& info : own_) {
    if (EqualsIgnoringAsciiCase(info.Name, name)) return &info;
  }
  return parent_ != nullptr ? parent_->Find(name) : nullptr;
}

void XClassRegistry::Register(const XClassInfo* cls, const XClassProperties* properties, Factory factory) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Registering a class again replaces its entry. A later class whose name lower-cases the same
  // takes over the name lookup, while the earlier class keeps its by_class entry.
  registry.by_class[cls] = Registered{cls, properties, factory};
  registry.by_name[AsciiLowerCase(cls->Name())] = cls;
}

const XClassInfo* XClassRegistry::FindClass(std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.by_name.find(AsciiLowerCase(name));
  return found == registry.by_name.end() ? nullptr : found->second;
}

RootObject* XClassRegistry::Create(std::string_view name) {
  Factory factory = nullptr;
  {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.by_name.find(AsciiLowerCase(name));
    if (found == registry.by_name.end()) return nullptr;
    // The factory is copied under the lock and called outside it, so a factory may use the
    // registry itself; std::mutex is not recursive.
    factory = registry.by_class[found->second].factory;
  }
  return factory != nullptr ? factory() : nullptr;
}

const XClassProperties* XClassRegistry::PropertiesOf(const XClassInfo* cls) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Walks up the parents, so a class with no entry of its own gets the nearest registered
  // ancestor's table. An entry holding null properties ends the walk with null.
  for (; cls != nullptr; cls = cls->Parent()) {
    const auto found = registry.by_class.find(cls);
    if (found != registry.by_class.end()) return found->second.properties;
  }
  return nullptr;
}

// These names can be found by FindClass and Create only after this has run.
void RegisterCoreClasses() {
  XRegisterClass<TXPersistent>();
  XRegisterClass<TXNamedPersistent>();
  XRegisterClass<TXLocalizedPersistent>();
  XRegisterClass<TXComponent>();
}

}  // namespace kestrom
