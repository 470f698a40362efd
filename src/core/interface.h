// Interfaces: identities (XGuid), the root interface with reference counting, and the XRef smart reference.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kestrom {

class RootObject;

// A 128-bit interface identity written as "{8C5471A3-7CC6-43D4-AC58-9D9EC771167A}".
struct XGuid {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::uint8_t D4[8] = {};

  // Parses the braced form; a malformed literal is a compile-time error when used in a constant expression.
  static consteval XGuid Parse(std::string_view text) {
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-') {
      throw "malformed GUID literal";
    }
    XGuid guid;
    guid.D1 = static_cast<std::uint32_t>(Hex(text, 1, 8));
    guid.D2 = static_cast<std::uint16_t>(Hex(text, 10, 4));
    guid.D3 = static_cast<std::uint16_t>(Hex(text, 15, 4));
    guid.D4[0] = static_cast<std::uint8_t>(Hex(text, 20, 2));
    guid.D4[1] = static_cast<std::uint8_t>(Hex(text, 22, 2));
    for (int i = 0; i < 6; ++i) guid.D4[2 + i] = static_cast<std::uint8_t>(Hex(text, 25 + 2 * i, 2));
    return guid;
  }

  std::string ToString() const;

  friend constexpr bool operator==(const XGuid&, const XGuid&) = default;
  // clang-tidy 14 takes the defaulted comparison's hidden literal 0 for a null pointer.
  friend constexpr auto operator<=>(const XGuid&, const XGuid&) = default;  // NOLINT(modernize-use-nullptr)

 private:
  static consteval std::uint64_t Hex(std::string_view text, int start, int count) {
    std::uint64_t value = 0;
    for (int i = start; i < start + count; ++i) {
      const char c = text[i];
      int digit = 0;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else
        throw "malformed GUID literal";
      value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
  }
};

// The root interface. Interfaces derive from it virtually, so that one object implementing several
// interfaces has one reference count. AddRef and Release answer the new count, or -1 for objects that are
// not reference-counted (counting mode 0), which are never freed through their interfaces.
class IXUnknown {
 public:
  virtual std::int32_t AddRef() = 0;
  virtual std::int32_t Release() = 0;

 protected:
  virtual ~IXUnknown() = default;
};

// The object behind an interface reference, or null.
RootObject* XObjectOf(IXUnknown* intf);

// A counted reference to an interface (or to a class implementing IXUnknown): adds a reference when it takes
// the pointer and releases it when it lets go. For objects in counting mode 0 it behaves like a plain pointer.
template <class I>
class XRef {
 public:
  XRef() = default;
  XRef(std::nullptr_t) {}
  XRef(I* pointer) : pointer_(pointer) {  // NOLINT(google-explicit-constructor): interface assignment
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  XRef(const XRef& other) : XRef(other.pointer_) {}
  XRef(XRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  // clang-format 14 would run each requires-clause into the declaration after it.
  // clang-format off
  template <class U>
    requires std::is_convertible_v<U*, I*>
  XRef(const XRef<U>& other) : XRef(static_cast<I*>(other.Get())) {}  // NOLINT(google-explicit-constructor)
  template <class U>
    requires std::is_convertible_v<U*, I*>
  XRef(XRef<U>&& other) noexcept : pointer_(other.Detach()) {}  // NOLINT(google-explicit-constructor)
  // clang-format on
  ~XRef() { Reset(); }

  XRef& operator=(XRef other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }

  void Reset() {
    if (I* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  // Gives up the pointer without releasing it.
  I* Detach() { return std::exchange(pointer_, nullptr); }

  I* Get() const { return pointer_; }
  I* operator->() const { return pointer_; }
  I& operator*() const { return *pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  friend bool operator==(const XRef& a, const XRef& b) { return a.pointer_ == b.pointer_; }
  friend bool operator==(const XRef& a, std::nullptr_t) { return a.pointer_ == nullptr; }

 private:
  I* pointer_ = nullptr;
};

// Asks an object or interface for another interface (the counterpart of a query-interface call).
template <class I, class From>
I* XSupports(From* source) {
  return dynamic_cast<I*>(source);
}

}  // namespace kestrom
