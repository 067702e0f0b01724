// Texts of the platform layer.  Compiled to code page 932 (deziza_cp932_sources).
#include "messages.hpp"

namespace deziza::platform::messages {

// Puts path in front of a sentence chosen by the cause; kNotOpen alone leaves it out, since a file
// that was never opened may have no path to show.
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
    // Leaves the switch for the general sentence below, as a value outside the enum would. With no
    // default label, a compiler can warn when a new cause lacks its text.
    case Cause::kGeneric:
      break;
  }
  return path + " へのアクセス中にエラーが発生しました。";
}


const char kInvalidArgument[] = "引数が正しくありません。";
const char kOutOfMemory[] = "メモリが不足しています。";
const char kUnexpectedError[] = "予期しないエラーが発生しました。";

}  // namespace deziza::platform::messages
