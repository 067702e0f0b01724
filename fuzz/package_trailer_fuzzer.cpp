// Fuzz target: the package trailer and the PE security entry, as the
// installer and deziza-pack read them from every package, signed or not:
// LocatePackage, ReadSecurityEntry and ReadProgramSignature on file images.
// A crash, a sanitizer report, a read outside the file or an answer that
// the image does not bear out is a finding.
//
// Byte 0, bit 0 clear: the rest is the whole image.  Bit 0 set: the image is
// built from the rest: a PE header (PE32+ when bit 1 is set), a body of the
// length the next two bytes give, a trailer from the next 12 bytes (bit 2),
// 0..7 bytes of alignment (zeros unless bit 5 is set), and the rest as the
// certificate table (with a sound certificate header when bit 4 is set).
// Bit 3 points the security entry at that table; otherwise the entry is the
// table's own offset and size moved by the next two bytes (bit 6), or the
// next 8 bytes as they stand.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "package/signature.hpp"
#include "package/trailer.hpp"

namespace {

using deziza::package::DamageCause;
using deziza::package::kTrailerSize;
using deziza::package::LocateStatus;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void putLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    putLe16(out, at, static_cast<std::uint16_t>(value));
    putLe16(out, at + 2, static_cast<std::uint16_t>(value >> 16));
}

class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t byte() {
        if (bytes_.empty()) return 0;
        const std::uint8_t b = bytes_[0];
        bytes_ = bytes_.subspan(1);
        return b;
    }
    std::span<const std::uint8_t> take(std::size_t count) {
        count = std::min(count, bytes_.size());
        const auto out = bytes_.first(count);
        bytes_ = bytes_.subspan(count);
        return out;
    }
    std::span<const std::uint8_t> rest() { return take(bytes_.size()); }

private:
    std::span<const std::uint8_t> bytes_;
};

// What a built image holds where, for the checks that follow.
struct Built {
    bool honestSignature = false;  // a sound table, the entry on it, a trailer, zero alignment
    std::uint64_t trailerOffset = 0;
    deziza::package::PackageTrailer trailer;
};

Built buildImage(std::uint8_t flags, Input& in, std::vector<std::uint8_t>& image) {
    const bool pe32Plus = flags & 2;
    const std::size_t optionalSize = pe32Plus ? 240 : 224;
    const std::size_t optional = 64 + 24;
    image.assign(optional + optionalSize, 0);
    image[0] = 'M';
    image[1] = 'Z';
    putLe32(image, 0x3C, 64);
    std::memcpy(image.data() + 64, "PE\0\0", 4);
    putLe16(image, 64 + 20, static_cast<std::uint16_t>(optionalSize));
    putLe16(image, optional, pe32Plus ? 0x20B : 0x10B);
    const std::size_t countAt = optional + (pe32Plus ? 108 : 92);
    putLe32(image, countAt, 16);
    const std::size_t entryAt = countAt + 4 + 4 * 8;

    Built built;
    const std::size_t bodySize = in.byte() | in.byte() << 8;
    const auto body = in.take(bodySize);
    image.insert(image.end(), body.begin(), body.end());
    const bool hasTrailer = flags & 4;
    if (hasTrailer) {
        const auto fields = in.take(12);
        std::array<std::uint8_t, kTrailerSize> bytes = deziza::package::EncodeTrailer({});
        std::copy(fields.begin(), fields.end(), bytes.begin());
        built.trailerOffset = image.size();
        built.trailer = *deziza::package::DecodeTrailer(bytes);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    const std::size_t alignment = in.byte() % 8;
    const bool zeroAlignment = !(flags & 0x20);
    for (std::size_t i = 0; i < alignment; ++i) image.push_back(zeroAlignment ? 0 : in.byte());
    const std::uint8_t d1 = in.byte(), d2 = in.byte();
    const auto entryBytes = in.take(8);
    const std::size_t table = image.size();
    const auto tableBytes = in.rest();
    image.insert(image.end(), tableBytes.begin(), tableBytes.end());
    const std::size_t tableSize = image.size() - table;
    const bool soundHeader = (flags & 0x10) && tableSize >= 8;
    if (soundHeader) {
        putLe32(image, table, static_cast<std::uint32_t>(tableSize));
        putLe16(image, table + 4, 0x0200);
        putLe16(image, table + 6, 0x0002);
    }
    std::uint32_t entryOffset = static_cast<std::uint32_t>(table), entrySize = static_cast<std::uint32_t>(tableSize);
    if (!(flags & 8)) {
        if (flags & 0x40) {
            entryOffset += static_cast<std::int8_t>(d1);
            entrySize += static_cast<std::int8_t>(d2);
        } else if (entryBytes.size() == 8) {
            entryOffset = entryBytes[0] | entryBytes[1] << 8 | entryBytes[2] << 16 | std::uint32_t{entryBytes[3]} << 24;
            entrySize = entryBytes[4] | entryBytes[5] << 8 | entryBytes[6] << 16 | std::uint32_t{entryBytes[7]} << 24;
        }
    }
    putLe32(image, entryAt, entryOffset);
    putLe32(image, entryAt + 4, entrySize);
    built.honestSignature = (flags & 8) && soundHeader && hasTrailer && zeroAlignment;
    return built;
}

std::optional<deziza::package::PackageTrailer> trailerAt(const std::vector<std::uint8_t>& image, std::uint64_t at) {
    check(at + kTrailerSize <= image.size());
    return deziza::package::DecodeTrailer(std::span<const std::uint8_t, kTrailerSize>(image.data() + at, kTrailerSize));
}

bool sameTrailer(const deziza::package::PackageTrailer& a, const deziza::package::PackageTrailer& b) {
    return a.archive_offset == b.archive_offset && a.archive_size == b.archive_size && a.library_size == b.library_size;
}

// The answer for `trailer` at `at`: found when its regions fit in front of
// it, else damaged for the reason they do not.
void checkFits(const deziza::package::LocatedPackage& found, const deziza::package::PackageTrailer& trailer,
               std::uint64_t at) {
    if (found.status == LocateStatus::kFound) check(found.trailer_offset == at && sameTrailer(found.trailer, trailer));
    switch (deziza::package::CheckTrailerFits(trailer, at + kTrailerSize)) {
    case deziza::package::TrailerFit::kInside:
        check(found.status == LocateStatus::kFound);
        break;
    case deziza::package::TrailerFit::kNegative:
        check(found.status == LocateStatus::kDamaged && found.cause == DamageCause::kNegativeField);
        break;
    case deziza::package::TrailerFit::kPastEnd:
        check(found.status == LocateStatus::kDamaged && found.cause == DamageCause::kRegionPastTrailer);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Input in(std::span<const std::uint8_t>(data + 1, size - 1));
    std::vector<std::uint8_t> image;
    Built built;
    if (data[0] & 1) {
        built = buildImage(data[0], in, image);
    } else {
        const auto rest = in.rest();
        image.assign(rest.begin(), rest.end());
    }
    const std::uint64_t length = image.size();
    const deziza::package::ReadAt read = [&image](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
        check(offset <= image.size() && count <= image.size() - offset);
        std::memcpy(buffer, image.data() + offset, count);
        return count;
    };

    const auto entry = deziza::package::ReadSecurityEntry(read, length);
    if (entry) check(entry->position + 8 <= length && (entry->offset != 0 || entry->size != 0));
    const auto found = deziza::package::LocatePackage(read, length);
    check((found.status == LocateStatus::kDamaged) == (found.cause != DamageCause::kNone));
    if (found.status == LocateStatus::kFound) {
        const auto trailer = trailerAt(image, found.trailer_offset);
        check(trailer && sameTrailer(*trailer, found.trailer));
        if (found.is_signed) {
            // Trailer, up to 7 zero bytes, the table the entry names up to the end.
            check(entry && entry->offset == found.table_offset && entry->size == found.table_size);
            check(found.table_offset + found.table_size == length);
            const std::uint64_t gap = found.table_offset - found.trailer_offset - kTrailerSize;
            check(found.table_offset >= found.trailer_offset + kTrailerSize && gap <= 7);
            for (std::uint64_t i = 0; i < gap; ++i) check(image[found.trailer_offset + kTrailerSize + i] == 0);
        } else {
            check(found.trailer_offset + kTrailerSize == length);
        }
        checkFits(found, found.trailer, found.trailer_offset);
    }
    if (!entry) {
        // An unsigned file: its last 19 bytes, as always.
        const auto atEnd = length >= kTrailerSize ? trailerAt(image, length - kTrailerSize) : std::nullopt;
        check(!found.is_signed);
        if (!atEnd) {
            check(found.status == LocateStatus::kNotPacked);
        } else {
            checkFits(found, *atEnd, length - kTrailerSize);
        }
    }
    if (built.honestSignature) {
        // Packed, then signed: the trailer in front of the table.
        check(entry.has_value());
        check(found.status == LocateStatus::kDamaged || found.is_signed);
        checkFits(found, built.trailer, built.trailerOffset);
    }

    const auto program = deziza::package::ReadProgramSignature(read, length);
    check(program.status != LocateStatus::kFound);
    check((program.status == LocateStatus::kDamaged) == (program.cause != DamageCause::kNone));
    check(program.is_signed == (entry && program.status == LocateStatus::kNotPacked));
    if (program.is_signed) {
        check(program.table_offset == entry->offset && program.entry_position == entry->position);
        check(std::uint64_t{entry->offset} + entry->size == length);
    }
    return 0;
}
