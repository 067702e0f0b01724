#include "package/signature.hpp"

#include <array>
#include <cstring>

namespace deziza::package {
namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kSecurityDirectory = 4;
constexpr std::size_t kMaxAlignment = 7;
constexpr char kSignature[7] = {'p', 'a', 'c', 'k', 'e', 'd', '\0'};

std::uint32_t Le32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

std::uint16_t Le16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

bool ReadExactly(const ReadAt& read, std::uint64_t file_length, std::uint64_t offset, std::uint8_t* buffer,
                 std::size_t size) {
  if (offset > file_length || size > file_length - offset) return false;
  return read(offset, buffer, size) == size;
}

// The trailer at [at, at + 19) when it decodes.
std::optional<PackageTrailer> TrailerAt(const ReadAt& read, std::uint64_t file_length, std::uint64_t at) {
  std::array<std::uint8_t, kTrailerSize> bytes{};
  if (!ReadExactly(read, file_length, at, bytes.data(), bytes.size())) return std::nullopt;
  return DecodeTrailer(bytes);
}

LocatedPackage Damaged(DamageCause cause) {
  LocatedPackage result;
  result.status = LocateStatus::kDamaged;
  result.cause = cause;
  return result;
}

// Checks the regions of a found trailer against the bytes in front of it.
LocatedPackage Checked(LocatedPackage found) {
  switch (CheckTrailerFits(found.trailer, found.trailer_offset + kTrailerSize)) {
    case TrailerFit::kInside:
      found.status = LocateStatus::kFound;
      return found;
    case TrailerFit::kNegative:
      return Damaged(DamageCause::kNegativeField);
    case TrailerFit::kPastEnd:
      break;
  }
  return Damaged(DamageCause::kRegionPastTrailer);
}

// Whether the entry names a certificate table that ends the file: it ends
// exactly there and starts with a certificate header (its length, revision
// 1.0 or 2.0); anything else there means the entry points into other bytes.
DamageCause CheckTableAtEnd(const ReadAt& read, std::uint64_t file_length, const SecurityEntry& entry) {
  const std::uint64_t table_end = std::uint64_t{entry.offset} + entry.size;
  if (table_end > file_length) return DamageCause::kTableOutsideFile;
  if (table_end != file_length) return DamageCause::kTableNotAtEnd;
  std::array<std::uint8_t, 8> header{};
  if (!ReadExactly(read, file_length, entry.offset, header.data(), header.size())) return DamageCause::kNoTable;
  const std::uint32_t first_length = Le32(header.data());
  const std::uint16_t revision = Le16(header.data() + 4);
  if (first_length < header.size() || first_length > entry.size || (revision != 0x0100 && revision != 0x0200))
    return DamageCause::kNoTable;
  return DamageCause::kNone;
}

}  // namespace

std::optional<SecurityEntry> ReadSecurityEntry(const ReadAt& read, std::uint64_t file_length) {
  std::array<std::uint8_t, 64> dos{};
  if (!ReadExactly(read, file_length, 0, dos.data(), dos.size())) return std::nullopt;
  if (dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const std::uint64_t pe = Le32(dos.data() + 0x3C);
  // Signature (4), file header (20), then the optional header.
  std::array<std::uint8_t, 24> headers{};
  if (!ReadExactly(read, file_length, pe, headers.data(), headers.size())) return std::nullopt;
  if (std::memcmp(headers.data(), "PE\0\0", 4) != 0) return std::nullopt;
  const std::uint16_t optional_size = Le16(headers.data() + 20);
  const std::uint64_t optional = pe + headers.size();
  std::array<std::uint8_t, 2> magic_bytes{};
  if (!ReadExactly(read, file_length, optional, magic_bytes.data(), magic_bytes.size())) return std::nullopt;
  const std::uint16_t magic = Le16(magic_bytes.data());
  std::uint64_t count_at = 0;
  if (magic == kPe32Magic)
    count_at = 92;
  else if (magic == kPe32PlusMagic)
    count_at = 108;
  else
    return std::nullopt;
  const std::uint64_t entry_at = count_at + 4 + kSecurityDirectory * 8;
  if (optional_size < entry_at + 8) return std::nullopt;
  std::array<std::uint8_t, 4> count_bytes{};
  if (!ReadExactly(read, file_length, optional + count_at, count_bytes.data(), count_bytes.size()))
    return std::nullopt;
  if (Le32(count_bytes.data()) <= kSecurityDirectory) return std::nullopt;
  std::array<std::uint8_t, 8> entry_bytes{};
  if (!ReadExactly(read, file_length, optional + entry_at, entry_bytes.data(), entry_bytes.size()))
    return std::nullopt;
  const SecurityEntry entry{Le32(entry_bytes.data()), Le32(entry_bytes.data() + 4), optional + entry_at};
  if (entry.offset == 0 && entry.size == 0) return std::nullopt;
  return entry;
}

LocatedPackage LocatePackage(const ReadAt& read, std::uint64_t file_length) {
  const auto at_end = file_length >= kTrailerSize ? TrailerAt(read, file_length, file_length - kTrailerSize)
                                                  : std::nullopt;
  const auto entry = ReadSecurityEntry(read, file_length);
  if (!entry) {
    if (!at_end) return {};
    LocatedPackage found;
    found.trailer = *at_end;
    found.trailer_offset = file_length - kTrailerSize;
    return Checked(found);
  }

  // An installer that was signed before it was packed keeps its security
  // entry, which names a table inside the installer's image; the package
  // itself is unsigned and its trailer ends the file.
  const std::uint64_t table_end = std::uint64_t{entry->offset} + entry->size;
  if (at_end && table_end < file_length) {
    LocatedPackage found;
    found.trailer = *at_end;
    found.trailer_offset = file_length - kTrailerSize;
    found = Checked(found);
    if (found.status == LocateStatus::kFound && found.trailer.archive_offset >= 0 &&
        table_end <= static_cast<std::uint64_t>(found.trailer.archive_offset))
      return found;
  }

  // Otherwise a security entry that does not describe a table ending exactly
  // at the end of the file cannot be trusted to say where the package ends.
  if (const auto table = CheckTableAtEnd(read, file_length, *entry); table != DamageCause::kNone)
    return Damaged(table);
  const std::uint64_t table = entry->offset;

  // The trailer ends right before the table or behind up to 7 zero bytes.
  std::array<std::uint8_t, kTrailerSize + kMaxAlignment> tail{};
  const std::size_t have = table < tail.size() ? static_cast<std::size_t>(table) : tail.size();
  if (!ReadExactly(read, file_length, table - have, tail.data() + tail.size() - have, have)) return {};
  for (std::size_t padding = 0; padding <= kMaxAlignment && padding + kTrailerSize <= have; ++padding) {
    const std::size_t end = tail.size() - padding;
    bool zeros = true;
    for (std::size_t i = end; i < tail.size(); ++i) zeros = zeros && tail[i] == 0;
    if (!zeros) break;
    if (std::memcmp(tail.data() + end - sizeof kSignature, kSignature, sizeof kSignature) != 0) continue;
    std::array<std::uint8_t, kTrailerSize> bytes{};
    std::memcpy(bytes.data(), tail.data() + end - kTrailerSize, kTrailerSize);
    LocatedPackage found;
    found.trailer = *DecodeTrailer(bytes);
    found.trailer_offset = table - padding - kTrailerSize;
    found.is_signed = true;
    found.table_offset = table;
    found.table_size = entry->size;
    return Checked(found);
  }
  // No trailer in front of the table; a trailer at the very end means the
  // entry claims bytes of the package itself.
  if (at_end) return Damaged(DamageCause::kTableOverlapsPayload);
  return {};
}

ProgramSignature ReadProgramSignature(const ReadAt& read, std::uint64_t file_length) {
  ProgramSignature result;
  const auto entry = ReadSecurityEntry(read, file_length);
  if (!entry) return result;
  if (const auto cause = CheckTableAtEnd(read, file_length, *entry); cause != DamageCause::kNone) {
    result.status = LocateStatus::kDamaged;
    result.cause = cause;
    return result;
  }
  result.is_signed = true;
  result.table_offset = entry->offset;
  result.entry_position = entry->position;
  return result;
}

const char* DescribeDamage(DamageCause cause) {
  switch (cause) {
    case DamageCause::kNone:
      return "sound";
    case DamageCause::kNegativeField:
      return "the trailer holds a negative offset or size";
    case DamageCause::kRegionPastTrailer:
      return "the archive or library image reaches past the end of the file";
    case DamageCause::kTableOutsideFile:
      return "the security entry points at a certificate table outside the file";
    case DamageCause::kTableNotAtEnd:
      return "the certificate table named by the security entry does not end at the end of the file";
    case DamageCause::kNoTable:
      return "the security entry does not point at a certificate table";
    case DamageCause::kTableOverlapsPayload:
      return "the certificate table named by the security entry overlaps the archive, library image or trailer";
  }
  return "damaged";
}

}  // namespace deziza::package
