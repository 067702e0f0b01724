// Compiled with the CP932 execution character set.
#include "messages.hpp"

namespace deziza::package::messages {

// This text and the next two already hold the closing sentence, so appending kCannotContinue would
// show it twice.
const std::string_view kNotPacked = "【エラー】更新ファイルがパッキングされていません\r\n処理を続行できません\r\n";
const std::string_view kDamagedPackage = "【エラー】更新ファイルが壊れています\r\n処理を続行できません\r\n";
const std::string_view kExpanderUnavailable = "【エラー】UnLha32.dllを初期化できません\r\n処理を続行できません\r\n";
const std::string_view kDamagedMember = "【エラー】更新ファイルが壊れています->";
const std::string_view kUnsafeMember = "【エラー】展開できないファイル名です->";
const std::string_view kCannotWrite = "【エラー】ファイルを展開できません->";
// Starts with a line break because the "->" texts and the path put after them have none; without
// it this sentence would run on from the path.
const std::string_view kCannotContinue = "\r\n処理を続行できません\r\n";

}  // namespace deziza::package::messages
