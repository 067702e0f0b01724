// Fuzz target: the archive reader (every level) and the member decoders
// (every method) on arbitrary bytes.  Any deziza::lha::Error is a correct answer;
// a crash, a sanitizer report, a hang or another exception is not.
//
// The first byte selects the mode: even walks the rest as an archive
// (searching a prefix when bit 1 is set), odd feeds it straight to the
// decoder of method (byte >> 1) % 7 with an original size from the next
// two bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lha/lha.hpp"

namespace {

void walkArchive(std::span<const std::uint8_t> bytes, bool searchPrefix) {
    deziza::lha::MemorySource source(bytes);
    deziza::lha::ReaderOptions options;
    options.maxHeaderSize = 64 * 1024;
    if (searchPrefix) options.prefixSearchLimit = 4096;
    deziza::lha::ArchiveReader reader(source, options);
    try {
        while (const deziza::lha::MemberHeader* header = reader.next()) {
            deziza::lha::checkMemberPath(*header);
            try {
                reader.test();
            } catch (const deziza::lha::Error&) {
            }
        }
    } catch (const deziza::lha::Error&) {
    }
}

void decodeRaw(std::span<const std::uint8_t> bytes, std::uint8_t selector) {
    static constexpr deziza::lha::Method kMethods[] = {
        deziza::lha::Method::Stored, deziza::lha::Method::Directory, deziza::lha::Method::Lh4, deziza::lha::Method::Lh5,
        deziza::lha::Method::Lh6,    deziza::lha::Method::Lh7,       deziza::lha::Method::Lh5};
    if (bytes.size() < 2) return;
    const deziza::lha::Method method = kMethods[(selector >> 1) % 7];
    const std::uint64_t originalSize = static_cast<std::uint64_t>(bytes[0] | (bytes[1] << 8)) * ((selector & 0x80) ? 64u : 1u);
    const auto packed = bytes.subspan(2);
    deziza::lha::MemorySource source(packed);
    try {
        auto decoder = deziza::lha::makeDecoder(method, source, packed.size(), originalSize);
        std::vector<std::uint8_t> buffer(selector & 0x40 ? 1 : 4096);
        std::uint64_t total = 0;
        while (const std::size_t got = decoder->read(buffer)) {
            total += got;
            if (total > originalSize) __builtin_trap();
        }
        if (total != originalSize) __builtin_trap();
    } catch (const deziza::lha::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    if (data[0] & 1) {
        decodeRaw(bytes, data[0]);
    } else {
        walkArchive(bytes, (data[0] & 2) != 0);
    }
    return 0;
}
