// The update script's texts.  Compiled to code page 932 (deziza_cp932_sources).
#include "messages.hpp"

namespace deziza::script::messages {

// Supplies the fixed texts the command handlers report: those ending in "->" get a path or command
// and the line end from the caller, while the others, apart from one file name, already carry
// their own line end.
extern const std::string_view kUpdateFailed = "【エラー】更新失敗->";
extern const std::string_view kDeleteFailed = "【エラー】削除失敗->";

extern const std::string_view kMasterFolderFailure = "【エラー】マスター系ディレクトリ取得失敗\r\n";
extern const std::string_view kFolderCreated = "更新フォルダの作成->";
extern const std::string_view kFolderCreationFailed = "【エラー】更新フォルダ作成の失敗->";
extern const std::string_view kFolderChanged = "更新フォルダの変更->";
extern const std::string_view kGrantFailed = "【エラー】アクセス権追加失敗->";
// Compared with the last piece of each registered font path, never shown to the operator.
extern const std::string_view kScreenFontFileName = "ZAZIゴシ.TTS";

extern const std::string_view kCommandStarted = "コマンド実行->";
extern const std::string_view kCommandFailed = "【エラー】コマンド実行失敗->";

extern const std::string_view kEudcEnableFailed = "【エラー】外字の有効化に失敗\r\n";
extern const std::string_view kEudcDisableFailed = "【エラー】外字の無効化に失敗\r\n";

}  // namespace deziza::script::messages
