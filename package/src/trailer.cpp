/*
 * Converts a PackageTrailer to and from its fixed-size byte form and tests its numbers against a
 * file's length. Decoding checks only the signature, so run CheckTrailerFits before using the
 * decoded numbers as file positions.
 */
#include "package/trailer.hpp"

#include <cstring>

#include "lha/endian.hpp"

namespace deziza::package {
namespace {

constexpr char kSignature[7] = {'p', 'a', 'c', 'k', 'e', 'd', '\0'};

// The trailer's numbers are signed 32-bit, stored little-endian.
void PutLe32(std::uint8_t* out, std::int32_t value) { lha::storeLe32(out, static_cast<std::uint32_t>(value)); }
std::int32_t GetLe32(const std::uint8_t* in) { return static_cast<std::int32_t>(lha::loadLe32(in)); }

}  // namespace

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const PackageTrailer& trailer) {
  std::array<std::uint8_t, kTrailerSize> out{};
  PutLe32(out.data(), trailer.archive_offset);
  PutLe32(out.data() + 4, trailer.archive_size);
  PutLe32(out.data() + 8, trailer.library_size);
  // Fills bytes 12 to 18, right after the three 4-byte numbers; DecodeTrailer reads the same
  // offsets, so change both together.
  std::memcpy(out.data() + 12, kSignature, sizeof kSignature);
  return out;
}

std::optional<PackageTrailer> DecodeTrailer(std::span<const std::uint8_t, kTrailerSize> bytes) {
  // The closing NUL is compared too: "packed" followed by any other byte is rejected.
  if (std::memcmp(bytes.data() + 12, kSignature, sizeof kSignature) != 0) return std::nullopt;
  PackageTrailer trailer;
  trailer.archive_offset = GetLe32(bytes.data());
  trailer.archive_size = GetLe32(bytes.data() + 4);
  trailer.library_size = GetLe32(bytes.data() + 8);
  return trailer;
}

TrailerFit CheckTrailerFits(const PackageTrailer& trailer, std::uint64_t file_length) {
  // Must come before the unsigned casts below, which would turn -1 into 2^64 - 1.
  if (trailer.archive_offset < 0 || trailer.archive_size < 0 || trailer.library_size < 0)
    return TrailerFit::kNegative;
  if (file_length < kTrailerSize) return TrailerFit::kPastEnd;
  // All three are below 2^31, so the sum cannot overflow 64 bits.
  const std::uint64_t end = static_cast<std::uint64_t>(trailer.archive_offset) +
                            static_cast<std::uint64_t>(trailer.archive_size) +
                            static_cast<std::uint64_t>(trailer.library_size);
  // The length check above keeps this subtraction from wrapping. With 100 bytes ahead of the
  // trailer, an end of 100 fits and 101 does not.
  if (end > file_length - kTrailerSize) return TrailerFit::kPastEnd;
  return TrailerFit::kInside;
}

}  // namespace deziza::package
