/*
 * Checks input paths before use and reads from files, with failures reported as ToolError messages
 * that name the path. The two checks look at the kind of entry and explain what is wrong with it,
 * while InputFile opens the file and reads it in sequence, telling an optional counter how many
 * bytes arrived.
 */
#include "tools/input_file.hpp"

#include <cerrno>

#include "tools/error.hpp"
#include "tools/host_text.hpp"

namespace deziza::tools {

std::size_t ReadStreamAt(std::istream& in, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  // An earlier read that hit the end leaves the stream in a failed state, in which seeking and
  // reading would do nothing. A short count, down to 0, is the only sign of trouble.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in.gcount());
}

void CheckInputFile(const std::filesystem::path& path, const std::string& what) {
  namespace fs = std::filesystem;
  const std::string name = DisplayName(path);
  // Picks the article by the first letter, so what must not be empty: "archive" becomes "an
  // archive".
  const std::string a_what = (std::string("aeiou").find(what.front()) != std::string::npos ? "an " : "a ") + what;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) ThrowSystemError("cannot examine", path, ec);
  switch (status.type()) {
    case fs::file_type::regular:
      return;
    case fs::file_type::not_found:
      // status follows links, so a link whose target is gone also counts as not found; looking at
      // the link itself tells the two apart.
      if (fs::is_symlink(fs::symlink_status(path, ec))) throw ToolError(name + ": is a dangling link, not " + a_what);
      throw ToolError(name + ": no such " + what);
    case fs::file_type::directory:
      throw ToolError(name + ": is a folder, not " + a_what);
    case fs::file_type::block:
    case fs::file_type::character:
      throw ToolError(name + ": is a device, not " + a_what);
    case fs::file_type::fifo:
      throw ToolError(name + ": is a FIFO, not " + a_what);
    default:
      throw ToolError(name + ": is a special file, not " + a_what);
  }
}

void CheckInputFolder(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Tested before ec, which is set for a missing path too and would give the vaguer message.
  if (status.type() == fs::file_type::not_found) throw ToolError(DisplayName(path) + ": no such file or folder");
  if (ec) ThrowSystemError("cannot examine", path, ec);
  if (status.type() != fs::file_type::directory) throw ToolError(DisplayName(path) + ": not a folder");
}

InputFile::InputFile(std::filesystem::path path) : path_(std::move(path)) {
  // Stream calls need not set errno, so it is cleared to keep an older error out of the message.
  errno = 0;
  file_.open(path_, std::ios::binary);
  if (!file_) ThrowLastError("cannot open", path_);
}

std::size_t InputFile::read(std::span<std::uint8_t> buffer) {
  errno = 0;
  file_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
  // Reaching the end sets only the fail and end flags, not bad, so it is no error: the last read
  // is short and the next returns 0.
  if (file_.bad()) ThrowLastError("cannot read", path_);
  const auto got = static_cast<std::size_t>(file_.gcount());
  if (counter_ && got != 0) counter_(got);
  return got;
}

}  // namespace deziza::tools
