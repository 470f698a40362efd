// The framework's exception classes: a message-carrying base and the kinds the core raises.
#pragma once

#include <exception>
#include <string>

namespace kestrom {

// Base of every exception the framework raises; `what()` is the message shown to people.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// An operation that is not valid in the object's current state ("Interface Destruction Error", reading a
// result that has no value).
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// An index or count outside the valid range; the message is always "Argument out of range".
class EArgumentOutOfRangeException : public Exception {
 public:
  EArgumentOutOfRangeException() : Exception("Argument out of range") {}
};

// A container asked to grow beyond what it can address.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// An object asked to copy itself from an object it cannot take values from.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace kestrom
