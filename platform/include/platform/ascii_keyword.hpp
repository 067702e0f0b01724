// Keyword comparison against a keyword spelt in ASCII, without the system's
// code page tables, so that it gives the same answer on Linux as on Windows.
//
// It equals KeywordEquals (keyword.hpp) whenever the keyword is pure ASCII,
// which every keyword, flag and variable of the update script is: a byte of
// 0x80 or above in text is either a single-byte character that no ASCII
// character equals or part of a double-byte character, which never equals a
// single-byte one; what is left is ASCII compared with a-z taken as A-Z.
#pragma once

#include <string_view>

namespace deziza::platform {

// True when text and keyword have the same length and every byte of text is
// ASCII and equals the keyword's byte without regard to case.  A keyword with
// a byte of 0x80 or above matches nothing.
bool AsciiKeywordEquals(std::string_view text, std::string_view keyword) noexcept;

}  // namespace deziza::platform
