// TXNetDataFiler: the envelope grammar, the status and format rules and the digit-pair payload decoding.
#include "net/net_data_filer.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "core/digit_alphabet.h"
#include "core/error.h"
#include "net/tagged_text.h"

namespace kestrom {

namespace {

constexpr std::string_view kStatusOpen = "<cgi_status>";
constexpr std::string_view kStatusClose = "</cgi_status>";
constexpr std::string_view kCodeOpen = "<code>";
constexpr std::string_view kCodeClose = "</code>";
constexpr std::string_view kFormatOpen = "<format>";
constexpr std::string_view kFormatClose = "</format>";
constexpr std::string_view kDataOpen = "<cgi_data>";
constexpr std::string_view kDataClose = "</cgi_data>";

constexpr std::uint8_t kStatusFailure = 0;
constexpr std::uint8_t kStatusSuccess = 1;
constexpr std::uint8_t kStatusNoPayload = 2;
constexpr std::uint8_t kStatusRefused = 3;
constexpr std::uint8_t kHighestCode = 3;
constexpr std::uint8_t kFormatRaw = 0;
constexpr std::uint8_t kFormatDigitPairs = 1;
constexpr std::uint8_t kFormatOutOfRange = 2;

constexpr std::int32_t kErrorNoPayload = -1;
constexpr std::int32_t kErrorRefused = 1003;
constexpr std::int32_t kErrorUnreadable = 44;

constexpr int kPairRadix = 25;
// Every value of a digit pair is a code unit that UTF-8 writes in at most two bytes (and never a surrogate).
static_assert(kPairRadix * kPairRadix <= 0x800);

// The text between the first `open` tag and the last `close` tag of `text`; empty when either is missing or
// the last closing tag comes before the opening one.
std::string_view OutermostElement(std::string_view text, std::string_view open, std::string_view close) {
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  const std::size_t content = start + open.size();
  const std::size_t end = text.rfind(close);
  if (end == std::string_view::npos || end < content) return {};
  return text.substr(content, end - content);
}

// A decimal integer, optionally signed and surrounded by blanks, tabs or line breaks; nothing when the text is
// not one or does not fit 32 bits.
std::optional<std::int32_t> DecimalValue(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  if (text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The radix-25 value of a digit symbol, or -1 when the symbol is not one.
int PairDigitValue(char symbol) {
  const int value = DigitValue(symbol);
  return value < kPairRadix ? value : -1;
}

bool IsCopiedAsItStands(char c) { return c == 0x08 || c == 0x0A || c == 0x0D || c == 0x20; }

// Decodes digit-pair text into UTF-8 (see the class comment). Answers false, with the offset of the fault in
// `fault_offset`, for a character that is not a radix-25 digit or a pair cut off by the end of the text.
bool DecodeDigitPairText(std::string_view text, std::string& utf8, std::size_t& fault_offset) {
  utf8.clear();
  utf8.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const char c = text[position];
    if (IsCopiedAsItStands(c)) {
      utf8.push_back(c);
      ++position;
      continue;
    }
    if (text.size() - position < 2) {
      fault_offset = position;
      return false;
    }
    const int high = PairDigitValue(c);
    const int low = PairDigitValue(text[position + 1]);
    if (high < 0 || low < 0) {
      fault_offset = high < 0 ? position : position + 1;
      return false;
    }
    const unsigned code_unit = static_cast<unsigned>(high * kPairRadix + low);
    if (code_unit < 0x80) {
      utf8.push_back(static_cast<char>(code_unit));
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (code_unit >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (code_unit & 0x3F)));
    }
    position += 2;
  }
  return true;
}

}  // namespace

bool TXNetDataFiler::Parse() {
  Status = kStatusFailure;
  Format = kFormatRaw;
  Payload.clear();
  std::string fault;
  try {
    const std::string_view body = Buffer.DataString();
    const std::string_view status_block = FirstElement(body, kStatusOpen, kStatusClose);
    const std::optional<std::int32_t> code = DecimalValue(FirstElement(status_block, kCodeOpen, kCodeClose));
    Status = code && *code >= 0 && *code <= kHighestCode ? static_cast<std::uint8_t>(*code) : kStatusFailure;
    if (!code) fault = "no numeric status code";
    if (Status == kStatusSuccess) {
      const std::optional<std::int32_t> format = DecimalValue(FirstElement(status_block, kFormatOpen, kFormatClose));
      if (!format) {
        Format = kFormatRaw;
      } else {
        Format = *format >= 0 && *format <= kHighestCode ? static_cast<std::uint8_t>(*format) : kFormatOutOfRange;
      }
      const std::string_view payload = OutermostElement(body, kDataOpen, kDataClose);
      if (Format == kFormatDigitPairs) {
        std::size_t fault_offset = 0;
        if (!DecodeDigitPairText(payload, Payload, fault_offset)) {
          Status = kStatusFailure;
          fault = "format 1 payload: no digit pair at payload offset " + std::to_string(fault_offset);
        }
      } else {
        Payload.assign(payload);
      }
    }
  } catch (const std::exception& error) {
    Status = kStatusFailure;
    fault = error.what();
  }
  Buffer.Clear();

  TXErrorData& error_record = ThreadErrorData();
  switch (Status) {
    case kStatusSuccess: return true;
    case kStatusNoPayload:
      error_record.SetError(kErrorNoPayload, 0, false, "server answer accepted without payload (status 2)");
      return true;
    case kStatusRefused:
      error_record.SetError(kErrorRefused, 0, false, "server answer refused (status 3)");
      return false;
    default:
      Payload.clear();  // a format 1 decoding may have stopped half-way
      error_record.SetError(kErrorUnreadable, 0, false,
                            "server answer unreadable (status 0)" + (fault.empty() ? "" : ": " + fault));
      return false;
  }
}

}  // namespace kestrom
