// The update script's line model, free of Windows calls: the installer reads
// its `commands` by it, and the package builder (Linux) reads a script exactly
// as the installer will.  Lines come from platform::TextLineReader (text
// mode); this splits a line into tokens and names its command.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/string_list.hpp"

namespace deziza::script {

// Empties list and fills it with the pieces of text between the bytes equal
// to the first byte of separator (NUL when separator is empty).  Every
// separator ends a piece, even an empty one; what follows the last separator
// is a piece only when it is not empty.  So " a" gives [] [a], "a  b" gives
// [a] [] [b], "a " gives [a], "a  " gives [a] [], "" gives nothing and " "
// gives [].  The scan is by bytes: with "\\" a double-byte character whose
// second byte is 0x5C (表, ソ, 能) is cut in two.
void SplitTokens(std::string_view text, std::string_view separator, platform::StringList& list);

// Whether a token is the keyword (whole token, case-insensitive: MOVE, Move
// and move are one keyword; mov, move2 and the full-width ｍｏｖｅ are not).
// For command keywords, flags, the words of eudc and the dir variables (all
// ASCII); the commands themselves are in line_model.hpp.
bool IsKeyword(std::string_view token, std::string_view keyword) noexcept;

}  // namespace deziza::script
