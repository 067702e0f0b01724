/*
 * Finds failures by the mark at line starts and joins the closing lines from fixed texts.
 */
#include "app/run_summary.hpp"

#include "messages.hpp"

namespace deziza::app {

std::size_t FailureCount(std::string_view run_text) {
  std::size_t count = 0;
  std::size_t line = 0;
  while (line < run_text.size()) {
    // substr clamps at the end, so a last line shorter than the mark just compares unequal.
    if (run_text.substr(line, messages::kErrorMark.size()) == messages::kErrorMark) ++count;
    const std::size_t end = run_text.find("\r\n", line);
    if (end == std::string_view::npos) break;
    // Steps over CR LF: for "ab\r\n", end is 2 and line becomes 4, the size, which ends the loop.
    line = end + 2;
  }
  return count;
}

std::string FailureCountLine(std::size_t failures) {
  std::string line(messages::kFailureCountBefore);
  line += std::to_string(failures);
  line += messages::kFailureCountAfter;
  return line;
}

std::string RecordNotSavedLine(std::string_view path) {
  std::string line(messages::kRecordNotSaved);
  line += path;
  line += "\r\n";
  return line;
}

std::string_view RunInProgressText() { return messages::kRunInProgress; }

}  // namespace deziza::app
