#include "tools/input_file.hpp"

#include <cerrno>

#include "tools/error.hpp"

namespace deziza::tools {

InputFile::InputFile(std::filesystem::path path) : path_(std::move(path)) {
  errno = 0;
  file_.open(path_, std::ios::binary);
  if (!file_) ThrowLastError("cannot open", path_);
}

std::size_t InputFile::read(std::span<std::uint8_t> buffer) {
  errno = 0;
  file_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  if (file_.bad()) ThrowLastError("cannot read", path_);
  const auto got = static_cast<std::size_t>(file_.gcount());
  if (counter_ && got != 0) counter_(got);
  return got;
}

}  // namespace deziza::tools
