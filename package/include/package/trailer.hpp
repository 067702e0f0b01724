// The package trailer: the 19 bytes that end every update package and say
// where the archive and the archiver library image lie.
//
//   offset  width  field
//        0      4  archive offset   (signed 32-bit little-endian, from the start of the file)
//        4      4  archive size     (signed 32-bit little-endian)
//        8      4  library size     (signed 32-bit little-endian, 0 = no library image)
//       12      7  "packed" and one zero byte
//
// The library image, when present, follows the archive without a gap.
// Platform-free: used by the installer and by deziza-pack.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace deziza::package {

inline constexpr std::size_t kTrailerSize = 19;
inline constexpr std::int64_t kMaxRegionSize = 0x7FFFFFFF;

struct PackageTrailer {
  std::int32_t archive_offset = 0;
  std::int32_t archive_size = 0;
  std::int32_t library_size = 0;
};

// The trailer as written to the end of a package.
std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const PackageTrailer& trailer);

// Reads a trailer from the last 19 bytes of a file; nothing when the
// signature is not "packed" followed by a zero byte.
std::optional<PackageTrailer> DecodeTrailer(std::span<const std::uint8_t, kTrailerSize> bytes);

enum class TrailerFit {
  kInside,          // archive and library image lie before the trailer
  kNegative,        // a field is negative
  kPastEnd,         // a region reaches into the trailer or past the end of the file
};

// Whether the regions a trailer names lie inside a file of the given length.
TrailerFit CheckTrailerFits(const PackageTrailer& trailer, std::uint64_t file_length);

}  // namespace deziza::package
