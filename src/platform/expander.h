// Path macro expansion: the registry of expanders and Expand with its text tags.
#pragma once

#include <string>
#include <string_view>

namespace kestrom {

// An expander: returns `text` with its own macros replaced. `owner` is the object it was registered with.
using XExpanderFunction = std::string (*)(void* owner, const std::string& text);

// Appends (function, owner) to the ordered list of expanders. The same pair may be registered more than once;
// it then runs once per registration.
//
// Thread-safety: the list is changed only while the program starts up and shuts down (unit initialisation,
// the creation and destruction of the service objects on the main thread), when no other thread expands; it
// takes no lock, so registering or unregistering while another thread runs Expand is a data race. An owner
// must unregister before it is destroyed.
void RegisterExpander(XExpanderFunction function, void* owner);

// Removes the first registered pair equal to (function, owner) in both parts; nothing happens when there is
// none. Same thread-safety as RegisterExpander.
void UnregisterExpander(XExpanderFunction function, void* owner);

// The number of registered pairs (for tests and diagnostics).
int RegisteredExpanderCount();

// Path macro expansion:
// 1. every registered expander, in registration order, each on the result of the previous one;
// 2. when the result contains "<", the tags, in this order, each only when it occurs:
//    "<now>"   every occurrence becomes "D.T": D the day count of TXVoCoreApp::Instance()->Today() (days since
//              1899-12-30), T the time of day TimeOfDay() times 10000, both truncated toward zero, in decimal
//              without padding (the system clock when no application core exists);
//    "<low>"   every occurrence removed, the whole text converted to lower case;
//    "<up>"    every occurrence removed, the whole text converted to upper case;
//    "<short>" line-wise: in each line that contains it, the text after its first occurrence is the short
//              (8.3) form of that path, which on Linux is the path unchanged, so the tag is dropped; further
//              occurrences in the same line stay;
//    "<reg>"   line-wise: in each line that contains it, the text before its first occurrence is kept and the
//              text after it is trimmed and made a safe name: every character other than blank ! # * - . 0-9 :
//              A-Z a-z _ becomes one "_".
//    The two line-wise tags split the text at "\r\n", "\r" and "\n", join the lines with "\n" and trim the
//    whole result (characters 0 to 32 at both ends), also lines without the tag.
// Case conversion uses the Unicode simple mappings, so "Č<low>" gives "č". Because the tags run in this
// order, "<up>" also turns a later "<short>" or "<reg>" into "<SHORT>" or "<REG>", which then stay as text.
// "<reg>" and UTF-8: every code point outside the set becomes one "_", whatever its length in bytes; that
// includes the code points 128 to 255 (Windows kept only the ASCII set too); each byte that is not part of a
// well-formed UTF-8 sequence also becomes one "_".
// Unknown macros stay in the text as they are. Expansion never fails.
//
// Thread-safety: any thread, once start-up has registered the expanders (see RegisterExpander); the
// expanders themselves must be safe to call from any thread.
std::string Expand(std::string_view text);

// Every occurrence of `macro`, left to right and not overlapping, replaced by `value`: exact and case-sensitive;
// the inserted value is not searched again. An empty `macro` leaves the text unchanged. For expanders.
std::string ReplaceMacro(std::string_view text, std::string_view macro, std::string_view value);

}  // namespace kestrom
