// How kestrom-reg writes names and value data as text: escaped for a terminal, in query or export layout.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry.h"

namespace kestrom::reg_tool {

// Text for a terminal: control characters, DEL and bytes that are not UTF-8 become \xNN; with `quoted`,
// also " and \ are escaped so that the text reads back unambiguously.
std::string Printable(std::string_view text, bool quoted);

// A value's data as `query` shows it (the system tool's layout): text as is, numbers as 0x hex, other data
// as upper-case hex bytes without separators.
std::string QueryData(const XRegValue& value);
// A value's type and data as `export` writes them: strings quoted, numbers in hex and decimal, other data as
// hex bytes; a number whose data has the wrong size is shown as bytes with a note.
std::string ExportData(const XRegValue& value);

// A value's name in each layout; the default value (empty name) is "(Default)" and "@".
std::string ValueLabelForQuery(const std::string& name);
std::string ValueLabelForExport(const std::string& name);

}  // namespace kestrom::reg_tool
