// Lines of text as the C runtime's text mode reads them, over any source of
// bytes: a LF ends a line and a CR directly before it is dropped (a bare LF
// ends a line as well); a Ctrl-Z byte (0x1A) ends the input as if the data
// ended there; a line end alone is a line with empty text; the last line
// needs no line end.  Platform-free: StdioFile reads its files by it, and a
// program that holds a text in memory (the package builder reading an update
// script) gets exactly the lines the installer will read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace deziza::platform {

class TextLineReader {
 public:
  // Puts up to size bytes into buffer and returns how many; 0 only at the end
  // of the data.  It may throw; the exception passes through ReadLine.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit TextLineReader(Source source) : source_(std::move(source)) {}

  // The next line without its line end.  Returns false, with line empty, only
  // when no byte at all is left before the end of the input.
  bool ReadLine(std::string& line);
  // Bytes taken from the source and not handed out yet.
  std::size_t Pending() const noexcept { return buffer_.size() - buffer_pos_; }
  // Forgets what is pending and that the input ended (the source was moved).
  void Reset() noexcept;

 private:
  bool Fill();

  Source source_;
  std::string buffer_;
  std::size_t buffer_pos_ = 0;
  bool at_end_ = false;  // the source ended or a Ctrl-Z was seen
};

// Every line of data, as TextLineReader hands them out.
std::vector<std::string> SplitTextLines(std::string_view data);

}  // namespace deziza::platform
