#include "header_parser.hpp"

#include <string>
#include <vector>

#include "lha/crc16.hpp"
#include "lha/error.hpp"
#include "lha/path.hpp"

namespace lha::detail {
namespace {

constexpr std::size_t kCommonSize = 22;
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(le16(b, at)) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}
std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}
std::uint64_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint64_t>(b[at + 3]) << 24);
}

std::int64_t fileTimeToUnix(std::uint64_t fileTime) {
    return (static_cast<std::int64_t>(fileTime / 10000000ull) - static_cast<std::int64_t>(kFileTimeUnixEpoch / 10000000ull));
}

// Reads `count` more bytes of the header into bytes, within the size cap.
void readMore(ByteInput& input, std::vector<std::uint8_t>& bytes, std::size_t count, const ReaderOptions& options) {
    if (bytes.size() + count > options.maxHeaderSize) {
        throw Error(ErrorCode::HeaderTooLarge, "header larger than " + std::to_string(options.maxHeaderSize) + " bytes");
    }
    const std::size_t old = bytes.size();
    bytes.resize(old + count);
    if (input.read(bytes.data() + old, count) != count) {
        throw Error(ErrorCode::TruncatedHeader, "archive ends inside a member header");
    }
}

struct Parsed {
    MemberHeader header;
    std::vector<std::uint8_t> bytes;   // every header byte read
    std::optional<std::size_t> crcAt;  // offset of the ext 0x00 CRC in bytes
    std::uint64_t extensionBytes = 0;  // sum of announced extension sizes
    bool sizes64 = false;
};

void splitFolder(std::span<const std::uint8_t> data, MemberHeader& header) {
    std::string all(data.begin(), data.end());
    if (!all.empty() && all.front() == '\xFF') all.erase(0, 1);
    if (!all.empty() && all.back() == '\xFF') all.pop_back();
    header.folder.clear();
    if (all.empty()) return;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = all.find('\xFF', start);
        header.folder.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void applyExtension(Parsed& parsed, std::uint8_t type, std::size_t dataAt, std::size_t dataSize) {
    MemberHeader& h = parsed.header;
    const std::span<const std::uint8_t> data(parsed.bytes.data() + dataAt, dataSize);
    switch (type) {
    case 0x00:
        if (dataSize < 2) throw Error(ErrorCode::BadExtendedHeader, "header CRC extension too short");
        parsed.crcAt = dataAt;
        break;
    case 0x01:
        h.name.assign(data.begin(), data.end());
        break;
    case 0x02:
        splitFolder(data, h);
        break;
    case 0x3F:
        h.comment.assign(data.begin(), data.end());
        break;
    case 0x40:
        if (dataSize >= 1) h.attributes = data[0];
        break;
    case 0x41:
        if (dataSize >= 24) {
            h.fileTimes = std::array<std::uint64_t, 3>{le64(data, 0), le64(data, 8), le64(data, 16)};
            if (h.level < 2 && (*h.fileTimes)[1] != 0) h.unixTime = fileTimeToUnix((*h.fileTimes)[1]);
        }
        break;
    case 0x42:
        if (dataSize >= 16) {
            h.packedSize = le64(data, 0);
            h.originalSize = le64(data, 8);
            parsed.sizes64 = true;
        }
        break;
    case 0x46:
        if (dataSize >= 4) h.codePage = static_cast<std::uint32_t>(le32(data, 0));
        break;
    case 0x50:
        if (dataSize >= 2) h.unixMode = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
        break;
    case 0x54:
        if (dataSize >= 4 && h.level < 2) h.unixTime = static_cast<std::int64_t>(le32(data, 0));
        break;
    default:
        break;
    }
}

// Walks the extension chain.  sizeBytes is 2 (levels 1, 2) or 4 (level 3).
// For level 1 the extensions follow the base header in the input; for
// levels 2/3 they lie inside the header whose total length is `limit`.
std::size_t walkExtensions(ByteInput& input, Parsed& parsed, std::uint64_t nextSize, int sizeBytes,
                           std::optional<std::size_t> limit, const ReaderOptions& options) {
    std::size_t cursor = limit ? static_cast<std::size_t>(sizeBytes == 4 ? 32 : 26) : parsed.bytes.size();
    while (nextSize != 0) {
        const std::size_t overhead = 1 + static_cast<std::size_t>(sizeBytes);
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
        const std::size_t sizeAt = cursor + size - static_cast<std::size_t>(sizeBytes);
        nextSize = sizeBytes == 2 ? le16(parsed.bytes, sizeAt) : le32(parsed.bytes, sizeAt);
        cursor += size;
    }
    return cursor;
}

void checkHeaderCrc(Parsed& parsed, std::size_t end) {
    if (!parsed.crcAt) return;
    const std::size_t at = *parsed.crcAt;
    const std::uint16_t stored = le16(parsed.bytes, at);
    parsed.bytes[at] = 0;
    parsed.bytes[at + 1] = 0;
    const std::uint16_t actual = Crc16::of(std::span(parsed.bytes.data(), end));
    parsed.bytes[at] = static_cast<std::uint8_t>(stored & 0xFF);
    parsed.bytes[at + 1] = static_cast<std::uint8_t>(stored >> 8);
    if (stored != actual) {
        throw Error(ErrorCode::BadHeaderCrc, "header CRC mismatch");
    }
}

void checkSum(const std::vector<std::uint8_t>& bytes, std::size_t end) {
    unsigned sum = 0;
    for (std::size_t i = 2; i < end; ++i) sum += bytes[i];
    if ((sum & 0xFF) != bytes[1]) {
        throw Error(ErrorCode::BadHeaderChecksum, "header checksum mismatch");
    }
}

void readCommon(Parsed& parsed) {
    MemberHeader& h = parsed.header;
    const auto& b = parsed.bytes;
    h.methodId.assign(b.begin() + 2, b.begin() + 7);
    const MethodInfo* info = findMethod(h.methodId);
    h.method = info ? info->method : Method::Unsupported;
    h.packedSize = le32(b, 7);
    h.originalSize = le32(b, 11);
    h.level = b[20];
}

// LHARK writes an incompatible algorithm under "-lh7-" at level 1 with OS ' '.
void markLharkMethod(MemberHeader& h) {
    if (h.level == 1 && h.os == ' ' && h.method == Method::Lh7) {
        h.method = Method::Unsupported;
    }
}

void parseLevel0(ByteInput& input, Parsed& parsed, const ReaderOptions& options) {
    auto& b = parsed.bytes;
    MemberHeader& h = parsed.header;
    const std::size_t total = std::size_t{b[0]} + 2;
    if (total < kCommonSize) throw Error(ErrorCode::BadHeader, "level-0 header too short");
    readMore(input, b, total - kCommonSize, options);
    checkSum(b, total);
    h.dosTime = le32(b, 15);
    h.attributes = b[19];
    const std::size_t nameLength = b[21];
    if (22 + nameLength > total) throw Error(ErrorCode::BadHeader, "name runs past the header");
    const std::string path(b.begin() + 22, b.begin() + 22 + static_cast<std::ptrdiff_t>(nameLength));
    std::vector<std::string> parts = splitCp932Path(path);
    h.name = parts.back();
    parts.pop_back();
    h.folder = std::move(parts);
    const std::size_t crcAt = 22 + nameLength;
    h.hasCrc = crcAt + 2 <= total;
    if (h.hasCrc) h.crc = le16(b, crcAt);
    const std::size_t extra = crcAt + 2;
    if (extra + 12 <= total && b[extra] == 'U') {
        h.unixTime = static_cast<std::int64_t>(le32(b, extra + 2));
        h.unixMode = le16(b, extra + 6);
    }
    h.headerSize = static_cast<std::uint32_t>(total);
}

void parseLevel1(ByteInput& input, Parsed& parsed, const ReaderOptions& options) {
    auto& b = parsed.bytes;
    MemberHeader& h = parsed.header;
    const std::size_t baseSize = std::size_t{b[0]} + 2;
    if (baseSize < 27) throw Error(ErrorCode::BadHeader, "level-1 header too short");
    readMore(input, b, baseSize - kCommonSize, options);
    checkSum(b, baseSize);
    h.dosTime = le32(b, 15);
    const std::size_t nameLength = b[21];
    if (27 + nameLength > baseSize) throw Error(ErrorCode::BadHeader, "name runs past the header");
    h.name.assign(b.begin() + 22, b.begin() + 22 + static_cast<std::ptrdiff_t>(nameLength));
    h.crc = le16(b, 22 + nameLength);
    h.os = b[24 + nameLength];
    const std::uint64_t skipSize = h.packedSize;
    const std::size_t end = walkExtensions(input, parsed, le16(b, baseSize - 2), 2, std::nullopt, options);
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
    std::size_t total = le16(b, 0);
    if (total < 26) throw Error(ErrorCode::BadHeader, "level-2 header too short");
    readMore(input, b, total - kCommonSize, options);
    h.unixTime = static_cast<std::int64_t>(le32(b, 15));
    h.crc = le16(b, 21);
    h.os = b[23];
    // OS-9/68K writers store a total two bytes short of the real header.
    if (h.os == 'K') {
        readMore(input, b, 2, options);
        total += 2;
    }
    const std::size_t end = walkExtensions(input, parsed, le16(b, 24), 2, total, options);
    if (total - end > 1) {
        throw Error(ErrorCode::BadHeader, "level-2 header length does not match its extensions");
    }
    checkHeaderCrc(parsed, total);
    h.headerSize = static_cast<std::uint32_t>(total);
}

void parseLevel3(ByteInput& input, Parsed& parsed, const ReaderOptions& options) {
    auto& b = parsed.bytes;
    MemberHeader& h = parsed.header;
    if (le16(b, 0) != 4) throw Error(ErrorCode::BadHeader, "level-3 header with a size-field width other than 4");
    readMore(input, b, 32 - kCommonSize, options);
    const std::uint64_t total = le32(b, 24);
    if (total < 32) throw Error(ErrorCode::BadHeader, "level-3 header too short");
    if (total > options.maxHeaderSize) {
        throw Error(ErrorCode::HeaderTooLarge, "header larger than " + std::to_string(options.maxHeaderSize) + " bytes");
    }
    readMore(input, b, static_cast<std::size_t>(total) - 32, options);
    h.unixTime = static_cast<std::int64_t>(le32(b, 15));
    h.crc = le16(b, 21);
    h.os = b[23];
    walkExtensions(input, parsed, le32(b, 28), 4, static_cast<std::size_t>(total), options);
    checkHeaderCrc(parsed, static_cast<std::size_t>(total));
    h.headerSize = static_cast<std::uint32_t>(total);
}

}  // namespace

std::optional<MemberHeader> readMemberHeader(ByteInput& input, const ReaderOptions& options) {
    const int first = input.peek();
    if (first <= 0) {
        if (first == 0) input.skip(1);
        return std::nullopt;
    }
    Parsed parsed;
    parsed.header.headerOffset = input.position();
    parsed.bytes.resize(kCommonSize);
    if (input.read(parsed.bytes.data(), kCommonSize) != kCommonSize) {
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
    markLharkMethod(h);
    if (h.method == Method::Directory && h.originalSize != 0) {
        throw Error(ErrorCode::BadHeader, "directory entry with a non-zero size");
    }
    return std::move(parsed.header);
}

bool looksLikeHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kCommonSize) return false;
    if (bytes[2] != '-' || bytes[6] != '-' || (bytes[3] != 'l' && bytes[3] != 'p')) return false;
    switch (bytes[20]) {
    case 0:
    case 1: return bytes[0] > 20;
    case 2:
    case 3: return bytes[19] == 0x20;
    default: return false;
    }
}

}  // namespace lha::detail
