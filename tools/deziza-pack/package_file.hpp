// An update package opened for reading: its trailer and its archive region.
#pragma once

#include <cstdint>
#include <filesystem>
#include <array>
#include <fstream>
#include <optional>

#include "lha/stream.hpp"
#include "package/signature.hpp"
#include "package/trailer.hpp"

namespace deziza::tools {

class PackageFile {
 public:
  // Opens the package and checks its trailer; throws PackError.
  explicit PackageFile(const std::filesystem::path& path);

  const package::PackageTrailer& trailer() const { return trailer_; }
  std::uint64_t length() const { return length_; }
  const std::filesystem::path& path() const { return path_; }
  // Whether a certificate table follows the trailer, and its size in bytes.
  bool is_signed() const { return signed_; }
  std::uint64_t certificate_table_size() const { return table_size_; }

  // The archive region as a source, read from its start; reads end at the
  // end of the region.  Each call starts a new source.
  lha::Source& Archive();

 private:
  class RegionSource final : public lha::Source {
   public:
    RegionSource(std::ifstream& in, const std::filesystem::path& path, std::uint64_t offset, std::uint64_t size);
    std::size_t read(std::span<std::uint8_t> buffer) override;

   private:
    std::ifstream& in_;
    const std::filesystem::path& path_;
    std::uint64_t left_;
  };

  std::filesystem::path path_;
  std::ifstream in_;
  std::uint64_t length_ = 0;
  package::PackageTrailer trailer_;
  bool signed_ = false;
  std::uint64_t table_size_ = 0;
  std::optional<RegionSource> archive_;
};

}  // namespace deziza::tools
