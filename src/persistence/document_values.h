// Value texts of object documents: numbers, sets, string lists and hexadecimal binary data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/published.h"

namespace kestrom {

// General format with up to 15 significant digits and "." as the decimal separator, whatever the locale:
// 46368.5, 0.0001, 1E-5, 1E15, -2.5.
std::string FormatDocumentFloat(double value);
// Reads that format (and plain decimal or exponent forms); an unreadable text gives 0.
double ParseDocumentFloat(std::string_view text);
// A decimal integer (surrounding blanks allowed); an unreadable text gives 0.
std::int64_t ParseDocumentInteger(std::string_view text);
// "[a,b]" from a bit mask of `type`'s values, and back (unknown names are skipped).
std::string FormatDocumentSet(std::int64_t bits, const XEnumType& type);
std::int64_t ParseDocumentSet(std::string_view text, const XEnumType& type);
// Lines joined by CR LF, and split again at CR LF, CR or LF.
std::string JoinDocumentLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitDocumentLines(std::string_view text);
// Upper-case hexadecimal, 32 bytes (64 digits) a line, lines joined by CR LF.
std::string FormatDocumentHex(const std::vector<std::uint8_t>& bytes);
// Skips CR, LF, blanks and backspaces; each pair of hexadecimal digits is one byte; reading stops at the first
// other character (or an odd digit at the end).
std::vector<std::uint8_t> ParseDocumentHex(std::string_view text);

}  // namespace kestrom
