/*
 * Reads one member header from the input and turns it into a MemberHeader. readMemberHeader takes
 * the part common to all levels, then the level byte selects a parser that reads the rest,
 * appending to Parsed::bytes. Levels 1 to 3 also walk a chain of extensions, which can replace
 * fields set from the base header, and check the header CRC last, once every byte it covers is
 * present. looksLikeHeader stands apart: it judges bytes already in memory and reads no input.
 */
#include "header_parser.hpp"

#include <string>
#include <vector>

#include "lha/crc16.hpp"
#include "lha/endian.hpp"
#include "lha/error.hpp"
#include "lha/format.hpp"
#include "lha/path.hpp"

namespace deziza::lha::detail {
namespace {

// Header fields read from the bytes taken so far; an offset past them is a
// fault of the header, never a read outside it.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 2 > b.size()) throw Error(ErrorCode::BadHeader, "header field past the header's end");
    return loadLe16(b.data() + at);
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 4 > b.size()) throw Error(ErrorCode::BadHeader, "header field past the header's end");
    return loadLe32(b.data() + at);
}
std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 8 > b.size()) throw Error(ErrorCode::BadHeader, "header field past the header's end");
    return loadLe64(b.data() + at);
}

// Reads `count` more bytes of the header into bytes, within the size cap.
void readMore(ByteInput& input, std::vector<std::uint8_t>& bytes, std::size_t count, const ReaderOptions& options) {
    // Tested before the resize, so a huge announced size costs no allocation. bytes holds
    // everything taken so far, so the cap applies to the whole header, level 1 extensions
    // included, not to one read.
    if (bytes.size() + count > options.maxHeaderSize) {
        throw Error(ErrorCode::HeaderTooLarge, "header larger than " + std::to_string(options.maxHeaderSize) + " bytes");
    }
    const std::size_t old = bytes.size();
    // Growing may move the storage: pointers and spans into bytes taken before this call are
    // invalid after it.
    bytes.resize(old + count);
    if (input.read(bytes.data() + old, count) != count) {
        throw Error(ErrorCode::TruncatedHeader, "archive ends inside a member header");
    }
}

// State shared by the steps of one header's parsing.
struct Parsed {
    MemberHeader header;
    std::vector<std::uint8_t> bytes;   // every header byte read
    // An offset, because a pointer would not survive the growth of bytes.
    std::optional<std::size_t> crcAt;  // offset of the ext 0x00 CRC in bytes
    // Level 1 subtracts this from its skip size to get the packed size.
    std::uint64_t extensionBytes = 0;  // sum of announced extension sizes
    // Set once an extension has supplied both sizes, so that level 1 leaves the packed size alone.
    bool sizes64 = false;
};

// Drops one separator at each end and splits the rest, keeping empty components: with / as the
// separator, /a//b/ gives "a", "" and "b". The result replaces the folder of an earlier directory
// extension.
void splitFolder(std::span<const std::uint8_t> data, MemberHeader& header) {
    constexpr char kSeparator = static_cast<char>(kDirectorySeparator);
    std::string all(data.begin(), data.end());
    if (!all.empty() && all.front() == kSeparator) all.erase(0, 1);
    if (!all.empty() && all.back() == kSeparator) all.pop_back();
    header.folder.clear();
    // Without this return the loop would add one empty component for an empty path or a lone
    // separator.
    if (all.empty()) return;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = all.find(kSeparator, start);
        header.folder.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// dataSize leaves out the type byte and the next extension's size. Data too short for its type is
// ignored, except for the header CRC, and unknown types are skipped. When a type occurs twice, the
// later one overwrites what it sets.
void applyExtension(Parsed& parsed, std::uint8_t type, std::size_t dataAt, std::size_t dataSize) {
    MemberHeader& h = parsed.header;
    const std::span<const std::uint8_t> data(parsed.bytes.data() + dataAt, dataSize);
    switch (static_cast<Extension>(type)) {
    case Extension::HeaderCrc:
        // checkHeaderCrc overwrites two bytes at this offset, so they must belong to the
        // extension.
        if (dataSize < 2) throw Error(ErrorCode::BadExtendedHeader, "header CRC extension too short");
        parsed.crcAt = dataAt;
        break;
    case Extension::FileName:
        h.name.assign(data.begin(), data.end());
        break;
    case Extension::Directory:
        splitFolder(data, h);
        break;
    case Extension::Comment:
        h.comment.assign(data.begin(), data.end());
        break;
    case Extension::Attributes:
        if (dataSize >= 1) h.attributes = data[0];
        break;
    case Extension::FileTimes:
        if (dataSize >= 24) {
            h.fileTimes = std::array<std::uint64_t, 3>{le64(data, 0), le64(data, 8), le64(data, 16)};
            // Levels 2 and 3 already have a Unix time in the base header and keep it. At levels 0
            // and 1 that field is an MS-DOS time, so the second file time is used unless it is
            // zero; if a Unix time extension is present too, the later of them wins.
            if (h.level < 2 && (*h.fileTimes)[1] != 0) h.unixTime = fileTimeToUnixTime((*h.fileTimes)[1]);
        }
        break;
    case Extension::LargeSizes:
        if (dataSize >= 16) {
            // Replaces the 32-bit sizes from the common header. Level 1 has saved its skip size
            // before the walk for this reason.
            h.packedSize = le64(data, 0);
            h.originalSize = le64(data, 8);
            parsed.sizes64 = true;
        }
        break;
    case Extension::CodePage:
        if (dataSize >= 4) h.codePage = le32(data, 0);
        break;
    case Extension::UnixMode:
        if (dataSize >= 2) h.unixMode = le16(data, 0);
        break;
    case Extension::UnixTime:
        if (dataSize >= 4 && h.level < 2) h.unixTime = static_cast<std::int64_t>(le32(data, 0));
        break;
    default:
        break;
    }
}

// Walks the extension chain.  sizeBytes is 2 (levels 1, 2) or 4 (level 3).
// For level 1 the extensions follow the base header in the input; for
// levels 2/3 they lie inside the header whose total length is `limit`.
std::size_t walkExtensions(ByteInput& input, Parsed& parsed, std::uint64_t nextSize, unsigned sizeBytes,
                           std::optional<std::size_t> limit, const ReaderOptions& options) {
    const std::size_t base = sizeBytes == kLevel3SizeFieldWidth ? kLevel3BaseSize : kLevel2BaseSize;
    // With a limit, the chain starts right after the base header, already in bytes. Without one,
    // it starts where the next readMore will append.
    std::size_t cursor = limit ? base : parsed.bytes.size();
    while (nextSize != 0) {
        const std::size_t overhead = 1 + static_cast<std::size_t>(sizeBytes);
        // An extension holds at least its type byte and the next size field: 3 bytes with 2-byte
        // sizes, 5 with 4-byte ones. A smaller size would make the data size below wrap around,
        // and this minimum also makes the cursor advance on each pass, so the walk ends.
        if (nextSize < overhead) {
            throw Error(ErrorCode::BadExtendedHeader, "extension size " + std::to_string(nextSize) + " is too small");
        }
        if (limit) {
            if (cursor + nextSize > *limit) {
                throw Error(ErrorCode::BadExtendedHeader, "extension runs past the header");
            }
        } else {
            if (nextSize > options.maxHeaderSize) {
                throw Error(ErrorCode::HeaderTooLarge, "extension larger than the header size cap");
            }
            readMore(input, parsed.bytes, static_cast<std::size_t>(nextSize), options);
        }
        const std::size_t size = static_cast<std::size_t>(nextSize);
        const std::uint8_t type = parsed.bytes[cursor];
        applyExtension(parsed, type, cursor + 1, size - overhead);
        parsed.extensionBytes += size;
        // The size of the next extension is the last field of this one. With 2-byte sizes, cursor
        // 40 and size 5, the type is at 40, the data at 41 and 42, the next size at 43 and 44, and
        // the cursor moves to 45.
        const std::size_t sizeAt = cursor + size - static_cast<std::size_t>(sizeBytes);
        nextSize = sizeBytes == 2 ? le16(parsed.bytes, sizeAt) : le32(parsed.bytes, sizeAt);
        cursor += size;
    }
    // One past the last extension: level 1 takes it as the header's size, level 2 compares it with
    // the stored total.
    return cursor;
}

// The CRC was computed with its own field zero, so the field is cleared for the calculation and
// then restored, which leaves bytes as read. A header without the CRC extension passes unchecked.
void checkHeaderCrc(Parsed& parsed, std::size_t end) {
    if (!parsed.crcAt) return;
    const std::size_t at = *parsed.crcAt;
    const std::uint16_t stored = le16(parsed.bytes, at);
    storeLe16(parsed.bytes.data() + at, 0);
    const std::uint16_t actual = Crc16::of(std::span(parsed.bytes.data(), end));
    storeLe16(parsed.bytes.data() + at, stored);
    if (stored != actual) {
        throw Error(ErrorCode::BadHeaderCrc, "header CRC mismatch");
    }
}

void checkSum(const std::vector<std::uint8_t>& bytes, std::size_t end) {
    unsigned sum = 0;
    // The sum covers the header from the method on.
    for (std::size_t i = kHeaderMethodOffset; i < end; ++i) sum += bytes[i];
    // Only the low eight bits are stored: a sum of 0x1234 must match 0x34.
    if ((sum & 0xFF) != bytes[1]) {
        throw Error(ErrorCode::BadHeaderChecksum, "header checksum mismatch");
    }
}

// These fields have the same offsets at all levels, so they can be read before the level is known.
// At level 1 the packed size still includes the extensions until parseLevel1 subtracts them.
void readCommon(Parsed& parsed) {
    MemberHeader& h = parsed.header;
    const auto& b = parsed.bytes;
    h.methodId.assign(b.begin() + kHeaderMethodOffset, b.begin() + kHeaderMethodOffset + kMethodIdSize);
    const MethodInfo* info = findMethod(h.methodId);
    // An unknown method is no error here: methodId keeps its text and the rest of the header is
    // still parsed.
    h.method = info ? info->method : Method::Unsupported;
    h.packedSize = le32(b, kHeaderPackedSizeOffset);
    h.originalSize = le32(b, kHeaderOriginalSizeOffset);
    h.level = b[kHeaderLevelOffset];
}

// LHARK writes an incompatible algorithm under "-lh7-" at level 1 with OS ' '.
void markLharkMethod(MemberHeader& h) {
    if (h.level == 1 && h.os == kOsLhark && h.method == Method::Lh7) {
        h.method = Method::Unsupported;
    }
}

// Levels 0 and 1 open alike: a length byte, a byte sum over the base
// header, an MS-DOS time, and the name after its length byte.  Returns the
// base header's size; `after` is how many bytes must follow the name.
std::size_t readSummedBase(ByteInput& input, Parsed& parsed, std::size_t after, const ReaderOptions& options) {
    auto& b = parsed.bytes;
    // The length byte does not count the first two bytes: a value of 30 means a base header of 32.
    const std::size_t size = std::size_t{b[0]} + 2;
    if (size < kHeaderNameOffset + after) throw Error(ErrorCode::BadHeader, "base header too short");
    readMore(input, b, size - kCommonHeaderSize, options);
    checkSum(b, size);
    parsed.header.dosTime = le32(b, kHeaderTimeOffset);
    // The name's length byte is checked against the size here, so nameBytes and the fields behind
    // the name can be read without a further test.
    if (kHeaderNameOffset + b[kHeaderNameLengthOffset] + after > size) {
        throw Error(ErrorCode::BadHeader, "name runs past the header");
    }
    return size;
}

std::string nameBytes(const std::vector<std::uint8_t>& b) {
    const auto name = b.begin() + kHeaderNameOffset;
    return std::string(name, name + b[kHeaderNameLengthOffset]);
}

// Level 0 has no extensions and no header CRC; all its fields lie in the summed base header.
void parseLevel0(ByteInput& input, Parsed& parsed, const ReaderOptions& options) {
    auto& b = parsed.bytes;
    MemberHeader& h = parsed.header;
    const std::size_t total = readSummedBase(input, parsed, 0, options);
    h.attributes = b[kHeaderAttributeOffset];
    // The name field holds a whole path: the last part becomes the name, the parts before it the
    // folder.
    std::vector<std::string> parts = splitCp932Path(nameBytes(b));
    h.name = parts.back();
    parts.pop_back();
    h.folder = std::move(parts);
    // Very old headers end with the name: no CRC.
    const std::size_t crcAt = kHeaderNameOffset + b[kHeaderNameLengthOffset];
    h.hasCrc = crcAt + 2 <= total;
    if (h.hasCrc) h.crc = le16(b, crcAt);
    const std::size_t extra = crcAt + 2;
    // The area follows the data CRC, so a header without the CRC fails this test too. The size is
    // compared first, which keeps b[extra] inside the header.
    if (extra + kLevel0UnixAreaSize <= total && b[extra] == kLevel0UnixArea) {
        h.unixTime = static_cast<std::int64_t>(le32(b, extra + 2));
        h.unixMode = le16(b, extra + 6);
    }
    h.headerSize = static_cast<std::uint32_t>(total);
}

void parseLevel1(ByteInput& input, Parsed& parsed, const ReaderOptions& options) {
    auto& b = parsed.bytes;
    MemberHeader& h = parsed.header;
    // The data CRC, the OS identifier and the first extension's size follow
    // the name.
    const std::size_t baseSize = readSummedBase(input, parsed, kLevel1MinimumSize - kHeaderNameOffset, options);
    h.name = nameBytes(b);
    const std::size_t crcAt = kHeaderNameOffset + h.name.size();
    h.crc = le16(b, crcAt);
    h.os = b[crcAt + 2];
    // Saved before the walk, as an extension may overwrite packedSize.
    const std::uint64_t skipSize = h.packedSize;
    // The first extension's size is the last two bytes of the base header, wherever the name ends.
    const std::size_t end = walkExtensions(input, parsed, le16(b, baseSize - 2), 2, std::nullopt, options);
    // The skip size counts the extensions together with the packed data: 1000 with extensions of
    // 30 and 20 bytes leaves 950. A packed size from the 64-bit extension is taken as it is.
    if (!parsed.sizes64) {
        if (parsed.extensionBytes > skipSize) {
            throw Error(ErrorCode::BadHeader, "extended headers exceed the member's skip size");
        }
        h.packedSize = skipSize - parsed.extensionBytes;
    }
    checkHeaderCrc(parsed, end);
    h.headerSize = static_cast<std::uint32_t>(end);
}

void parseLevel2(ByteInput& input, Parsed& parsed, const ReaderOptions& options) {
    auto& b = parsed.bytes;
    MemberHeader& h = parsed.header;
    // Here the first two bytes are the header's total size, not a length byte and a checksum.
    std::size_t total = le16(b, 0);
    if (total < kLevel2BaseSize) throw Error(ErrorCode::BadHeader, "level-2 header too short");
    readMore(input, b, total - kCommonHeaderSize, options);
    h.unixTime = static_cast<std::int64_t>(le32(b, kHeaderTimeOffset));
    h.crc = le16(b, kLevel2CrcOffset);
    h.os = b[kLevel2OsOffset];
    // OS-9/68K writers store a total two bytes short of the real header.
    if (h.os == kOsOs9_68k) {
        // Must come before the walk: total bounds the extensions and is also the range of the CRC.
        readMore(input, b, 2, options);
        total += 2;
    }
    const std::size_t end = walkExtensions(input, parsed, le16(b, kLevel2FirstExtensionOffset), 2, total, options);
    // One byte may remain after the chain: with a total of 61, an end of 60 passes and 59 is
    // refused. The walk keeps end from passing total, so the subtraction cannot wrap.
    if (total - end > 1) {
        throw Error(ErrorCode::BadHeader, "level-2 header length does not match its extensions");
    }
    checkHeaderCrc(parsed, total);
    h.headerSize = static_cast<std::uint32_t>(total);
}

void parseLevel3(ByteInput& input, Parsed& parsed, const ReaderOptions& options) {
    auto& b = parsed.bytes;
    MemberHeader& h = parsed.header;
    // At this level the first two bytes give the width of the size fields; the total is a separate
    // 32-bit field read below.
    if (le16(b, 0) != kLevel3SizeFieldWidth) {
        throw Error(ErrorCode::BadHeader, "level-3 header with a size-field width other than 4");
    }
    readMore(input, b, kLevel3BaseSize - kCommonHeaderSize, options);
    const std::uint64_t total = le32(b, kLevel3TotalSizeOffset);
    if (total < kLevel3BaseSize) throw Error(ErrorCode::BadHeader, "level-3 header too short");
    if (total > options.maxHeaderSize) {
        throw Error(ErrorCode::HeaderTooLarge, "header larger than " + std::to_string(options.maxHeaderSize) + " bytes");
    }
    readMore(input, b, static_cast<std::size_t>(total) - kLevel3BaseSize, options);
    h.unixTime = static_cast<std::int64_t>(le32(b, kHeaderTimeOffset));
    h.crc = le16(b, kLevel2CrcOffset);
    h.os = b[kLevel2OsOffset];
    // The returned end is not used, so bytes left after the chain are accepted; the CRC still
    // covers them.
    walkExtensions(input, parsed, le32(b, kLevel3FirstExtensionOffset), kLevel3SizeFieldWidth,
                   static_cast<std::size_t>(total), options);
    checkHeaderCrc(parsed, static_cast<std::size_t>(total));
    h.headerSize = static_cast<std::uint32_t>(total);
}

}  // namespace

// Returns nothing at the end of the input or at the end marker, which is consumed. Otherwise the
// input is left just behind the header, or an Error is thrown.
std::optional<MemberHeader> readMemberHeader(ByteInput& input, const ReaderOptions& options) {
    const int first = input.peek();
    if (first < 0 || first == kEndOfArchive) {
        if (first == kEndOfArchive) input.skip(1);
        return std::nullopt;
    }
    Parsed parsed;
    // Taken before the first read, so it is the offset of the header's first byte.
    parsed.header.headerOffset = input.position();
    parsed.bytes.resize(kCommonHeaderSize);
    if (input.read(parsed.bytes.data(), kCommonHeaderSize) != kCommonHeaderSize) {
        throw Error(ErrorCode::TruncatedHeader, "archive ends inside a member header");
    }
    readCommon(parsed);
    switch (parsed.header.level) {
    case 0: parseLevel0(input, parsed, options); break;
    case 1: parseLevel1(input, parsed, options); break;
    case 2: parseLevel2(input, parsed, options); break;
    case 3: parseLevel3(input, parsed, options); break;
    default:
        throw Error(ErrorCode::UnsupportedLevel, "header level " + std::to_string(parsed.header.level));
    }
    MemberHeader& h = parsed.header;
    // Needs the OS byte, which the level parsers fill in, so readCommon could not do this.
    markLharkMethod(h);
    // Tested after the extensions, since they can change the original size.
    if (h.method == Method::Directory && h.originalSize != 0) {
        throw Error(ErrorCode::BadHeader, "directory entry with a non-zero size");
    }
    // Moved explicitly: a member of a local variable would otherwise be copied into the result.
    return std::move(parsed.header);
}

// A quick test of a few fixed bytes; no checksum or CRC is computed, so true means only that
// parsing is worth trying. Too few bytes give false.
bool looksLikeHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kCommonHeaderSize) return false;
    const std::uint8_t* const method = bytes.data() + kHeaderMethodOffset;
    // Accepts identifiers shaped like -lh5-: dashes at both ends and l or p after the first.
    if (method[0] != '-' || method[4] != '-' || (method[1] != 'l' && method[1] != 'p')) return false;
    switch (bytes[kHeaderLevelOffset]) {
    case 0:
    // The length byte must at least reach past the level byte. Levels 2 and 3 have no such byte,
    // so their reserved attribute value is tested instead.
    case 1: return bytes[0] > kHeaderLevelOffset;
    case 2:
    case 3: return bytes[kHeaderAttributeOffset] == kReservedAttribute;
    default: return false;
    }
}

}  // namespace deziza::lha::detail
