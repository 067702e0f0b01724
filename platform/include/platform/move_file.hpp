// Moving a file onto its destination without ever leaving part of it there.
#pragma once

#include <string>
#include <string_view>

namespace deziza::platform {

// What a copy across volumes is written as before it takes the
// destination's name: the destination's full name followed by this.
inline constexpr std::string_view kPartialSuffix = ".partial";

// Moves the file from onto to, replacing a file there, as
// MoveFileExA(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) does, but
// a move to another volume never leaves a destination that holds part of
// the new file: the file is copied to to + kPartialSuffix beside the
// destination, that copy then replaces the destination by a rename on its
// own volume, and only then is from deleted.  Cut off at any point, to holds
// the old file whole or the new one whole; a copy left under the partial
// name is replaced by the next move onto the same destination.  Returns
// false when the file was not placed (GetLastError() says why); from and a
// file at to are then as they were, and no partial copy is left.  A
// destination whose partial name would not fit in MAX_PATH is moved as
// MoveFileExA moves it.
bool MoveFileReplacing(const std::string& from, const std::string& to);

// MoveFileReplacing's first step alone: the rename, on one volume.  False
// when the file was not moved; GetLastError() is then ERROR_NOT_SAME_DEVICE
// where to is on another volume (which MoveFileReplacing reaches by copying).
bool RenameReplacing(const std::string& from, const std::string& to);

// A file opened to be renamed and to have its access list read and written
// (DELETE, READ_CONTROL, WRITE_DAC; sharing everything; a link itself, not
// what it points to, as MoveFileExA opens what it moves), so that placing
// it and granting it take one open instead of two.
class FileToMove {
 public:
  // Not open (IsOpen() false) when path cannot be opened so: a folder, a
  // file another program holds without sharing its deletion, a missing one,
  // a name with a piece that ends in a dot or a space.
  explicit FileToMove(const std::string& path);
  ~FileToMove();
  FileToMove(const FileToMove&) = delete;
  FileToMove& operator=(const FileToMove&) = delete;

  bool IsOpen() const noexcept;
  void* Handle() const noexcept { return handle_; }
  void Close() noexcept;

  // Renames the file onto to, replacing a file there, as RenameReplacing
  // does.  False when it was not renamed (nothing changed), and always for a
  // destination whose name Windows would read otherwise than the file
  // system does: a piece ending in a dot or a space, a stream, a device, a
  // full path that does not fit MAX_PATH; RenameReplacing takes those.
  bool RenameReplacing(const std::string& to);

 private:
  void* handle_;
};

}  // namespace deziza::platform
