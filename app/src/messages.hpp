// The operator's texts of the update run (code page 932); the refusals'
// texts are rendered by RefusalText (app/refusal_text.hpp) from the same unit.
#pragma once

#include <span>
#include <string_view>

namespace deziza::app {

// A suite program whose open top-level window blocks a run: its window
// class and the two names its refusal shows.
struct SuiteProgram {
  const char* window_class;
  std::string_view name;        // "【エラー】" name "が起動しています"
  std::string_view close_name;  // close_name "を終了してから再度実行してください"
};

// The suite programs, in the order they are looked for.
std::span<const SuiteProgram> SuitePrograms();

namespace messages {

extern const std::string_view kCompleted;
extern const std::string_view kPressExit;

// What marks a failure at the start of its line: "【エラー】".
extern const std::string_view kErrorMark;
// The closing count of a run's failures: kFailureCountBefore, the number in
// half-width digits, kFailureCountAfter ("件あります" and a line break).
extern const std::string_view kFailureCountBefore;
extern const std::string_view kFailureCountAfter;
// The run's record could not be saved: then its path and a line break.
extern const std::string_view kRecordNotSaved;
// The box of a second installer while a run is going on.
extern const std::string_view kRunInProgress;

// The headline's fixed parts, around the date pieces of the package name.
extern const std::string_view kSuiteHeadlineYear;  // then the suite's year
extern const std::string_view kSuiteHeadlineDate;  // then the edition's year
extern const std::string_view kEventHeadlineDate;  // then the edition's year
extern const std::string_view kHeadlineEnd;

}  // namespace messages
}  // namespace deziza::app
