/*
 * Answers questions about paths and narrow texts. The text walks start at byte 0 and step with
 * CharacterLength, because a trail byte can look like a lead byte, a separator or a dot.
 */
#include "platform/win32.hpp"

#include <windows.h>

#include <vector>

namespace deziza::platform {

std::string ModuleFilePath() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A cut-off path fills the buffer, with or without a terminator depending on the system, so
    // both lengths lead to a larger try: 261 bytes, then 522 and so on.
    if (n < buffer.size() - 1) return std::string(buffer.data(), n);
    if (buffer.size() >= 32768) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::size_t CharacterLength(std::string_view text, std::size_t i) {
  return IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

bool IsCharacterStart(std::string_view text, std::size_t i) {
  std::size_t pos = 0;
  while (pos < i) {
    pos += CharacterLength(text, pos);
  }
  // A walk that steps over i shows that it is a trail byte.
  return pos == i;
}

std::string PathBaseName(std::string_view path) {
  std::size_t name_begin = 0;
  std::size_t last_dot = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto b = static_cast<BYTE>(path[i]);
    if (CharacterLength(path, i) == 2) {
      ++i;
    } else if (b == '\\' || b == '/' || (b == ':' && i == 1)) {
      name_begin = i + 1;
      // A dot in a folder name does not count: "D:\a.b\c" gives "c".
      last_dot = std::string_view::npos;
    } else if (b == '.') {
      // The last dot wins: "a.b.c" gives "a.b", and ".txt" an empty name.
      last_dot = i;
    }
  }
  std::size_t name_end = last_dot == std::string_view::npos ? path.size() : last_dot;
  return std::string(path.substr(name_begin, name_end - name_begin));
}

bool PathFileExists(const std::string& path) noexcept {
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  DWORD attributes = GetFileAttributesA(path.c_str());
  SetErrorMode(old_mode);
  return attributes != INVALID_FILE_ATTRIBUTES;
}

std::string ModuleBaseName() { return PathBaseName(ModuleFilePath()); }

}  // namespace deziza::platform
