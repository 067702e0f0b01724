/*
 * Wraps a Windows file handle and puts text lines on top of it. File turns its flags into one
 * CreateFileA call, moves bytes in bounded pieces and reports trouble as a FileError with the path
 * and the system code. StdioFile reads through a line reader that buffers ahead but writes
 * straight to its File, so the file's position can be ahead of the caller's, and Seek corrects for
 * that. Both Open calls first close what was open and answer false on failure instead of throwing.
 */
#include "platform/file.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/errors.hpp"

namespace deziza::platform {

File::File(const std::string& path, unsigned flags) {
  if (!Open(path, flags)) throw FileError(FileError::CauseFromOsError(open_error_), path, open_error_);
}

File::~File() { Close(); }

bool File::Open(const std::string& path, unsigned flags) {
  Close();
  DWORD access = 0;
  if (flags & kRead) access |= GENERIC_READ;
  if (flags & (kWrite | kAppend)) access |= GENERIC_WRITE;
  if (access == 0) access = GENERIC_READ;
  // Others may read the file meanwhile, but may write or delete it only with kShareDenyNone.
  DWORD share = FILE_SHARE_READ;
  if (flags & kShareDenyNone) share |= FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD disposition = OPEN_EXISTING;
  // kAppend goes before kCreate: it makes a missing file and leaves an existing one's content
  // alone. kCreate by itself empties an existing file, and kNoTruncate keeps it.
  if (flags & kAppend) {
    disposition = OPEN_ALWAYS;
  } else if (flags & kCreate) {
    disposition = (flags & kNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  }
  HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    open_error_ = GetLastError();
    return false;
  }
  handle_ = h;
  path_ = path;
  open_error_ = 0;
  if (flags & kAppend) {
    LARGE_INTEGER zero = {};
    SetFilePointerEx(h, zero, nullptr, FILE_END);
  }
  return true;
}

void File::ThrowLastError() const {
  DWORD error = GetLastError();
  throw FileError(FileError::CauseFromOsError(error), path_, error);
}

void File::RequireOpen() const {
  if (!handle_) throw FileError(FileError::Cause::kNotOpen, path_, 0);
}

std::size_t File::Read(void* buffer, std::size_t count) {
  RequireOpen();
  auto* out = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB; a 3 GiB read takes three
    // calls.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - total, 0x40000000));
    DWORD got = 0;
    if (!ReadFile(handle_, out + total, chunk, &got, nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      ThrowLastError();
    }
    total += got;
    // A short read is taken as the end of the data, so the returned total may be less than count.
    if (got < chunk) break;
  }
  return total;
}

void File::Write(const void* buffer, std::size_t count) {
  RequireOpen();
  const auto* in = static_cast<const char*>(buffer);
  std::size_t total = 0;
  while (total < count) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - total, 0x40000000));
    DWORD put = 0;
    if (!WriteFile(handle_, in + total, chunk, &put, nullptr)) ThrowLastError();
    // A write that succeeds with no bytes would repeat forever, so it is reported as a full disk.
    // A count of 0 never enters the loop.
    if (put == 0) throw FileError(FileError::Cause::kDiskFull, path_, ERROR_DISK_FULL);
    total += put;
  }
}

std::uint64_t File::Seek(std::int64_t offset, SeekFrom from) {
  RequireOpen();
  DWORD method = from == SeekFrom::kBegin     ? FILE_BEGIN
                 : from == SeekFrom::kCurrent ? FILE_CURRENT
                                              : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle_, distance, &position, method)) {
    DWORD error = GetLastError();
    // The cause is kBadSeek whatever the system code was; the error still carries that code.
    throw FileError(FileError::Cause::kBadSeek, path_, error);
  }
  return static_cast<std::uint64_t>(position.QuadPart);
}

std::uint64_t File::GetPosition() { return Seek(0, SeekFrom::kCurrent); }

std::uint64_t File::GetLength() {
  RequireOpen();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) ThrowLastError();
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool File::SetModifiedTime(std::uint64_t ticks) noexcept {
  if (!handle_) return false;
  // A FILETIME is the same 64-bit number in two halves. The null arguments below leave the
  // creation and access times as they are.
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return SetFileTime(handle_, nullptr, nullptr, &time) != FALSE;
}

void File::Close() noexcept {
  if (handle_) {
    CloseHandle(handle_);
    handle_ = nullptr;
  }
}

// ---------------------------------------------------------------------------

bool StdioFile::Open(const std::string& path, unsigned flags) {
  Close();
  append_ = (flags & File::kAppend) != 0;
  if (append_) flags |= File::kCreate | File::kNoTruncate | File::kWrite;
  if (!file_.Open(path, flags)) return false;
  if (append_) {
    try {
      file_.SeekToEnd();
    } catch (const FileError&) {
      // The first write seeks again and reports the failure.
    }
  }
  return true;
}

bool StdioFile::ReadString(std::string& line) {
  if (!file_.IsOpen()) {
    // The line is emptied before the throw, so the caller does not keep the previous one.
    line.clear();
    throw FileError(FileError::Cause::kNotOpen, file_.GetFilePath(), 0);
  }
  return reader_.ReadLine(line);
}

void StdioFile::WriteString(std::string_view text) {
  // Seeking before each write puts the text after whatever was added to the file in the meantime.
  if (append_) file_.SeekToEnd();
  std::string out;
  // Room for one added CR per 16 bytes plus two: 160 bytes reserve 172. More line ends only make
  // the string grow again.
  out.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  file_.Write(out.data(), out.size());
}

// With the file at 4096 and 4000 bytes pending, the caller stands at 96; a seek by 10 from the
// current position moves the file by -3990, to 106.
std::uint64_t StdioFile::Seek(std::int64_t offset, SeekFrom from) {
  if (from == SeekFrom::kCurrent) {
    // The file's position is ahead of the caller's by what is buffered.
    offset -= static_cast<std::int64_t>(reader_.Pending());
  }
  std::uint64_t position = file_.Seek(offset, from);
  // Done only after the seek worked: if it throws, the buffered bytes still match the file's
  // position.
  reader_.Reset();
  return position;
}

void StdioFile::Close() noexcept {
  file_.Close();
  reader_.Reset();
}

}  // namespace deziza::platform
