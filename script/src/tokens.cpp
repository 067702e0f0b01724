// Tokens and command names of a script line (platform-free).
#include "script/tokens.hpp"

#include <string>

#include "platform/ascii_keyword.hpp"

namespace deziza::script {

void SplitTokens(std::string_view text, std::string_view separator, platform::StringList& list) {
  list.RemoveAll();
  const char s = separator.empty() ? '\0' : separator.front();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == s) {
      list.Add(std::string(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (start < text.size()) list.Add(std::string(text.substr(start)));
}

bool IsKeyword(std::string_view token, std::string_view keyword) noexcept {
  // Every keyword is ASCII, where the code page's comparison is the byte-wise
  // one (see ascii_keyword.hpp): the builder on Linux then agrees exactly.
  return platform::AsciiKeywordEquals(token, keyword);
}

}  // namespace deziza::script
