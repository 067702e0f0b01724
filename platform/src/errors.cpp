// Texts of the platform errors.  Compiled to code page 932 (deziza_cp932_sources).
#include "platform/errors.hpp"

#include <windows.h>

namespace deziza::platform {
namespace {

std::string FileErrorText(FileError::Cause cause, const std::string& path) {
  using Cause = FileError::Cause;
  switch (cause) {
    case Cause::kNotOpen:
      return "ファイルが開かれていません。";
    case Cause::kFileNotFound:
      return path + " が見つかりません。";
    case Cause::kBadPath:
      return path + " は正しくないパスです。";
    case Cause::kAccessDenied:
      return path + " にアクセスできません。";
    case Cause::kSharingViolation:
      return path + " は他のプログラムが使用中です。";
    case Cause::kDiskFull:
      return path + " を書き込めません。ディスクがいっぱいです。";
    case Cause::kBadSeek:
      return path + " のファイル位置を設定できません。";
    case Cause::kHardIo:
      return path + " の入出力中にハードウェアのエラーが発生しました。";
    case Cause::kEndOfFile:
      return path + " の終わりを越えて読み込もうとしました。";
    case Cause::kGeneric:
      break;
  }
  return path + " へのアクセス中にエラーが発生しました。";
}

}  // namespace

FileError::FileError(Cause cause, std::string path, unsigned long os_error)
    : Error(FileErrorText(cause, path)),
      cause_(cause),
      path_(std::move(path)),
      os_error_(os_error) {}

FileError::Cause FileError::CauseFromOsError(unsigned long os_error) noexcept {
  switch (os_error) {
    case ERROR_FILE_NOT_FOUND:
      return Cause::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILENAME_EXCED_RANGE:
      return Cause::kBadPath;
    case ERROR_ACCESS_DENIED:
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
    default:
      return Cause::kGeneric;
  }
}

InvalidArgumentError::InvalidArgumentError() : Error("引数が正しくありません。") {}

}  // namespace deziza::platform
