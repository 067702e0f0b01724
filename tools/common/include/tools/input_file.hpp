// A file read as the codec's lha::Source (members packed by the tools).
// Errors are ToolErrors that name the file and the system's reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>

#include "lha/stream.hpp"

namespace deziza::tools {

// Throws ToolError unless `path` names a regular file (a link to one is
// fine): "NAME: no such WHAT", "NAME: is a folder, not a WHAT", ...; an
// unreadable file is left to the open, which gives the system's reason.
void CheckInputFile(const std::filesystem::path& path, const std::string& what);

// Throws ToolError unless `path` names a folder (a link to one is fine):
// "NAME: no such file or folder", "NAME: not a folder".
void CheckInputFolder(const std::filesystem::path& path);

// Reads up to `size` bytes at `offset` of `in` (clearing its state first);
// returns how many it got.  For package::LocatePackage.
std::size_t ReadStreamAt(std::istream& in, std::uint64_t offset, std::uint8_t* buffer, std::size_t size);

class InputFile final : public lha::Source {
 public:
  explicit InputFile(std::filesystem::path path);
  std::size_t read(std::span<std::uint8_t> buffer) override;

  // Called with the number of bytes of each read (progress display); may be
  // called from a worker thread.
  void OnRead(std::function<void(std::uint64_t)> counter) { counter_ = std::move(counter); }

 private:
  std::filesystem::path path_;
  std::ifstream file_;
  std::function<void(std::uint64_t)> counter_;
};

}  // namespace deziza::tools
