// Helpers shared by the codec tests: bit strings, sample data, reading
// whole archives (hand-made headers come from test_support/raw_lha.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lha/lha.hpp"
#include "test_support/raw_lha.hpp"

namespace deziza::lha::test {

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

// A Source that owns its bytes.
class VectorSource final : public deziza::lha::Source {
public:
    explicit VectorSource(Bytes data) : data_(std::move(data)), source_(data_) {}
    std::size_t read(std::span<std::uint8_t> buffer) override { return source_.read(buffer); }

private:
    Bytes data_;
    deziza::lha::MemorySource source_;
};

// Delivers at most one byte per read, to flush out boundary bugs.
class OneByteSource final : public deziza::lha::Source {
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
    deziza::lha::MemberHeader header;
    Bytes data;
};

// Reads every member of an archive (throws on the first error).
inline std::vector<Member> readAll(const Bytes& archive, deziza::lha::ReaderOptions options = {}) {
    deziza::lha::MemorySource source(archive);
    deziza::lha::ArchiveReader reader(source, options);
    std::vector<Member> members;
    while (const deziza::lha::MemberHeader* header = reader.next()) {
        deziza::lha::VectorSink sink;
        reader.extract(sink);
        members.push_back({*header, std::move(sink.bytes)});
    }
    return members;
}

// The error code a call throws, or nothing.
template <typename F>
std::optional<deziza::lha::ErrorCode> errorOf(F&& f) {
    try {
        f();
    } catch (const deziza::lha::Error& error) {
        return error.code();
    }
    return std::nullopt;
}

// The worked example of the format notes: "abcabcabcabc" as -lh5-, level 2,
// OS 'M', name abc.txt, time 0x65000000.
inline Bytes workedExampleArchive() {
    return {0x29, 0x00, 0x2d, 0x6c, 0x68, 0x35, 0x2d, 0x0b, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x65, 0x20, 0x02, 0xdd, 0x44, 0x4d, 0x05, 0x00, 0x00, 0xc1, 0x94, 0x0a, 0x00, 0x01, 0x61, 0x62, 0x63, 0x2e,
            0x74, 0x78, 0x74, 0x00, 0x00, 0x00, 0x04, 0x28, 0x05, 0x30, 0x71, 0x37, 0x91, 0xd0, 0x21, 0xb0, 0x00};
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
    static const char* const kWords[] = {"competition ", "result ", "athlete ", "heat ",    "lane ",  "record ",
                                         "\r\n",         "time ",   "12.34 ",   "Voriv32 ", "final ", "score "};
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

}  // namespace deziza::lha::test
