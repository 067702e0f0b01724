// The path check shared by every extractor: turns a member's folder
// components and name (raw CP932 bytes) into safe relative components, or
// refuses the member with a reason.
//
// Inside components, '/' and a '\' that is not the trail byte of a CP932
// double-byte character are separators too (so "a\b" is two components,
// while "\x83\x5C" (katakana so) stays one character).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lha/header.hpp"

namespace deziza::lha {

enum class PathProblem {
    None,
    Symlink,             // symbolic link entry
    Absolute,            // leading separator
    DriveLetter,         // "C:" and similar
    ParentReference,     // ".."
    DotComponent,        // "."
    TrailingDotOrSpace,  // "a.", "a ", ".. ": Windows drops these, names would not round-trip
    EmptyComponent,      // "a//b", a trailing separator in a name
    DeviceName,          // CON, PRN, AUX, NUL, COM1-9, LPT1-9 (also "CON.txt")
    NulByte,
    Colon,      // ':' inside a name (streams, "x:y.txt")
    BadByte,    // a byte that no CP932 name holds (0xFF, control bytes)
    EmptyPath,  // nothing left to create
};

struct PathCheck {
    PathProblem problem = PathProblem::None;
    std::string message;                  // empty when accepted
    std::vector<std::string> components;  // safe relative components when accepted
    bool ok() const noexcept { return problem == PathProblem::None; }
};

// folder + name as stored; name may be empty (directory entries).
PathCheck checkMemberPath(std::span<const std::string> folder, std::string_view name, bool symlink = false);
PathCheck checkMemberPath(const MemberHeader& header);

// The one rule of Windows' device names.  A name Windows opens as a device
// wherever it stands: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9,
// LPT1-LPT9, in any case, also with an extension or trailing spaces or dots
// ("CON.txt", "nul ").  checkMemberPath refuses members so named.
bool isDeviceName(std::string_view component);
// A device name, or COM0 and LPT0, which Windows' naming rules reserve too:
// what the tools write (a package's names, their output files) avoids them
// all.
bool isReservedName(std::string_view component);

// Bytes of the CP932 character that begins at byte i of text: 2 for a lead
// byte with a byte after it, else 1.  The tools walk CP932 texts with it.
std::size_t cp932CharSize(std::string_view text, std::size_t i) noexcept;

// CP932 lead byte of a double-byte character.
bool isCp932LeadByte(unsigned char c) noexcept;
// CP932 trail byte.
bool isCp932TrailByte(unsigned char c) noexcept;

// Which byte a CP932 lead byte takes as its second one.
enum class Cp932Pairing {
    // Only a trail byte: a lead byte before any other byte stands alone.  How
    // the codec reads the names of an archive, which other programs wrote and
    // which are also written on systems that know nothing of CP932, so that a
    // '/' is never hidden inside a malformed character.
    ValidTrail,
    // Whatever byte follows, as cp932CharSize and the installer's own walks
    // (IsDBCSLeadByte) take it: how the script model reads the installer's
    // paths.
    AnyNextByte,
};

// Splits at '/' and at '\' outside double-byte characters, keeping empty parts.
// The one path splitter of the codec, the tools and the script model; they
// differ only on a lead byte before a byte that is no trail byte.
std::vector<std::string> splitCp932Path(std::string_view path, Cp932Pairing pairing = Cp932Pairing::ValidTrail);

}  // namespace deziza::lha
