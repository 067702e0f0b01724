// Creating a folder together with every missing folder above it.
#pragma once

#include <string_view>

namespace deziza::platform {

// Creates folder and each missing folder on the way to it, and returns
// whether folder exists as a folder afterwards.  "\" and "/" both separate
// folders, in any mix, and doubled or trailing separators are passed over;
// the text is read by characters in the system code page, so the 0x5C trail
// byte of a double-byte character (表, ソ, 能) is no separator.  The root of
// the path (a drive "C:", "C:\", "\", or the server and share of
// "\\server\share") is never created.  A file standing where a folder is
// needed, a drive that is absent, or a folder that may not be created makes
// it return false; the folders made before that step stay.  An empty folder
// gives false.  Relative folders are taken from the current folder.
bool CreateFolderChain(std::string_view folder);

}  // namespace deziza::platform
