// Compiled with the CP932 execution character set.
#include "messages.hpp"

#include "app/refusal_text.hpp"

namespace deziza::app {
namespace {

using platform::RefusalReason;

// The pieces the refusal texts share.
constexpr std::string_view kErrorMark = "【エラー】";
constexpr std::string_view kCannotContinue = "処理を続行できません\r\n";
constexpr std::string_view kIsOpen = "が起動しています";
constexpr std::string_view kCloseAndRetry = "を終了してから再度実行してください\r\n";

// The seven, in the order they are looked for: the name that says which is
// open, and the one the operator is asked to end.
constexpr SuiteProgram kSuiteProgramRows[] = {
    {"TfrmZaziMenu", "vevシステムトップメニュー", "vevシステムトップメニュー"},
    {"TfrmFieldLink", "vevシステムフィールド競技遠隔入力ホスト", "vevシステム"},
    {"TfrmZirozForm", "風力・コントロール", "風力・コントロール"},
    {"TSpoolerForm", "印刷スプーラー", "印刷スプーラー"},
    {"TMasterDupForm", "マスター・コピー", "マスター・コピー"},
    {"TfrmBoardScr", "大型映像表示I/F", "大型映像表示I/F"},
    {"TConsolerForm", "コンソーラーまたは大型映像表示コントロール", "該当するソフトウェア"},
};

// A refusal's words around its subject: kErrorMark, before, the subject,
// after and a line break; then kCannotContinue when the run ends there.
struct RefusalWords {
  std::string_view before;
  std::string_view after;
  bool ends_run = true;
};

RefusalWords WordsOf(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::kSuiteProgramOpen:
      return {{}, kIsOpen};  // the subject is the program's name here
    case RefusalReason::kNotPacked:
      return {"更新ファイルがパッキングされていません", {}};
    case RefusalReason::kDamagedPackage:
      return {"更新ファイルが壊れています", {}};
    case RefusalReason::kExpanderUnavailable:
      return {"UnLha32.dllを初期化できません", {}};
    case RefusalReason::kDamagedMember:
      return {"更新ファイルが壊れています->", {}};
    case RefusalReason::kUnsafeMember:
      return {"展開できないファイル名です->", {}};
    case RefusalReason::kCannotWrite:
      return {"ファイルを展開できません->", {}};
    case RefusalReason::kScriptNotOpened:
      return {{}, "を開けません"};
    case RefusalReason::kHistoryNotWritten:
      return {"更新履歴を記録できません->", {}, false};
  }
  return {};
}

// Only these refusals name their subject in the text.
bool ShowsSubject(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::kNotPacked:
    case RefusalReason::kDamagedPackage:
    case RefusalReason::kExpanderUnavailable:
      return false;
    case RefusalReason::kSuiteProgramOpen:
    case RefusalReason::kDamagedMember:
    case RefusalReason::kUnsafeMember:
    case RefusalReason::kCannotWrite:
    case RefusalReason::kScriptNotOpened:
    case RefusalReason::kHistoryNotWritten:
      return true;
  }
  return false;
}

}  // namespace

std::span<const SuiteProgram> SuitePrograms() { return kSuiteProgramRows; }

std::string RefusalText(const platform::Refusal& refusal) {
  const RefusalWords words = WordsOf(refusal.reason);
  std::string_view subject = ShowsSubject(refusal.reason) ? std::string_view(refusal.subject) : std::string_view();
  const SuiteProgram* program = nullptr;
  if (refusal.reason == RefusalReason::kSuiteProgramOpen) {
    for (const SuiteProgram& row : kSuiteProgramRows) {
      if (refusal.subject == row.window_class) program = &row;
    }
    if (program) subject = program->name;
  }
  std::string text(kErrorMark);
  text += words.before;
  text += subject;
  text += words.after;
  text += "\r\n";
  if (words.ends_run) text += kCannotContinue;
  if (program) {
    text += program->close_name;
    text += kCloseAndRetry;
  }
  return text;
}

namespace messages {

const std::string_view kCompleted = "処理が完了しました\r\n";
const std::string_view kPressExit = "【終了】ボタンをクリックして終了して下さい";

const std::string_view kErrorMark = "【エラー】";
const std::string_view kFailureCountBefore = "【エラー】失敗した処理が";
const std::string_view kFailureCountAfter = "件あります\r\n";
const std::string_view kRecordNotSaved = "【エラー】実行記録を保存できません->";
const std::string_view kRunInProgress = "更新処理は既に実行中です。";

const std::string_view kSuiteHeadlineYear = "vevシステム更新20";
const std::string_view kSuiteHeadlineDate = "【20";
const std::string_view kEventHeadlineDate = "種目ファイル更新【20";
const std::string_view kHeadlineEnd = "版】をインストールします";

}  // namespace messages
}  // namespace deziza::app
