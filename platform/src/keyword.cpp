/*
 * Compares texts without regard to letter case, double-byte letters included, by turning each into
 * a key with one value per character and comparing the keys.
 */
#include "platform/keyword.hpp"

#include <windows.h>

#include "platform/win32.hpp"

namespace deziza::platform {
namespace {

char32_t DoubleByteKey(unsigned char lead, unsigned char trail) {
  const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t wide[2];
  int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, 2, wide, 2);
  if (n == 1) {
    wchar_t upper[2];
    if (LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, wide, 1, upper, 2) == 1) {
      wide[0] = upper[0];
    }
    // The offsets keep the kinds apart: single bytes stay below 0x100, converted characters start
    // at 0x10000 and unconvertible pairs at 0x20000. A full-width A therefore matches a full-width
    // a but not the ASCII letter.
    return 0x10000 + static_cast<char32_t>(static_cast<unsigned short>(wide[0]));
  }
  return 0x20000 + (static_cast<char32_t>(lead) << 8) + trail;
}

}  // namespace

std::u32string KeywordKey(std::string_view text) {
  std::u32string key;
  key.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (CharacterLength(text, i) == 2) {
      key.push_back(DoubleByteKey(b, static_cast<unsigned char>(text[i + 1])));
      ++i;
    } else if (b >= 'a' && b <= 'z') {
      key.push_back(b - 'a' + 'A');
    } else {
      key.push_back(b);
    }
  }
  return key;
}

bool KeywordEquals(std::string_view a, std::string_view b) { return KeywordKey(a) == KeywordKey(b); }

}  // namespace deziza::platform
