#include "platform/move_file.hpp"

#include <windows.h>

namespace deziza::platform {
namespace {

// Deletes a partial copy, keeping the caller's last error.
void DropPartial(const std::string& partial) {
  const DWORD error = GetLastError();
  SetFileAttributesA(partial.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(partial.c_str());
  SetLastError(error);
}

}  // namespace

bool RenameReplacing(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  // On one volume a move is a rename: the destination never holds part of a file.
  if (RenameReplacing(from, to)) return true;
  if (GetLastError() != ERROR_NOT_SAME_DEVICE) return false;
  std::string partial = to;
  partial += kPartialSuffix;
  if (partial.size() >= MAX_PATH) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
  }
  // A copy left by a run that was cut off keeps the attributes of its
  // source, read-only included: make it replaceable.
  SetFileAttributesA(partial.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileA(from.c_str(), partial.c_str(), FALSE)) {
    DropPartial(partial);
    return false;
  }
  if (!MoveFileExA(partial.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DropPartial(partial);
    return false;
  }
  // Placed; a source that cannot be deleted stays behind, as after a copy.
  DeleteFileA(from.c_str());
  return true;
}

}  // namespace deziza::platform
