// Member data codecs behind the Source interface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lha/method.hpp"
#include "lha/stream.hpp"

namespace deziza::lha {

// A Source of the decoded bytes of one member.  packed must deliver the
// member's packed data (exactly packedSize bytes; more is not read).  The
// result delivers exactly originalSize bytes, then 0; any fault of the
// stream is thrown as lha::Error.  The CRC is not checked here.
//
// history, when given, is the buffer the decoder keeps its window in (it is
// enlarged as needed, never shrunk, and must outlive the decoder): a reader
// of many members lends the same one to each, which spares a fresh 128 KiB
// (-lh7-) for every member.
std::unique_ptr<Source> makeDecoder(Method method, Source& packed, std::uint64_t packedSize, std::uint64_t originalSize,
                                    std::vector<std::uint8_t>* history = nullptr);

}  // namespace deziza::lha
