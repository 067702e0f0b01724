// The file a command writes (a package, an archive): checked before anything
// is written, written under NAME.partial beside it, and renamed to NAME only
// when complete.  The partial file is removed when writing fails, when the
// object goes away uncommitted, and on Ctrl-C or a termination signal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "lha/stream.hpp"

namespace deziza::tools {

// Every tool's temporary output is NAME + this suffix.
inline constexpr const char* kPartialSuffix = ".partial";

// What an output path must not be, besides anything that is not a regular
// file or a new name.
struct OutputRules {
  // Folders being read: an output inside one would be packed by the next run.
  std::vector<std::filesystem::path> source_trees;
  // Files being read (installer, library): an output equal to one destroys it.
  std::vector<std::filesystem::path> inputs;
  // What the command writes ("an LHA archive", "a package"), and whether an
  // existing file is one: only such a file (or an empty one) is replaced,
  // unless `force`.  Unset: any regular file is.
  std::string kind;
  std::function<bool(const std::filesystem::path&)> is_kind;
  bool force = false;
};

// Throws ToolError when `out` is "-", names something that exists and is not
// a regular file (folder, device, FIFO, socket, symbolic link), lies inside
// one of the source trees or is one of the inputs (whatever `force`), or is
// a file of another kind than the command writes (without `force`).
void CheckOutputPath(const std::filesystem::path& out, const OutputRules& rules);

// Seekable, so that the archive writer can complete a member's header after
// its data and replace data it wrote.
class OutputFile final : public lha::SeekableSink {
 public:
  // Creates NAME.partial (a stale regular file of that name is replaced;
  // anything else there is refused).  Throws ToolError.
  explicit OutputFile(std::filesystem::path final_path);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::span<const std::uint8_t> data) override;
  std::uint64_t position() const override { return written_; }
  void overwrite(std::uint64_t position, std::span<const std::uint8_t> data) override;
  void rewind(std::uint64_t position) override;
  std::uint64_t written() const noexcept { return written_; }
  const std::filesystem::path& path() const noexcept { return final_; }

  // Writes out what is buffered, closes the file and renames it to NAME.
  void Commit();

 private:
  void Flush();
  void WriteAt(std::uint64_t position, std::span<const std::uint8_t> data);
  void SeekTo(std::uint64_t position);
  void Discard() noexcept;

  std::filesystem::path final_;
  std::filesystem::path partial_;
  std::intptr_t handle_ = -1;  // file descriptor, or HANDLE on Windows
  int slot_ = -1;              // place in the list of files removed on a signal
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
  bool shortened_ = false;  // the file holds bytes past written_ that Commit() cuts off
  bool committed_ = false;
};

}  // namespace deziza::tools
