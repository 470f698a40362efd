// Small path and environment helpers shared inside the platform layer.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace kestrom::platform_internal {

// The environment variable `name`, empty when unset.
inline std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

inline bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// `path` with a trailing "/" (an empty path stays empty).
inline std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

}  // namespace kestrom::platform_internal
