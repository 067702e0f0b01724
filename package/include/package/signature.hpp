// Where a package's own bytes end when the package is signed.
//
// Signing (Authenticode) appends the PE certificate table to the file and
// points the security entry of the PE optional header at it; tools align the
// table to 8 bytes with up to 7 zero bytes in front of it.  A signed package
// is therefore: installer, archive, library image, trailer, 0..7 zero bytes,
// certificate table up to the end of the file.  Checking the signature
// itself is left to the system and the signing tool.
// Platform-free: used by the installer and by deziza-pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "package/trailer.hpp"

namespace deziza::package {

// Reads up to `size` bytes at `offset` into `buffer`; returns how many it read.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* buffer, std::size_t size)>;

// The security entry of a PE file's optional header (a file offset and a
// size); nothing when the file is no PE image or has no such entry.
struct SecurityEntry {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint64_t position = 0;  // where the entry's 8 bytes lie in the file
};
std::optional<SecurityEntry> ReadSecurityEntry(const ReadAt& read, std::uint64_t file_length);

enum class LocateStatus {
  kFound,
  kNotPacked,  // no "packed" trailer where one belongs
  kDamaged,    // trailer or security entry point where they cannot
};

enum class DamageCause {
  kNone,
  kNegativeField,       // the trailer holds a negative offset or size
  kRegionPastTrailer,   // archive or library reaches into the trailer / past the end
  kTableOutsideFile,    // the certificate table reaches past the end of the file
  kTableNotAtEnd,       // the certificate table does not end at the end of the file
  kNoTable,             // no certificate header where the security entry points
  kTableOverlapsPayload,  // the certificate table starts inside the package's own bytes
};

struct LocatedPackage {
  LocateStatus status = LocateStatus::kNotPacked;
  DamageCause cause = DamageCause::kNone;
  PackageTrailer trailer;
  std::uint64_t trailer_offset = 0;  // where the 19 trailer bytes start
  bool is_signed = false;
  std::uint64_t table_offset = 0;    // certificate table, when signed
  std::uint64_t table_size = 0;
};

// Finds and checks the trailer of a package file, signed or not.  An
// unsigned file's trailer is its last 19 bytes, as always.  A security entry
// whose table lies wholly inside the installer's image (an installer signed
// before it was packed; packing broke that signature) leaves the package
// unsigned: its trailer ends the file.
LocatedPackage LocatePackage(const ReadAt& read, std::uint64_t file_length);

// The certificate table of a signed program that is no package (an
// installer signed before packing): where its table starts, which is where
// the program's own bytes end, and where its security entry lies; nothing
// when the program is unsigned.  A table that does not end the file is
// kDamaged with its cause.
struct ProgramSignature {
  LocateStatus status = LocateStatus::kNotPacked;  // kNotPacked: a program, signed or not
  DamageCause cause = DamageCause::kNone;
  bool is_signed = false;
  std::uint64_t table_offset = 0;
  std::uint64_t entry_position = 0;
};
ProgramSignature ReadProgramSignature(const ReadAt& read, std::uint64_t file_length);

// One line of English for deziza-pack's error messages.
const char* DescribeDamage(DamageCause cause);

}  // namespace deziza::package
