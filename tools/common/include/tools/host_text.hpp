// Conversions between the host's encoding and code page 932, the encoding of
// every name and script inside a package.
//
// Packages are made from old packages: scripts and names are often code page
// 932 already.  A script is UTF-8 when it starts with a byte-order mark or is
// valid UTF-8, and is otherwise taken as it stands when it is well-formed
// code page 932 (on both hosts).  Linux: file names are in the locale's
// encoding (UTF-8 when the locale is plain C), or else well-formed code page
// 932 bytes taken as they stand.  Windows: file names come from the file
// system as UTF-16.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace deziza::tools {

// One path component as the host file system names it, in CP932; nothing
// when a character has no CP932 form or (Linux) the bytes are neither in the
// host's encoding nor well-formed CP932.
std::optional<std::string> ComponentToCp932(const std::filesystem::path& component);
// Why ComponentToCp932 gives nothing for the component, for a message.
std::string Cp932NameProblem(const std::filesystem::path& component);

// A CP932 name back to a host path component; nothing when the bytes are not
// valid CP932 or have no form in the host encoding.
std::optional<std::filesystem::path> Cp932ToComponent(std::string_view cp932);

// The offset of the first byte that does not start a valid UTF-8 sequence
// (overlong forms, surrogates and code points above U+10FFFF are invalid), or
// npos when all of bytes is UTF-8.
std::size_t FirstNonUtf8(std::string_view bytes) noexcept;
// The offset of the first byte that is not part of a well-formed CP932
// character (00-7F, A1-DF, or a lead byte 81-9F/E0-FC followed by a trail
// byte 40-7E/80-FC), or npos.
std::size_t FirstNonCp932(std::string_view bytes) noexcept;

// The first character of valid UTF-8 text that code page 932 lacks, for a
// message: "U+20BB7" and, where the terminal shows it, the character.
std::string FirstUnconvertibleCharacter(std::string_view utf8);

// A script's text in CP932: UTF-8 (after a byte-order mark, which is dropped,
// or when the whole text is valid UTF-8) converted, else well-formed CP932
// taken byte for byte.  Otherwise `problem` says why, naming the line
// ("line 3 is neither UTF-8 nor code page 932 (Shift_JIS)"; UTF-16 is named
// as such, with how to save the script again).
struct ScriptText {
  std::optional<std::string> cp932;
  std::string problem;
};
ScriptText ScriptTextToCp932(std::string_view text);

// CP932 text as UTF-8 (on every host); nothing when it is not valid CP932.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);

// A CP932 text for display on the host terminal: control bytes and bytes
// that are no CP932 character as \xNN, characters the terminal's encoding lacks as '?'.
// With `utf8`, in UTF-8 whatever the terminal (for JSON).
std::string Cp932ToDisplay(std::string_view cp932, bool utf8 = false);

// The component for display (UTF-8 on Linux, the console code page on Windows).
std::string DisplayName(const std::filesystem::path& path);

}  // namespace deziza::tools
