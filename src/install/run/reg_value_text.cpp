// Registry value items: the conversion of a Value text into the value stored for its ValueType.
#include <charconv>
#include <string>
#include <string_view>

#include "core/ascii_text.h"
#include "install/run/system_work_internal.h"

namespace kestrom::internal {
namespace {

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string_view SkipLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsAsciiBlank(text.front())) text.remove_prefix(1);
  return text;
}

// "[blanks][sign]digits" as a 32-bit integer; 0 when the text is not one or does not fit.
std::int32_t IntegerFromText(std::string_view text) {
  text = SkipLeadingBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !AllDigits(text)) return 0;
  // Parsed with its sign so that the most negative value fits.
  const std::string signed_digits = (negative ? "-" : "") + std::string(text);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
  if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) return 0;
  return value;
}

// "[blanks][sign]digits.digits" with "." as the only separator; each malformed or missing part counts as 0.
double FloatFromText(std::string_view text) {
  const std::size_t dot = text.find('.');
  std::string_view whole = SkipLeadingBlanks(text.substr(0, dot));
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  bool negative = false;
  if (!whole.empty() && (whole.front() == '+' || whole.front() == '-')) {
    negative = whole.front() == '-';
    whole.remove_prefix(1);
  }
  if (!AllDigits(whole)) {
    whole = {};
    negative = false;
  }
  if (!AllDigits(fraction)) fraction = {};
  // Read as one decimal number, so that "3.05" gives the double nearest to 3.05 (3 + 0.05 would not).
  const std::string number = std::string(negative ? "-" : "") + (whole.empty() ? "0" : std::string(whole)) + "." +
                             (fraction.empty() ? "0" : std::string(fraction));
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return 0;
  return value == 0 ? 0.0 : value;  // no negative zero
}

bool BooleanFromText(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == 'T' || text.front() == 't') return true;
  if (text.front() == 'F' || text.front() == 'f') return false;
  return IntegerFromText(text) != 0;
}

// The digits of a day fraction ("5" is 0.5, "25" is 0.25); other text is read as a float.
double TimeFromText(std::string_view text) {
  if (AllDigits(text)) return FloatFromText("0." + std::string(text));
  return FloatFromText(text);
}

}  // namespace

XRegItemValue ConvertRegItemValue(const std::string& text, TXUIRegValues type) {
  switch (type) {
    case optrBoolean: return BooleanFromText(text);
    case optrString: return text;
    case optrInteger: return IntegerFromText(text);
    case optrDate: return static_cast<double>(IntegerFromText(text));
    case optrTime: return TimeFromText(text);
    case optrFloat:
    case optrDateTime: return FloatFromText(text);
  }
  return text;  // a ValueType outside the enumeration: the text as it stands
}

}  // namespace kestrom::internal
