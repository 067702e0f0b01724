// Conversions between the host's encoding and code page 932, the encoding of
// every name and script inside a package.
//
// Linux: the host encoding is the locale's (UTF-8 when the locale is plain C).
// Windows: file names come from the file system as UTF-16; texts are UTF-8
// when they start with a byte-order mark or are valid UTF-8 with non-ASCII
// characters, and in the ANSI code page otherwise.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace deziza::tools {

// One path component as the host file system names it, in CP932; nothing
// when a character has no CP932 form.
std::optional<std::string> ComponentToCp932(const std::filesystem::path& component);

// A CP932 name back to a host path component; nothing when the bytes are not
// valid CP932 or have no form in the host encoding.
std::optional<std::filesystem::path> Cp932ToComponent(std::string_view cp932);

// A text file's contents (a script) in CP932. A leading UTF-8 byte-order mark
// selects UTF-8 and is dropped. On failure, `bad_offset` tells the byte offset
// of the first character that cannot be converted.
std::optional<std::string> HostTextToCp932(std::string_view text, std::size_t* bad_offset = nullptr);

// A CP932 text for display on the host terminal: control bytes and bytes
// that are no CP932 character as \xNN, characters the terminal's encoding lacks as '?'.
std::string Cp932ToDisplay(std::string_view cp932);

// The component for display (UTF-8 on Linux, the console code page on Windows).
std::string DisplayName(const std::filesystem::path& path);

}  // namespace deziza::tools
