// The operator's texts of the update run (code page 932).
#pragma once

#include <string_view>

namespace deziza::app::messages {

extern const std::string_view kCompleted;
extern const std::string_view kPressExit;
// Followed by the log's path and "\r\n".
extern const std::string_view kHistoryNotWritten;

// The headline's fixed parts, around the date pieces of the package name.
extern const std::string_view kSuiteHeadlineYear;    // then the suite's year
extern const std::string_view kSuiteHeadlineDate;    // then the edition's year
extern const std::string_view kEventHeadlineDate;    // then the edition's year
extern const std::string_view kHeadlineEnd;

}  // namespace deziza::app::messages
