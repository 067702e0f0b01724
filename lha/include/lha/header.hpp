// What a member header says, independent of its level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lha/method.hpp"

namespace deziza::lha {

struct MemberHeader {
    int level = 0;                      // 0..3
    std::string methodId;               // the five raw characters, e.g. "-lh5-"
    Method method = Method::Unsupported;

    // Names are raw bytes as stored (normally code page 932).  The folder
    // holds the components of ext 0x02 (level 1-3) or of the path before the
    // last separator (level 0); empty when the member is at the root.
    std::vector<std::string> folder;
    std::string name;                   // empty for most directory entries

    std::uint64_t packedSize = 0;       // bytes of data after the header
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;              // data CRC-16 from the header
    bool hasCrc = true;                 // false only for old level-0 headers

    std::uint8_t os = 0;                // OS identifier, 0 at level 0
    std::uint8_t attributes = 0;        // MS-DOS attributes (level 0 byte or ext 0x40)
    std::optional<std::uint16_t> unixMode;       // ext 0x50 (or level-0 'U' area)

    // Modification time in seconds since 1970-01-01 UTC when the header
    // carries an exact time (level 2/3 base field, ext 0x54 or ext 0x41).
    std::optional<std::int64_t> unixTime;
    // Level 0/1 MS-DOS date and time (local time of the archiving machine).
    std::optional<std::uint32_t> dosTime;
    // Ext 0x41: creation, last write, last access (100 ns since 1601 UTC).
    std::optional<std::array<std::uint64_t, 3>> fileTimes;
    std::optional<std::uint32_t> codePage;       // ext 0x46
    std::string comment;                         // ext 0x3F

    std::uint64_t headerOffset = 0;     // archive offset of the first header byte
    std::uint32_t headerSize = 0;       // header bytes including all extensions

    bool isDirectory() const noexcept { return method == Method::Directory; }
    // A Unix symbolic link (directory method with a link mode, or a
    // "name|target" entry); such members are never to be created.
    bool isSymlink() const noexcept;
};

// Seconds since 1970-01-01 of an MS-DOS date/time, read as if it were UTC
// (the caller applies the local time zone it assumes for the archive).
std::int64_t dosTimeToSeconds(std::uint32_t dosTime) noexcept;

}  // namespace deziza::lha
