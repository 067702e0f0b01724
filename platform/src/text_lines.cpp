/*
 * Cuts a stream of bytes into lines as they arrive. ReadLine looks for a LF in the buffer and has
 * Fill add up to 4096 bytes at a time until one turns up or the input ends.
 */
#include "platform/text_lines.hpp"

#include <algorithm>
#include <cstring>

namespace deziza::platform {

bool TextLineReader::Fill() {
  if (at_end_) return false;
  char chunk[4096];
  std::size_t got = source_(chunk, sizeof chunk);
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  std::string_view data(chunk, got);
  std::size_t ctrl_z = data.find('\x1A');
  if (ctrl_z != std::string_view::npos) {
    data = data.substr(0, ctrl_z);
    // What follows the Ctrl-Z is dropped, what precedes it is still handed out, and the source is
    // not asked again until Reset.
    at_end_ = true;
  }
  // Bytes already handed out are removed only here, before the new chunk joins the unfinished
  // line.
  buffer_.erase(0, buffer_pos_);
  buffer_pos_ = 0;
  buffer_.append(data);
  return !data.empty();
}

bool TextLineReader::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    std::size_t lf = buffer_.find('\n', buffer_pos_);
    if (lf != std::string::npos) {
      line.append(buffer_, buffer_pos_, lf - buffer_pos_);
      buffer_pos_ = lf + 1;
      // Only one CR goes: "ab" CR CR LF keeps the first.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (!Fill()) break;
  }
  // The last line had no LF, so a CR at its end stays.
  line.append(buffer_, buffer_pos_, std::string::npos);
  buffer_.clear();
  buffer_pos_ = 0;
  return !line.empty();
}

void TextLineReader::Reset() noexcept {
  buffer_.clear();
  buffer_pos_ = 0;
  at_end_ = false;
}

std::vector<std::string> SplitTextLines(std::string_view data) {
  TextLineReader reader([&data](char* buffer, std::size_t size) {
    std::size_t n = std::min(size, data.size());
    if (n == 0) return n;  // an empty view may have no data pointer at all
    std::memcpy(buffer, data.data(), n);
    data.remove_prefix(n);
    return n;
  });
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  return lines;
}

}  // namespace deziza::platform
