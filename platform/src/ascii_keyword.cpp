/*
 * Compares two byte strings for equality, folding only a to z, with no locale or code page
 * involved.
 */
#include "platform/ascii_keyword.hpp"

namespace deziza::platform {
namespace {

constexpr unsigned char Upper(unsigned char b) { return (b >= 'a' && b <= 'z') ? b - 'a' + 'A' : b; }

}  // namespace

bool AsciiKeywordEquals(std::string_view text, std::string_view keyword) noexcept {
  if (text.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto t = static_cast<unsigned char>(text[i]);
    auto k = static_cast<unsigned char>(keyword[i]);
    // A byte of 0x80 or above fails the match even when both sides hold it.
    if (t >= 0x80 || k >= 0x80 || Upper(t) != Upper(k)) return false;
  }
  return true;
}

}  // namespace deziza::platform
