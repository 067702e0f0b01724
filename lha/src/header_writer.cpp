/*
 * Turns a HeaderFields into the bytes of one level-2 header. buildLevel2Header gathers the
 * extensions in a list, assemble lays out the fixed fields and chains that list behind them, and
 * the CRC goes in last because it covers the finished bytes. The CRC extension must stay first in
 * the list, since its two bytes are patched at a fixed offset.
 */
#include "header_writer.hpp"

#include "lha/crc16.hpp"
#include "lha/endian.hpp"
#include "lha/error.hpp"
#include "lha/format.hpp"

namespace deziza::lha::detail {
namespace {

struct ExtensionData {
    Extension type;
    std::vector<std::uint8_t> data;
};

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> assemble(const HeaderFields& f, const std::vector<ExtensionData>& extensions) {
    std::vector<std::uint8_t> out;
    out.reserve(256);
    appendLe(out, 0, 2);  // total length, set below
    out.insert(out.end(), f.methodId.begin(), f.methodId.end());
    // Only the low 32 bits fit here, so 0x100000005 is stored as 5; buildLevel2Header then adds an
    // extension with both full sizes.
    appendLe(out, f.packedSize & 0xFFFFFFFFu, 4);
    appendLe(out, f.originalSize & 0xFFFFFFFFu, 4);
    // Times outside the unsigned 32-bit range saturate instead of wrapping: -1 becomes 0.
    const std::int64_t clamped = f.mtime < 0 ? 0 : (f.mtime > 0xFFFFFFFFll ? 0xFFFFFFFFll : f.mtime);
    appendLe(out, static_cast<std::uint64_t>(clamped), 4);
    out.push_back(kReservedAttribute);
    out.push_back(2);
    appendLe(out, f.crc, 2);
    out.push_back(kOsMsDos);
    // Each extension's size sits in the field before it, so that place is remembered and filled
    // when the extension is added. It is an index because growing the vector can move its bytes.
    // The 0 left after the last extension ends the chain.
    std::size_t nextSizeAt = out.size();
    appendLe(out, 0, 2);
    for (const ExtensionData& ext : extensions) {
        const std::size_t size = ext.data.size() + kExtensionOverhead;
        if (size > 0xFFFF) throw Error(ErrorCode::InvalidName, "name too long for a member header");
        storeLe16(out.data() + nextSizeAt, static_cast<std::uint16_t>(size));
        out.push_back(static_cast<std::uint8_t>(ext.type));
        out.insert(out.end(), ext.data.begin(), ext.data.end());
        nextSizeAt = out.size();
        appendLe(out, 0, 2);
    }
    if (out.size() > 0xFFFF) throw Error(ErrorCode::InvalidName, "names too long for a member header");
    storeLe16(out.data(), static_cast<std::uint16_t>(out.size()));
    return out;
}

}  // namespace

std::vector<std::uint8_t> buildLevel2Header(const HeaderFields& f) {
    std::vector<ExtensionData> extensions;
    // The two zeros hold the CRC's place and are what the checksum sees there.
    extensions.push_back({Extension::HeaderCrc, {0, 0}});
    extensions.push_back({Extension::FileName, bytesOf(f.name)});
    if (!f.folder.empty()) {
        std::vector<std::uint8_t> path;
        for (const std::string& component : f.folder) {
            path.insert(path.end(), component.begin(), component.end());
            // The last component gets a separator too.
            path.push_back(kDirectorySeparator);
        }
        extensions.push_back({Extension::Directory, std::move(path)});
    }
    if (f.writeFileTimes) {
        const std::uint64_t fileTime = unixTimeToFileTime(f.mtime);
        std::vector<std::uint8_t> data;
        for (int i = 0; i < 3; ++i) appendLe(data, fileTime, 8);
        extensions.push_back({Extension::FileTimes, std::move(data)});
    }
    if (f.largeSizes || f.packedSize > 0xFFFFFFFFu || f.originalSize > 0xFFFFFFFFu) {
        std::vector<std::uint8_t> data;
        appendLe(data, f.packedSize, 8);
        appendLe(data, f.originalSize, 8);
        extensions.push_back({Extension::LargeSizes, std::move(data)});
    }
    if (f.writeCodePage) {
        std::vector<std::uint8_t> data;
        appendLe(data, kCodePageCp932, 4);
        extensions.push_back({Extension::CodePage, std::move(data)});
    }
    // Folder entries carry the directory attribute.  A header whose length
    // is a multiple of 256 would need a pad byte that 7-Zip misreads, so the
    // attribute extension is added to (or dropped from) such a header.
    const ExtensionData attribute{Extension::Attributes, {f.directory ? kAttributeDirectory : kAttributeArchive, 0}};
    std::vector<std::uint8_t> header;
    bool withAttribute = f.directory;
    // The attribute extension takes 5 bytes (type, two data bytes, size field), so a second
    // attempt cannot hit a multiple of 256 again: 512 becomes 517 with it or 507 without.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<ExtensionData> chosen = extensions;
        if (withAttribute) chosen.push_back(attribute);
        header = assemble(f, chosen);
        if (header.size() % kLevel2PadModulus != 0) break;
        withAttribute = !withAttribute;
    }
    // The CRC extension is first: its two bytes follow its type byte.
    const std::uint16_t crc = Crc16::of(header);
    storeLe16(header.data() + kLevel2BaseSize + 1, crc);
    return header;
}

}  // namespace deziza::lha::detail
