// The keyword comparison, by cases and against the system's own
// case-insensitive comparison over every character of code page 932.
// This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/keyword.hpp"
#include "platform/string_list.hpp"

using deziza::platform::InvalidArgumentError;
using deziza::platform::KeywordEquals;
using deziza::platform::KeywordKey;
using deziza::platform::StringList;

namespace {

TEST(KeywordTest, RunsInCodePage932) { ASSERT_EQ(GetACP(), 932u); }

struct KeywordCase {
  const char* a;
  const char* b;
  bool equal;
};

TEST(KeywordTest, ComparesWholeStringsIgnoringCase) {
  const KeywordCase cases[] = {
      {"srv", "SRV", true},
      {"sRv", "SrV", true},
      {"", "", true},
      {"srv", "sr", false},
      {"srv", "srv ", false},
      {"dir", "DIR", true},
      {"move", "mOVE", true},
      {"exec", "exe", false},
      {"ｓｒｖ", "ＳＲＶ", true},          // full-width Latin
      {"ｓｒｖ", "srv", false},            // width counts
      {"αβγ", "ΑΒΓ", true},              // Greek
      {"дом", "ДОМ", true},               // Cyrillic
      {"ⅰ", "Ⅰ", true},                  // small and capital Roman numeral one
      {"あ", "ア", false},                 // hiragana and katakana differ
      {"ｱ", "ア", false},                  // half-width katakana is another character
      {"表", "表", true},                  // trail byte 0x5C
      {"表A", "表a", true},
      {"\x83\x61", "\x83\x41", false},    // ヂ / ア: trail bytes 'a' and 'A'
      {"\x83\x61" "a", "\x83\x61" "A", true},
      {"a\x81", "A\x81", true},           // lone lead byte at the end
      {"\x81", "\x82", false},
      {"update_SRV", "UPDATE_srv", true},
      {"ab\xE3", "AB\xE3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(KeywordEquals(c.a, c.b), c.equal);
    EXPECT_EQ(KeywordEquals(c.b, c.a), c.equal);
  }
}

bool SystemEqual(const std::string& a, const std::string& b, DWORD flags) {
  return CompareStringA(0x411, flags, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Every character of the code page: the single-byte ones and every assigned
// double-byte one.
std::vector<std::string> AllCharacters() {
  std::vector<std::string> all;
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F || IsDBCSLeadByte(static_cast<BYTE>(b))) continue;
    char c = static_cast<char>(b);
    wchar_t w;
    if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, &c, 1, &w, 1) == 1) all.emplace_back(1, c);
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsDBCSLeadByte(static_cast<BYTE>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      wchar_t w[2];
      if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, 2, w, 2) == 1) {
        all.emplace_back(bytes, 2);
      }
    }
  }
  return all;
}

// The system's comparison (CompareStringA, Japanese locale, NORM_IGNORECASE)
// and ours must agree on which characters differ only by case.  Characters the
// system cannot tell apart even with case (code points the code page assigns
// twice, characters without sort weight) say nothing about case and are left
// out of the second direction.
TEST(KeywordTest, AgreesWithTheSystemOverTheCodePage) {
  const std::vector<std::string> all = AllCharacters();
  ASSERT_GT(all.size(), 7000u);

  // Ours equal => the system's case-insensitive comparison equal.
  std::map<std::u32string, std::vector<const std::string*>> ours;
  for (const auto& c : all) ours[KeywordKey(c)].push_back(&c);
  int case_pairs = 0;
  for (const auto& [key, group] : ours) {
    for (std::size_t i = 1; i < group.size(); ++i) {
      EXPECT_TRUE(SystemEqual(*group[0], *group[i], NORM_IGNORECASE))
          << "ours equal, system differs: " << *group[0] << " / " << *group[i];
      ++case_pairs;
    }
  }
  EXPECT_GT(case_pairs, 100);  // Latin, full-width, Greek, Cyrillic, Roman numerals

  // The system equal ignoring case, but different with case => ours equal.
  // Candidates are grouped by the system's case-insensitive sort key.
  std::map<std::string, std::vector<const std::string*>> system;
  for (const auto& c : all) {
    char key[256];
    int n = LCMapStringA(0x411, LCMAP_SORTKEY | NORM_IGNORECASE, c.data(),
                         static_cast<int>(c.size()), key, sizeof key);
    system[std::string(key, n > 0 ? n : 0)].push_back(&c);
  }
  int checked = 0;
  for (const auto& [key, group] : system) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      for (std::size_t j = i + 1; j < group.size(); ++j) {
        const std::string& a = *group[i];
        const std::string& b = *group[j];
        if (!SystemEqual(a, b, NORM_IGNORECASE) || SystemEqual(a, b, 0)) continue;
        ++checked;
        EXPECT_TRUE(KeywordEquals(a, b)) << "system equal but for case, ours differs: " << a
                                         << " / " << b;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(StringListTest, ReadsInsideAndThrowsOutside) {
  StringList list;
  EXPECT_THROW(list.GetAt(0), InvalidArgumentError);
  EXPECT_EQ(list.Add("dir"), 0u);
  EXPECT_EQ(list.Add(""), 1u);
  EXPECT_EQ(list.GetSize(), 2u);
  EXPECT_EQ(list.GetAt(0), "dir");
  EXPECT_EQ(list.GetAt(1), "");
  try {
    list.GetAt(2);
    FAIL() << "GetAt(2) of two returned";
  } catch (const InvalidArgumentError& e) {
    EXPECT_STREQ(e.Text(), "引数が正しくありません。");
  }
}

}  // namespace
