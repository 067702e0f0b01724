// The installer's operator texts as the tests expect them, byte for byte: a
// copy of their own, written out here and not taken from the installer's
// constants, so that a changed text fails the tests.  Code page 932 bytes
// only in a unit compiled to that code page (deziza_cp932_sources).
#pragma once

#include <string>

namespace deziza::test::texts {

// What ends the text of every refusal that ends the run.
inline const std::string kCannotContinue = "\r\n処理を続行できません\r\n";

inline const std::string kNotPacked = "【エラー】更新ファイルがパッキングされていません" + kCannotContinue;
inline const std::string kDamagedPackage = "【エラー】更新ファイルが壊れています" + kCannotContinue;
inline const std::string kExpanderUnavailable = "【エラー】UnLha32.dllを初期化できません" + kCannotContinue;
inline const std::string kScriptNotOpened = "【エラー】commandsを開けません" + kCannotContinue;

// Followed by the member (or path) and kCannotContinue.
inline const std::string kDamagedMember = "【エラー】更新ファイルが壊れています->";
inline const std::string kUnsafeMember = "【エラー】展開できないファイル名です->";
inline const std::string kCannotWrite = "【エラー】ファイルを展開できません->";

// Followed by the log's path and "\r\n"; the run goes on.
inline const std::string kHistoryNotWritten = "【エラー】更新履歴を記録できません->";

// The closing count of a completed run's failures: kFailureCountBefore, N
// in half-width digits, kFailureCountAfter; right before the completion texts.
inline const std::string kFailureCountBefore = "【エラー】失敗した処理が";
inline const std::string kFailureCountAfter = "件あります\r\n";
// Followed by the run record's path and "\r\n".
inline const std::string kRecordNotSaved = "【エラー】実行記録を保存できません->";
// The box of a second installer while a run goes on.
inline const std::string kRunInProgress = "更新処理は既に実行中です。";

// The script's reports on its lines.  Those ending in "->" are followed by
// the folder, file or command line they name and "\r\n".
inline const std::string kFolderCreated = "更新フォルダの作成->";
inline const std::string kFolderCreationFailed = "【エラー】更新フォルダ作成の失敗->";
inline const std::string kFolderChanged = "更新フォルダの変更->";
inline const std::string kMasterFolderFailure = "【エラー】マスター系ディレクトリ取得失敗\r\n";
inline const std::string kUpdateFailed = "【エラー】更新失敗->";
inline const std::string kDeleteFailed = "【エラー】削除失敗->";
inline const std::string kGrantFailed = "【エラー】アクセス権追加失敗->";
inline const std::string kCommandStarted = "コマンド実行->";
inline const std::string kCommandFailed = "【エラー】コマンド実行失敗->";
inline const std::string kEudcEnableFailed = "【エラー】外字の有効化に失敗\r\n";
inline const std::string kEudcDisableFailed = "【エラー】外字の無効化に失敗\r\n";

// An open suite program: its window class and both texts, as the panel
// shows them, in the order the guard looks for them.
struct SuiteProgramText {
  const char* window_class;
  std::string text;
};
inline const SuiteProgramText kSuitePrograms[] = {
    {"TfrmZaziMenu", "【エラー】vevシステムトップメニューが起動しています" + kCannotContinue +
                         "vevシステムトップメニューを終了してから再度実行してください\r\n"},
    {"TfrmFieldLink", "【エラー】vevシステムフィールド競技遠隔入力ホストが起動しています" + kCannotContinue +
                          "vevシステムを終了してから再度実行してください\r\n"},
    {"TfrmZirozForm", "【エラー】風力・コントロールが起動しています" + kCannotContinue +
                          "風力・コントロールを終了してから再度実行してください\r\n"},
    {"TSpoolerForm", "【エラー】印刷スプーラーが起動しています" + kCannotContinue +
                         "印刷スプーラーを終了してから再度実行してください\r\n"},
    {"TMasterDupForm", "【エラー】マスター・コピーが起動しています" + kCannotContinue +
                           "マスター・コピーを終了してから再度実行してください\r\n"},
    {"TfrmBoardScr", "【エラー】大型映像表示I/Fが起動しています" + kCannotContinue +
                         "大型映像表示I/Fを終了してから再度実行してください\r\n"},
    {"TConsolerForm", "【エラー】コンソーラーまたは大型映像表示コントロールが起動しています" + kCannotContinue +
                          "該当するソフトウェアを終了してから再度実行してください\r\n"},
};

}  // namespace deziza::test::texts
