// What the end of a run adds to its report: the count of its failures and,
// when the run's record could not be saved, the line that says so.
// Platform-free.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace deziza::app {

// The failures a run reported: the lines of run_text (the run's own part of
// the progress text) that begin with "【エラー】".  Every failure is one
// report that begins its line with that mark (the 更新失敗 lines among
// them); a refusal counts once, its further lines carry no mark.  Lines end
// in CR LF, which never occurs inside a code page 932 character.
std::size_t FailureCount(std::string_view run_text);

// "【エラー】失敗した処理がN件あります\r\n", N in half-width digits.
std::string FailureCountLine(std::size_t failures);

// "【エラー】実行記録を保存できません->" + path + "\r\n".
std::string RecordNotSavedLine(std::string_view path);

// "更新処理は既に実行中です。", the text of a second installer's box.
std::string_view RunInProgressText();

}  // namespace deziza::app
