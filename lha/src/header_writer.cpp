#include "header_writer.hpp"

#include "lha/crc16.hpp"
#include "lha/error.hpp"

namespace lha::detail {
namespace {

constexpr std::size_t kBaseSize = 26;
constexpr std::int64_t kFileTimeUnixEpochSeconds = 11644473600;
constexpr std::uint8_t kAttributeDirectory = 0x10;
constexpr std::uint8_t kAttributeArchive = 0x20;

void putLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void setLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

struct Extension {
    std::uint8_t type;
    std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> assemble(const HeaderFields& f, const std::vector<Extension>& extensions) {
    std::vector<std::uint8_t> out;
    out.reserve(256);
    putLe(out, 0, 2);
    out.insert(out.end(), f.methodId.begin(), f.methodId.end());
    putLe(out, f.packedSize & 0xFFFFFFFFu, 4);
    putLe(out, f.originalSize & 0xFFFFFFFFu, 4);
    const std::int64_t clamped = f.mtime < 0 ? 0 : (f.mtime > 0xFFFFFFFFll ? 0xFFFFFFFFll : f.mtime);
    putLe(out, static_cast<std::uint64_t>(clamped), 4);
    out.push_back(0x20);
    out.push_back(2);
    putLe(out, f.crc, 2);
    out.push_back('M');
    std::size_t nextSizeAt = out.size();
    putLe(out, 0, 2);
    for (const Extension& ext : extensions) {
        const std::size_t size = ext.data.size() + 3;
        if (size > 0xFFFF) throw Error(ErrorCode::InvalidName, "name too long for a member header");
        setLe16(out, nextSizeAt, static_cast<std::uint32_t>(size));
        out.push_back(ext.type);
        out.insert(out.end(), ext.data.begin(), ext.data.end());
        nextSizeAt = out.size();
        putLe(out, 0, 2);
    }
    if (out.size() > 0xFFFF) throw Error(ErrorCode::InvalidName, "names too long for a member header");
    setLe16(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

}  // namespace

std::vector<std::uint8_t> buildLevel2Header(const HeaderFields& f) {
    std::vector<Extension> extensions;
    extensions.push_back({0x00, {0, 0}});
    extensions.push_back({0x01, bytesOf(f.name)});
    if (!f.folder.empty()) {
        std::vector<std::uint8_t> path;
        for (const std::string& component : f.folder) {
            path.insert(path.end(), component.begin(), component.end());
            path.push_back(0xFF);
        }
        extensions.push_back({0x02, std::move(path)});
    }
    if (f.writeFileTimes) {
        const std::int64_t ticks = (f.mtime + kFileTimeUnixEpochSeconds) * 10000000;
        const std::uint64_t fileTime = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 0;
        std::vector<std::uint8_t> data;
        for (int i = 0; i < 3; ++i) putLe(data, fileTime, 8);
        extensions.push_back({0x41, std::move(data)});
    }
    if (f.packedSize > 0xFFFFFFFFu || f.originalSize > 0xFFFFFFFFu) {
        std::vector<std::uint8_t> data;
        putLe(data, f.packedSize, 8);
        putLe(data, f.originalSize, 8);
        extensions.push_back({0x42, std::move(data)});
    }
    if (f.writeCodePage) {
        std::vector<std::uint8_t> data;
        putLe(data, 932, 4);
        extensions.push_back({0x46, std::move(data)});
    }
    // Folder entries carry the directory attribute.  A header whose length
    // is a multiple of 256 would need a pad byte that 7-Zip misreads, so the
    // attribute extension is added to (or dropped from) such a header.
    const Extension attribute{0x40, {f.directory ? kAttributeDirectory : kAttributeArchive, 0}};
    std::vector<std::uint8_t> header;
    bool withAttribute = f.directory;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<Extension> chosen = extensions;
        if (withAttribute) chosen.push_back(attribute);
        header = assemble(f, chosen);
        if (header.size() % 256 != 0) break;
        withAttribute = !withAttribute;
    }
    // The CRC extension is first: its two bytes follow the type at offset 27.
    const std::uint16_t crc = Crc16::of(header);
    setLe16(header, kBaseSize + 1, crc);
    return header;
}

}  // namespace lha::detail
