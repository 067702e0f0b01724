// Member data codecs behind the Source interface.
#pragma once

#include <cstdint>
#include <memory>

#include "lha/method.hpp"
#include "lha/stream.hpp"

namespace deziza::lha {

// A Source of the decoded bytes of one member.  packed must deliver the
// member's packed data (exactly packedSize bytes; more is not read).  The
// result delivers exactly originalSize bytes, then 0; any fault of the
// stream is thrown as lha::Error.  The CRC is not checked here.
std::unique_ptr<Source> makeDecoder(Method method, Source& packed,
                                    std::uint64_t packedSize, std::uint64_t originalSize);

}  // namespace deziza::lha
