// The operator's texts of the update script, code page 932 bytes (defined in
// messages.cpp, the one unit compiled to that code page).  A text that names
// a path is followed by the path and "\r\n".
#pragma once

#include <string_view>

namespace deziza::script::messages {

// move: + file as written in the script
extern const std::string_view kUpdateFailed;

// del: + name as written in the script
extern const std::string_view kDeleteFailed;

// dir
extern const std::string_view kMasterFolderFailure;   // whole line
extern const std::string_view kFolderCreated;         // + folder
extern const std::string_view kFolderCreationFailed;  // + folder
extern const std::string_view kFolderChanged;         // + folder
// dir and move
extern const std::string_view kGrantFailed;  // + path
// The registered screen font's file name, looked for under EUDC\932.
extern const std::string_view kScreenFontFileName;

// exec: + program + arguments
extern const std::string_view kCommandStarted;
extern const std::string_view kCommandFailed;

// eudc, whole lines
extern const std::string_view kEudcEnableFailed;
extern const std::string_view kEudcDisableFailed;

}  // namespace deziza::script::messages
