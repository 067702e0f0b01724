#include "platform/move_file.hpp"

#include <windows.h>

#include <winternl.h>

#include <string>
#include <utility>
#include <vector>

namespace deziza::platform {
namespace {

// Deletes a partial copy, keeping the caller's last error.
void DropPartial(const std::string& partial) {
  const DWORD error = GetLastError();
  SetFileAttributesA(partial.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(partial.c_str());
  SetLastError(error);
}

// Whether no piece of path, as written, ends in a dot or a space, which
// Windows drops when it reads a name and a move by name under another
// system may not drop the same way.
bool ReadsAsWritten(const std::string& path) {
  wchar_t wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide, MAX_PATH) <= 0) return false;
  const std::wstring written(wide);
  std::size_t begin = 0;
  for (std::size_t at = 0; at <= written.size(); ++at) {
    if (at < written.size() && written[at] != L'\\' && written[at] != L'/') continue;
    const std::wstring piece = written.substr(begin, at - begin);
    begin = at + 1;
    if (piece.empty() || piece == L"." || piece == L"..") continue;
    if (piece.back() == L'.' || piece.back() == L' ') return false;
  }
  return true;
}

// The native name of path for a rename: "\\??\\C:\\..." or
// "\\??\\UNC\\server\\share\\...", from its full path; empty where the
// path does not read as written, or its full path is of another form (a
// device) or names a stream.
std::wstring NativeName(const std::string& path) {
  wchar_t wide[MAX_PATH];
  if (!ReadsAsWritten(path) || MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide, MAX_PATH) <= 0)
    return {};
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(wide, MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::wstring name(full, length);
  std::size_t pieces;
  std::wstring native;
  if (name.size() >= 3 && name[1] == L':' && name[2] == L'\\') {
    native = L"\\??\\" + name;
    pieces = 3;
  } else if (name.compare(0, 2, L"\\\\") == 0 && name.size() > 2 && name[2] != L'.' && name[2] != L'?') {
    native = L"\\??\\UNC\\" + name.substr(2);
    pieces = 2;
  } else {
    return {};
  }
  for (std::size_t at = pieces; at <= name.size(); ++at) {
    if (at == name.size() || name[at] == L'\\') {
      const wchar_t last = name[at - 1];
      if (at > pieces && (last == L'.' || last == L' ')) return {};
    } else if (name[at] == L':' || name[at] == L'/') {
      return {};
    }
  }
  return native;
}

}  // namespace

FileToMove::FileToMove(const std::string& path)
    : handle_(ReadsAsWritten(path) ? CreateFileA(path.c_str(), DELETE | READ_CONTROL | WRITE_DAC | SYNCHRONIZE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)
                                   : INVALID_HANDLE_VALUE) {}

FileToMove::~FileToMove() { Close(); }

void FileToMove::Close() noexcept {
  if (IsOpen()) CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
}

bool FileToMove::IsOpen() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

bool FileToMove::RenameReplacing(const std::string& to) {
  if (!IsOpen()) return false;
  const std::wstring native = NativeName(to);
  if (native.empty()) return false;
  // The name follows the fixed part of the structure.
  const std::size_t bytes = native.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<ULONG>(bytes);
  native.copy(rename->FileName, native.size());
  IO_STATUS_BLOCK status = {};
  return NtSetInformationFile(handle_, &status, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation) >= 0;
}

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
