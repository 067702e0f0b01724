// Hand-made LHA members, for tests that need headers no writer makes:
// hostile names, sizes that disagree, links, unknown methods.  Level 2,
// extension 0x00 first (its CRC at offset 27), then the name, the folder
// and an optional Unix mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lha/crc16.hpp"
#include "lha/endian.hpp"
#include "lha/format.hpp"

namespace deziza::lha::test {

using Bytes = std::vector<std::uint8_t>;

struct RawMember {
    std::string method = "-lh0-";
    std::string name;
    std::string folder;           // raw 0x02 contents (components and 0xFF)
    bool withFolder = false;
    Bytes data;                   // packed data
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;
    std::uint8_t os = deziza::lha::kOsMsDos;
    std::uint16_t unixMode = 0;   // ext 0x50 when not 0
};

// A stored member of `contents` with the right sizes and CRC.
inline RawMember storedMember(const std::string& name, const std::string& contents) {
    RawMember m;
    m.name = name;
    m.data.assign(contents.begin(), contents.end());
    m.originalSize = m.data.size();
    m.crc = deziza::lha::Crc16::of(m.data);
    return m;
}

// Sets the folder extension to the components, each followed by 0xFF.
inline void setFolder(RawMember& m, const std::vector<std::string>& components) {
    m.folder.clear();
    for (const std::string& c : components) m.folder += c + static_cast<char>(deziza::lha::kDirectorySeparator);
    m.withFolder = !components.empty();
}

// A symbolic link as LHa for UNIX stores one: "-lhd-", mode 0120777.
inline RawMember linkMember(const std::string& nameAndTarget) {
    RawMember m;
    m.method = "-lhd-";
    m.name = nameAndTarget;
    m.unixMode = deziza::lha::kUnixSymlink | 0777;
    return m;
}

// The member's header followed by its data.
inline Bytes rawLevel2(const RawMember& m) {
    Bytes h;
    auto extension = [&h](deziza::lha::Extension type, const std::string& body) {
        deziza::lha::appendLe(h, body.size() + deziza::lha::kExtensionOverhead, 2);
        h.push_back(static_cast<std::uint8_t>(type));
        h.insert(h.end(), body.begin(), body.end());
    };
    deziza::lha::appendLe(h, 0, 2);
    h.insert(h.end(), m.method.begin(), m.method.end());
    deziza::lha::appendLe(h, m.data.size(), 4);
    deziza::lha::appendLe(h, m.originalSize, 4);
    deziza::lha::appendLe(h, 0x65000000, 4);
    h.push_back(deziza::lha::kReservedAttribute);
    h.push_back(2);
    deziza::lha::appendLe(h, m.crc, 2);
    h.push_back(m.os);
    extension(deziza::lha::Extension::HeaderCrc, std::string(2, '\0'));
    extension(deziza::lha::Extension::FileName, m.name);
    if (m.withFolder) extension(deziza::lha::Extension::Directory, m.folder);
    if (m.unixMode != 0) extension(deziza::lha::Extension::UnixMode, std::string{char(m.unixMode & 0xFF), char(m.unixMode >> 8)});
    deziza::lha::appendLe(h, 0, 2);  // no further extension
    // A length that is a multiple of 256 takes a pad byte, as LHa writes it.
    if (h.size() % deziza::lha::kLevel2PadModulus == 0) h.push_back(0);
    deziza::lha::storeLe16(h.data(), static_cast<std::uint16_t>(h.size()));
    deziza::lha::storeLe16(h.data() + deziza::lha::kLevel2BaseSize + 1, deziza::lha::Crc16::of(h));
    h.insert(h.end(), m.data.begin(), m.data.end());
    return h;
}

// Members one after another and the end marker.
inline Bytes rawArchive(const std::vector<Bytes>& members) {
    Bytes out;
    for (const Bytes& m : members) out.insert(out.end(), m.begin(), m.end());
    out.push_back(deziza::lha::kEndOfArchive);
    return out;
}

// Recomputes the CRC of the level-2 header at `at` (ext 0x00 first).
inline void fixHeaderCrc(Bytes& archive, std::size_t at = 0) {
    std::uint8_t* const header = archive.data() + at;
    deziza::lha::storeLe16(header + deziza::lha::kLevel2BaseSize + 1, 0);
    const std::uint16_t crc = deziza::lha::Crc16::of(std::span(header, deziza::lha::loadLe16(header)));
    deziza::lha::storeLe16(header + deziza::lha::kLevel2BaseSize + 1, crc);
}

}  // namespace deziza::lha::test
