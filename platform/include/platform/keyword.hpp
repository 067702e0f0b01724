// Keyword comparison: whole strings, case-insensitive in the system code page
// (932 on the suite's machines), one character at a time.
//
// A single-byte character compares by its byte with a-z taken as A-Z.  A
// double-byte character (lead byte and trail byte) compares as one character:
// both are converted by the system's mapping for the code page and upper-cased
// by the system (LCMapStringW, LCMAP_UPPERCASE, per character), so that full-
// width Latin, Greek and Cyrillic letters and the small Roman numerals match
// their capitals.  A trail byte is never taken for a character of its own
// (the trail bytes of 表 or ソ are 0x5C, of ａ 0x81).  Case folding by
// bytes alone would be wrong for both reasons; a collation function such as
// lstrcmpiA is unsuited as well, because it treats more than case as equal.
// A double-byte character the code page does not assign, and a lead byte at
// the end of the string, compare by their bytes.
#pragma once

#include <string>
#include <string_view>

namespace deziza::platform {

// The comparison key: two strings are keyword-equal when their keys are equal.
// Single bytes b give b (a-z upper-cased), double-byte characters give
// 0x10000 + their upper-case UTF-16 unit, unassigned ones 0x20000 + the bytes.
std::u32string KeywordKey(std::string_view text);

bool KeywordEquals(std::string_view a, std::string_view b);

}  // namespace deziza::platform
