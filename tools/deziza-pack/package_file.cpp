/*
 * Finds a package's trailer and gives bounded, forward-only reads of its archive region. The
 * constructor measures the file, locates the trailer by reading at chosen offsets, and keeps the
 * result; Archive then builds a source from the trailer's offset and size. They all share one
 * stream and its position, so reading through anything else in between would derail a source.
 */
#include "package_file.hpp"

#include <cerrno>

#include "pack.hpp"
#include "tools/error.hpp"
#include "tools/host_text.hpp"
#include "tools/input_file.hpp"

namespace deziza::tools {

PackageFile::PackageFile(const std::filesystem::path& path) : path_(path) {
  const std::string name = DisplayName(path);
  CheckInputFile(path, "package file");
  // Cleared first, so that a value left by an earlier call is not taken for the reason the open
  // failed.
  errno = 0;
  in_.open(path, std::ios::binary);
  if (!in_) ThrowLastError("cannot open", path);
  in_.seekg(0, std::ios::end);
  length_ = static_cast<std::uint64_t>(in_.tellg());
  const package::LocatedPackage located =
      package::LocatePackage([this](std::uint64_t offset, std::uint8_t* buffer,
                                    std::size_t size) { return ReadStreamAt(in_, offset, buffer, size); },
                             length_);
  // Reads near the end of the file may have left fail or eof bits set, which would make later
  // reads fail.
  in_.clear();
  switch (located.status) {
    case package::LocateStatus::kFound:
      break;
    case package::LocateStatus::kNotPacked:
      if (length_ < package::kTrailerSize) throw PackError(name + ": not a package (no trailer: file too short)");
      throw PackError(name + ": not a package (the file does not end in a \"packed\" trailer)");
    case package::LocateStatus::kDamaged:
      throw PackError(name + ": damaged package: " + package::DescribeDamage(located.cause));
  }
  trailer_ = located.trailer;
  signed_ = located.is_signed;
  table_size_ = located.table_size;
}

lha::Source& PackageFile::Archive() {
  // Destroys the source from an earlier call, so a reference to that one must no longer be used.
  archive_.emplace(in_, path_, static_cast<std::uint64_t>(trailer_.archive_offset),
                   static_cast<std::uint64_t>(trailer_.archive_size));
  return *archive_;
}

PackageFile::RegionSource::RegionSource(std::ifstream& in, const std::filesystem::path& path, std::uint64_t offset,
                                        std::uint64_t size)
    : in_(in), path_(path), left_(size) {
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
}

std::size_t PackageFile::RegionSource::read(std::span<std::uint8_t> buffer) {
  // With 10 bytes left and a buffer of 4, successive reads give 4, 4, 2 and then 0, the end of the
  // region.
  const std::size_t want = left_ < buffer.size() ? static_cast<std::size_t>(left_) : buffer.size();
  if (want == 0) return 0;
  in_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(want));
  const auto got = static_cast<std::size_t>(in_.gcount());
  if (got != want) throw PackError(DisplayName(path_) + ": read error inside the archive region");
  left_ -= got;
  return got;
}

}  // namespace deziza::tools
