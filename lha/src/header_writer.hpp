// Builds level-2 member headers as the writer stores them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lha/method.hpp"

namespace deziza::lha::detail {

struct HeaderFields {
    std::string methodId;             // "-lh5-"
    std::vector<std::string> folder;  // CP932 components
    std::string name;                 // empty for a folder entry
    std::uint64_t packedSize = 0;
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;
    std::int64_t mtime = 0;
    bool directory = false;
    // Ext 0x42 (64-bit sizes): written when a size needs it, or always with
    // this flag, so that a header written before the sizes are known keeps
    // its length.
    bool largeSizes = false;
    bool writeCodePage = true;
    bool writeFileTimes = true;
};

// The complete header bytes (total length never a multiple of 256).  Its
// length depends on the names, the flags and the 0x42 choice only, never on
// the method, the sizes or the CRC.
// Throws InvalidName when the names do not fit a level-2 header.
std::vector<std::uint8_t> buildLevel2Header(const HeaderFields& fields);

}  // namespace deziza::lha::detail
