// Small helpers over the Windows API (narrow strings, code page 932).
#pragma once

#include <string>
#include <string_view>

namespace deziza::platform {

// Full path of the running program (GetModuleFileNameA).
std::string ModuleFilePath();

// The file name of path without its folder and without its last extension,
// as the C runtime's multibyte path splitting does it: "\" and "/" separate
// folders ("D:\pkg\atl24240415.exe" gives "atl24240415"); a 0x5C trail byte
// of a double-byte character is no separator.
std::string PathBaseName(std::string_view path);

// PathBaseName(ModuleFilePath()).
std::string ModuleBaseName();

// Whether a file or folder of that name exists, as PathFileExistsA says it
// (without importing shlwapi): a drive that is absent or not ready counts as
// not existing, and no "insert a disk" box comes up.
bool PathFileExists(const std::string& path) noexcept;

// Where byte i of text begins a character: false for trail bytes.
bool IsCharacterStart(std::string_view text, std::size_t i);

// Bytes of the character that begins at byte i of text in the system code
// page: 2 for a lead byte with a byte after it, else 1.  Every walk of the
// installer's narrow texts by characters steps with it.
std::size_t CharacterLength(std::string_view text, std::size_t i);

}  // namespace deziza::platform
