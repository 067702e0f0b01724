// Binary and text files over CreateFileA (paths are narrow, code page 932).
//
// File: the constructor with a path opens or throws FileError (path and the
// system's cause); Open() reports failure by its result, which must be looked
// at, and LastOpenError().  Every other operation throws FileError when it
// fails or when no file is open.  The destructor closes the file and never
// throws.
//
// Open flags (combine with |):
//   kRead           read access
//   kWrite          write access (kRead | kWrite for both)
//   kCreate         create the file, or empty it when it exists
//   kNoTruncate     with kCreate: create when missing, keep the content when present
//   kShareDenyNone  others may read and write the file while it is open;
//                   without it others may only read it
//   kAppend         kCreate | kNoTruncate | kWrite, starting at the end of
//                   the file; with StdioFile every write goes to the end
// Without kCreate the file must exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_lines.hpp"

namespace deziza::platform {

class File {
 public:
  enum : unsigned {
    kRead = 0x01,
    kWrite = 0x02,
    kCreate = 0x04,
    kNoTruncate = 0x08,
    kShareDenyNone = 0x10,
    kAppend = 0x20,
  };
  enum class SeekFrom { kBegin, kCurrent, kEnd };

  File() = default;
  // Opens path or throws FileError naming it and the system's cause.
  File(const std::string& path, unsigned flags);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File();

  // Opens path; false when the system refuses (the file stays closed).  An
  // open file is closed first.
  [[nodiscard]] bool Open(const std::string& path, unsigned flags);
  bool IsOpen() const noexcept { return handle_ != nullptr; }
  const std::string& GetFilePath() const noexcept { return path_; }
  // GetLastError() of the last failed Open(), 0 after a successful one.
  unsigned long LastOpenError() const noexcept { return open_error_; }

  // Reads up to count bytes; returns how many arrived (fewer only at the end
  // of the file, 0 there).
  std::size_t Read(void* buffer, std::size_t count);
  // Writes all count bytes; a short write throws (cause kDiskFull).
  void Write(const void* buffer, std::size_t count);
  // Moves the file position; returns the new position from the beginning.
  std::uint64_t Seek(std::int64_t offset, SeekFrom from);
  std::uint64_t SeekToEnd() { return Seek(0, SeekFrom::kEnd); }
  std::uint64_t GetPosition();
  std::uint64_t GetLength();
  // Closes the file; closing a closed file does nothing.
  // Sets the time of the last write (100 ns ticks since 1601, UTC) of the
  // open file; false when the system refuses.  Set after the last Write.
  bool SetModifiedTime(std::uint64_t ticks) noexcept;
  void Close() noexcept;

 protected:
  [[noreturn]] void ThrowLastError() const;
  void RequireOpen() const;

 private:
  void* handle_ = nullptr;  // HANDLE; null when closed
  std::string path_;
  unsigned long open_error_ = 0;
};

// A text file as the C runtime's text mode sees it: on reading, a LF ends a
// line and a CR directly before it is dropped; a Ctrl-Z byte (0x1A) ends the
// input as if the file ended there (TextLineReader).  On writing, each "\n"
// becomes CR LF.
class StdioFile {
 public:
  using SeekFrom = File::SeekFrom;

  StdioFile() = default;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  [[nodiscard]] bool Open(const std::string& path, unsigned flags);
  bool IsOpen() const noexcept { return file_.IsOpen(); }
  const std::string& GetFilePath() const noexcept { return file_.GetFilePath(); }
  unsigned long LastOpenError() const noexcept { return file_.LastOpenError(); }

  // Reads the next line without its line end into line.  Returns false (and
  // leaves line empty) at the end of the input when nothing was read.
  bool ReadString(std::string& line);
  // Writes text, each "\n" as CR LF.
  void WriteString(std::string_view text);
  std::uint64_t Seek(std::int64_t offset, SeekFrom from);
  std::uint64_t SeekToEnd() { return Seek(0, SeekFrom::kEnd); }
  std::uint64_t GetLength() { return file_.GetLength(); }
  void Close() noexcept;

 private:
  File file_;
  bool append_ = false;
  TextLineReader reader_{[this](char* buffer, std::size_t size) { return file_.Read(buffer, size); }};
};

}  // namespace deziza::platform
