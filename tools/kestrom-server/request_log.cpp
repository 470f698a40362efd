// Writing escaped request log lines.
#include "request_log.h"

#include <chrono>
#include <ctime>
#include <iostream>

#include "core/utf8_text.h"

namespace kestrom::setup_server {
namespace {

// Writes the byte as a backslash, "x" and two upper-case hex digits, high nibble first: 0x1B
// becomes "\x1B".
void AppendHex(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

// Walks `field` once and copies or escapes each byte or character. With `keep_spaces` false, a
// space becomes "\x20", so a field can never look like the separator between fields.
std::string Escape(std::string_view field, bool keep_spaces) {
  std::string out;
  out.reserve(field.size());
  std::size_t position = 0;
  while (position < field.size()) {
    const auto byte = static_cast<unsigned char>(field[position]);
    // A backslash and a double quote are escaped first, so an escaped "\x" in the output can
    // always be told apart from one the client sent.
    if (byte == '\\' || byte == '"') {
      out += '\\';
      out += static_cast<char>(byte);
      ++position;
      continue;
    }
    // 0x21..0x7E is printable ASCII without the space; the space passes only when `keep_spaces` is
    // set.
    if ((byte > 0x20 && byte < 0x7F) || (byte == ' ' && keep_spaces)) {
      out += static_cast<char>(byte);
      ++position;
      continue;
    }
    const std::size_t start = position;
    // Only bytes from 0x80 up are tried as UTF-8; ASCII controls and DEL skip decoding and fall
    // through to the hex path.
    const std::optional<char32_t> character = byte >= 0x80 ? DecodeUtf8Character(field, position) : std::nullopt;
    // Characters below U+00A0 that still decode are the C1 controls. For example, U+0085 (C2 85)
    // is written as "\xC2\x85" instead of being copied.
    if (character && *character >= 0xA0) {
      out.append(field.substr(start, position - start));
      continue;
    }
    // A control character, a space, or a byte that starts no well-formed character: each byte on its own.
    position = start + (character ? position - start : 1);
    for (std::size_t i = start; i < position; ++i) AppendHex(out, static_cast<unsigned char>(field[i]));
  }
  return out;
}

}  // namespace

std::string EscapeLogField(std::string_view field) { return Escape(field, false); }

void RequestLog::Track(const httplib::Response& response, std::shared_ptr<const TFileBody> body) {
  const std::lock_guard<std::mutex> lock(mutex_);
  streamed_[&response] = std::move(body);
}

void RequestLog::Forget(const httplib::Response& response) {
  const std::lock_guard<std::mutex> lock(mutex_);
  streamed_.erase(&response);
}

void RequestLog::Write(const httplib::Request& request, const httplib::Response& response) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto streamed = streamed_.find(&response);
  // A tracked streamed body reports how many bytes it actually sent. Any other response counts its
  // in-memory body.
  const std::uint64_t body_bytes = streamed != streamed_.end() ? streamed->second->Sent() : response.body.size();
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char stamp[32] = "";
  // When std::gmtime fails, `stamp` stays empty and the line starts with a space.
  if (const std::tm* utc = std::gmtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", utc);
  std::cerr << stamp << ' ' << EscapeLogField(request.remote_addr) << ':' << request.remote_port << ' '
            << EscapeLogField(request.method) << ' ' << EscapeLogField(request.path) << ' ' << response.status << ' '
            << body_bytes << std::endl;
}

void RequestLog::Note(std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::cerr << Escape(text, true) << std::endl;
}

}  // namespace kestrom::setup_server
