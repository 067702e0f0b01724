// A member's modification time as both tools read and show it.  The exact
// time of a level-2/3 header is UTC; an MS-DOS time (levels 0 and 1) is the
// archiving machine's local time and is read as local time here, as the
// installer's expansion does.  Listings show local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lha/header.hpp"

namespace deziza::tools {

// Seconds since 1970-01-01 UTC; nothing when the header carries no time.
std::optional<std::int64_t> MemberUnixTime(const lha::MemberHeader& member);

// "YYYY-MM-DD HH:MM:SS" in local time; 19 spaces for nothing.
std::string FormatLocalTime(std::optional<std::int64_t> unix_seconds);

}  // namespace deziza::tools
