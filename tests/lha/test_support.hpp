// Helpers shared by the codec tests: bit strings, hand-made headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lha/lha.hpp"

namespace lha_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Packs a string of '0'/'1' (other characters ignored) MSB first, padding
// the last byte with zeros.
inline Bytes bits(std::string_view pattern) {
    Bytes out;
    int count = 0;
    for (char c : pattern) {
        if (c != '0' && c != '1') continue;
        if (count % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (count % 8));
        ++count;
    }
    return out;
}

inline void putLe(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A level-2 member with arbitrary (possibly hostile) names; extension
// 0x00 first so the header CRC sits at offset 27.
struct RawMember {
    std::string method = "-lh0-";
    std::string name;
    std::string folder;           // raw 0x02 contents (components and 0xFF)
    bool withFolder = false;
    Bytes data;                   // packed data
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;
    std::uint8_t os = 'M';
    std::uint16_t unixMode = 0;   // ext 0x50 when not 0
};

inline Bytes rawLevel2(const RawMember& m) {
    Bytes h;
    putLe(h, 0, 2);
    h.insert(h.end(), m.method.begin(), m.method.end());
    putLe(h, m.data.size(), 4);
    putLe(h, m.originalSize, 4);
    putLe(h, 0x65000000, 4);
    h.push_back(0x20);
    h.push_back(2);
    putLe(h, m.crc, 2);
    h.push_back(m.os);
    putLe(h, 5, 2);
    h.push_back(0x00);
    putLe(h, 0, 2);
    putLe(h, m.name.size() + 3, 2);
    h.push_back(0x01);
    h.insert(h.end(), m.name.begin(), m.name.end());
    if (m.withFolder) {
        putLe(h, m.folder.size() + 3, 2);
        h.push_back(0x02);
        h.insert(h.end(), m.folder.begin(), m.folder.end());
    }
    if (m.unixMode != 0) {
        putLe(h, 5, 2);
        h.push_back(0x50);
        putLe(h, m.unixMode, 2);
    }
    putLe(h, 0, 2);
    h[0] = static_cast<std::uint8_t>(h.size() & 0xFF);
    h[1] = static_cast<std::uint8_t>(h.size() >> 8);
    const std::uint16_t crc = lha::Crc16::of(h);
    h[27] = static_cast<std::uint8_t>(crc & 0xFF);
    h[28] = static_cast<std::uint8_t>(crc >> 8);
    h.insert(h.end(), m.data.begin(), m.data.end());
    return h;
}

// Recomputes the CRC of the level-2 header at `at` (ext 0x00 first).
inline void fixHeaderCrc(Bytes& archive, std::size_t at = 0) {
    const std::size_t size = archive[at] | (archive[at + 1] << 8);
    archive[at + 27] = 0;
    archive[at + 28] = 0;
    const std::uint16_t crc = lha::Crc16::of(std::span(archive.data() + at, size));
    archive[at + 27] = static_cast<std::uint8_t>(crc & 0xFF);
    archive[at + 28] = static_cast<std::uint8_t>(crc >> 8);
}

// Delivers at most one byte per read, to flush out boundary bugs.
class OneByteSource final : public lha::Source {
public:
    explicit OneByteSource(const Bytes& data) : data_(data) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        if (buffer.empty() || position_ == data_.size()) return 0;
        buffer[0] = data_[position_++];
        return 1;
    }

private:
    const Bytes& data_;
    std::size_t position_ = 0;
};

struct Member {
    lha::MemberHeader header;
    Bytes data;
};

// Reads every member of an archive (throws on the first error).
inline std::vector<Member> readAll(const Bytes& archive, lha::ReaderOptions options = {}) {
    lha::MemorySource source(archive);
    lha::ArchiveReader reader(source, options);
    std::vector<Member> members;
    while (const lha::MemberHeader* header = reader.next()) {
        lha::VectorSink sink;
        reader.extract(sink);
        members.push_back({*header, std::move(sink.bytes)});
    }
    return members;
}

// The error code a call throws, or nothing.
template <typename F>
std::optional<lha::ErrorCode> errorOf(F&& f) {
    try {
        f();
    } catch (const lha::Error& error) {
        return error.code();
    }
    return std::nullopt;
}

// The worked example of the format notes: "abcabcabcabc" as -lh5-, level 2,
// OS 'M', name abc.txt, time 0x65000000.
inline Bytes workedExampleArchive() {
    return {0x29, 0x00, 0x2d, 0x6c, 0x68, 0x35, 0x2d, 0x0b, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x65, 0x20, 0x02, 0xdd, 0x44, 0x4d, 0x05, 0x00, 0x00, 0xc1, 0x94, 0x0a, 0x00, 0x01,
            0x61, 0x62, 0x63, 0x2e, 0x74, 0x78, 0x74, 0x00, 0x00, 0x00, 0x04, 0x28, 0x05, 0x30, 0x71, 0x37,
            0x91, 0xd0, 0x21, 0xb0, 0x00};
}

inline Bytes workedExampleStream() { return {0x00, 0x04, 0x28, 0x05, 0x30, 0x71, 0x37, 0x91, 0xD0, 0x21, 0xB0}; }

inline Bytes storedExampleArchive() {
    return {0x27, 0x00, 0x2d, 0x6c, 0x68, 0x30, 0x2d, 0x06, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x65, 0x20, 0x02, 0x34, 0x5a, 0x4d, 0x05, 0x00, 0x00, 0xf6, 0x07, 0x08, 0x00, 0x01,
            0x61, 0x2e, 0x74, 0x78, 0x74, 0x00, 0x00, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x0a, 0x00};
}

// Deterministic pseudo-random bytes.
inline Bytes randomBytes(std::size_t size, std::uint32_t seed) {
    Bytes out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

// Text-like bytes with repetitions.
inline Bytes textBytes(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"competition ", "result ", "athlete ", "heat ", "lane ", "record ",
                                         "\r\n", "time ", "12.34 ", "Voriv32 ", "final ", "score "};
    Bytes out;
    std::uint32_t x = seed + 7;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        const char* word = kWords[(x >> 16) % 12];
        out.insert(out.end(), word, word + std::char_traits<char>::length(word));
    }
    out.resize(size);
    return out;
}

}  // namespace lha_test
