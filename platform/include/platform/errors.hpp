// The errors of the platform layer.  Each carries the text the operator is
// shown when it leaves a dialog handler (see Dialog): code page 932 bytes.
//
//   Error                 base; Text() is the message box text
//   FileError             a file operation failed (path, cause, OS error code)
//   InvalidArgumentError  a missing or bad argument; text "引数が正しくありません。"
//
// Exhausted memory is std::bad_alloc, as everywhere in C++.
#pragma once

#include <stdexcept>
#include <string>

namespace deziza::platform {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
  // The operator's text (CP932).
  const char* Text() const noexcept { return what(); }
};

class FileError : public Error {
 public:
  enum class Cause {
    kGeneric,           // any other failure
    kNotOpen,           // the file object holds no open file
    kFileNotFound,
    kBadPath,
    kAccessDenied,
    kSharingViolation,
    kDiskFull,          // also a short write
    kBadSeek,
    kHardIo,
    kEndOfFile,
  };

  FileError(Cause cause, std::string path, unsigned long os_error);

  Cause GetCause() const noexcept { return cause_; }
  const std::string& Path() const noexcept { return path_; }
  unsigned long OsError() const noexcept { return os_error_; }

  // The cause that matches a Win32 error code (GetLastError()).
  static Cause CauseFromOsError(unsigned long os_error) noexcept;

 private:
  Cause cause_;
  std::string path_;
  unsigned long os_error_;
};

class InvalidArgumentError : public Error {
 public:
  InvalidArgumentError();
};

}  // namespace deziza::platform
