// Reads one member header of level 0, 1, 2 or 3.
#pragma once

#include <optional>

#include "byte_input.hpp"
#include "lha/header.hpp"
#include "lha/reader.hpp"

namespace deziza::lha::detail {

// The next header, or nullopt at the end of the archive (0x00 or end of
// input).  Throws lha::Error for a malformed header.
std::optional<MemberHeader> readMemberHeader(ByteInput& input, const ReaderOptions& options);

// Cheap test whether bytes look like the start of a header (prefix search).
bool looksLikeHeader(std::span<const std::uint8_t> bytes);

}  // namespace deziza::lha::detail
