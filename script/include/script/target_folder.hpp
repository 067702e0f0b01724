// The two look-ups behind the dir command's variables %scrfont and %mast.
// Both run within one call: the registry key and the configuration file are
// closed again before they return (also when an error leaves them).
#pragma once

#include <string>

#include "script/dir_variables.hpp"

namespace deziza::script {

// Looks in HKEY_CURRENT_USER "EUDC\932" for the first REG_SZ value whose path
// ends in the file name "ZAZIゴシ.TTS" (keyword comparison) and sets folder to
// that path without its file name, "/"-separated.  The path is split at "\"
// by characters in the system code page, so a double-byte character with a
// 0x5C trail byte stays whole.  Values are read with a 256-character name and
// a 256-byte data buffer; the first value that does not fit ends the search.
// Returns false, folder unchanged, when the key cannot be opened or holds no
// such value.  A REG_SZ value with empty data has no file name: throws
// platform::InvalidArgumentError.
bool FindScreenFontFolder(std::string& folder);

// Reads kSuiteConfigurationFile (lines of key=value) and sets folder to the
// value of the first line whose key is "master drive" followed by 9 spaces
// (keyword comparison): the text after the first "=" up to the next "=" or
// the line end, untrimmed, with every "\" character turned into "/" (a 0x5C
// trail byte stays).  Returns false, folder unchanged, when the file cannot
// be opened or has no such line.  An empty line before it, or the key with no
// value after its "=", throws platform::InvalidArgumentError; a read error
// throws platform::FileError.
bool ReadMasterFolder(std::string& folder);

}  // namespace deziza::script
