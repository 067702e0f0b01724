// The folder an extraction writes into, and nothing outside it.
//
// The folder itself is the user's choice and is taken as named (a link to it
// is fine).  Below it, every component a member path names is created or
// opened without following links: an existing symbolic link (on Windows any
// reparse point: links, junctions, mount points) where a folder or a file is
// to go is refused by name, so a link planted beforehand cannot send a
// member's data elsewhere.  An existing file is replaced, not written through,
// so a hard link to a file outside keeps its content.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <vector>

#include "lha/stream.hpp"

namespace deziza::tools {

class ConfinedFile;

class ConfinedFolder {
 public:
  // Creates the folder (and its parents) when missing.  Throws ToolError.
  explicit ConfinedFolder(std::filesystem::path root);
  ~ConfinedFolder();
  ConfinedFolder(const ConfinedFolder&) = delete;
  ConfinedFolder& operator=(const ConfinedFolder&) = delete;

  const std::filesystem::path& root() const noexcept { return root_; }

  // Makes the folder root/components... (each one a single name, as the
  // member-path check leaves them).  Throws ToolError naming the component
  // that is a link or not a folder.
  void MakeFolder(const std::vector<std::filesystem::path>& components);

  // Sets the modification time (seconds since 1970) of the folder
  // root/components..., checked as MakeFolder checks it; a file system that
  // keeps no folder times is no error.
  void SetFolderTime(const std::vector<std::filesystem::path>& components, std::time_t time);

  // Creates root/components... as a new regular file, its folders made as
  // MakeFolder does.  Throws ToolError.
  ConfinedFile NewFile(const std::vector<std::filesystem::path>& components);

 private:
  // Opens (making it when missing) the folder that components[0..count)
  // name; returns its handle (a descriptor the caller closes on POSIX; on
  // Windows nothing is held and the result is unused).
  std::intptr_t OpenFolder(const std::vector<std::filesystem::path>& components, std::size_t count);

  std::filesystem::path root_;
  std::intptr_t root_handle_ = -1;  // descriptor of root (POSIX only)
};

// A file being written below a ConfinedFolder.  Removed again unless Close()
// completes.
class ConfinedFile final : public lha::Sink {
 public:
  ConfinedFile(std::filesystem::path shown, std::intptr_t handle, std::intptr_t parent, std::filesystem::path name);
  ConfinedFile(ConfinedFile&& other) noexcept;
  ConfinedFile& operator=(ConfinedFile&&) = delete;
  ~ConfinedFile() override;

  void write(std::span<const std::uint8_t> data) override;
  // Sets the modification time (seconds since 1970) before closing.
  void SetTime(std::time_t time);
  // Closes the file; throws ToolError when the data could not be written.
  void Close();
  const std::filesystem::path& path() const noexcept { return shown_; }

 private:
  void Discard() noexcept;

  std::filesystem::path shown_;  // root/components, for messages
  std::intptr_t handle_ = -1;    // descriptor, or HANDLE on Windows
  std::intptr_t parent_ = -1;    // descriptor of the folder (POSIX), to remove it
  std::filesystem::path name_;   // its name there
};

}  // namespace deziza::tools
