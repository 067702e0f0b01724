// The operator's texts of the update run (code page 932).
#pragma once

#include <string_view>

namespace deziza::app::messages {

extern const std::string_view kCompleted;
extern const std::string_view kPressExit;
// Followed by the log's path and "\r\n".
extern const std::string_view kHistoryNotWritten;

}  // namespace deziza::app::messages
