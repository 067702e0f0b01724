// Texts of the platform errors.  Compiled to code page 932 (deziza_cp932_sources).
// Platform-free: the mapping of Windows error codes is in os_errors.cpp.
#include "platform/errors.hpp"

#include <utility>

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

InvalidArgumentError::InvalidArgumentError() : Error("引数が正しくありません。") {}

}  // namespace deziza::platform
