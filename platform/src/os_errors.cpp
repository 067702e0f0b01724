// FileError causes from Windows error codes.
#include <windows.h>

#include "platform/errors.hpp"

namespace deziza::platform {

// Reduces the system's codes to the causes FileErrorText has sentences for; different codes may
// share one.
FileError::Cause FileError::CauseFromOsError(unsigned long os_error) noexcept {
  switch (os_error) {
    case ERROR_FILE_NOT_FOUND:
      return Cause::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    // A name that is too long counts as a bad path.
    case ERROR_FILENAME_EXCED_RANGE:
      return Cause::kBadPath;
    case ERROR_ACCESS_DENIED:
    // A write-protected disk is told to the operator as denied access.
    case ERROR_WRITE_PROTECT:
      return Cause::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Cause::kSharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Cause::kDiskFull;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK:
      return Cause::kBadSeek;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
      return Cause::kHardIo;
    case ERROR_HANDLE_EOF:
      return Cause::kEndOfFile;
    // Any code not listed, 0 included, gets the general text; a FileError built with the code
    // still keeps it.
    default:
      return Cause::kGeneric;
  }
}

}  // namespace deziza::platform
