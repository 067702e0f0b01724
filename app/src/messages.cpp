// Compiled with the CP932 execution character set.
#include "messages.hpp"

#include "app/update_run.hpp"

namespace deziza::app {

const SuiteProgram kSuitePrograms[7] = {
    {"TfrmZaziMenu", "【エラー】vevシステムトップメニューが起動しています\r\n処理を続行できません\r\n",
     "vevシステムトップメニューを終了してから再度実行してください\r\n"},
    {"TfrmFieldLink",
     "【エラー】vevシステムフィールド競技遠隔入力ホストが起動しています\r\n処理を続行できません\r\n",
     "vevシステムを終了してから再度実行してください\r\n"},
    {"TfrmZirozForm", "【エラー】風力・コントロールが起動しています\r\n処理を続行できません\r\n",
     "風力・コントロールを終了してから再度実行してください\r\n"},
    {"TSpoolerForm", "【エラー】印刷スプーラーが起動しています\r\n処理を続行できません\r\n",
     "印刷スプーラーを終了してから再度実行してください\r\n"},
    {"TMasterDupForm", "【エラー】マスター・コピーが起動しています\r\n処理を続行できません\r\n",
     "マスター・コピーを終了してから再度実行してください\r\n"},
    {"TfrmBoardScr", "【エラー】大型映像表示I/Fが起動しています\r\n処理を続行できません\r\n",
     "大型映像表示I/Fを終了してから再度実行してください\r\n"},
    {"TConsolerForm",
     "【エラー】コンソーラーまたは大型映像表示コントロールが起動しています\r\n処理を続行できません\r\n",
     "該当するソフトウェアを終了してから再度実行してください\r\n"},
};

namespace messages {

const std::string_view kCompleted = "処理が完了しました\r\n";
const std::string_view kPressExit = "【終了】ボタンをクリックして終了して下さい";
const std::string_view kHistoryNotWritten = "【エラー】更新履歴を記録できません->";

const std::string_view kSuiteHeadlineYear = "vevシステム更新20";
const std::string_view kSuiteHeadlineDate = "【20";
const std::string_view kEventHeadlineDate = "種目ファイル更新【20";
const std::string_view kHeadlineEnd = "版】をインストールします";

}  // namespace messages
}  // namespace deziza::app
