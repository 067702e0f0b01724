// Fuzz target: the archive reader (every level) and the member decoders
// (every method) on arbitrary bytes.  Any lha::Error is a correct answer;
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
    lha::MemorySource source(bytes);
    lha::ReaderOptions options;
    options.maxHeaderSize = 64 * 1024;
    if (searchPrefix) options.prefixSearchLimit = 4096;
    lha::ArchiveReader reader(source, options);
    try {
        while (const lha::MemberHeader* header = reader.next()) {
            lha::checkMemberPath(*header);
            try {
                reader.test();
            } catch (const lha::Error&) {
            }
        }
    } catch (const lha::Error&) {
    }
}

void decodeRaw(std::span<const std::uint8_t> bytes, std::uint8_t selector) {
    static constexpr lha::Method kMethods[] = {lha::Method::Stored, lha::Method::Directory, lha::Method::Lh4,
                                               lha::Method::Lh5,    lha::Method::Lh6,       lha::Method::Lh7,
                                               lha::Method::Lh5};
    if (bytes.size() < 2) return;
    const lha::Method method = kMethods[(selector >> 1) % 7];
    const std::uint64_t originalSize = static_cast<std::uint64_t>(bytes[0] | (bytes[1] << 8)) * ((selector & 0x80) ? 64u : 1u);
    const auto packed = bytes.subspan(2);
    lha::MemorySource source(packed);
    try {
        auto decoder = lha::makeDecoder(method, source, packed.size(), originalSize);
        std::vector<std::uint8_t> buffer(selector & 0x40 ? 1 : 4096);
        std::uint64_t total = 0;
        while (const std::size_t got = decoder->read(buffer)) {
            total += got;
            if (total > originalSize) __builtin_trap();
        }
        if (total != originalSize) __builtin_trap();
    } catch (const lha::Error&) {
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
