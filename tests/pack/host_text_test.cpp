// Scripts kept in code page 932: what deziza-pack stores for a script in
// each encoding an author may hand it, on both hosts.
#include "tools/host_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace deziza::tools {
namespace {

// Feeds raw script bytes to ScriptTextToCp932 and checks one of two outcomes: the exact bytes in
// cp932, or no cp932 at all and a message in problem. Bytes that are already code page 932 come
// back unchanged, and UTF-8 is converted and loses its byte-order mark. UTF-16, text that mixes
// the two encodings and characters without a form in code page 932 are refused, most of them with
// the line at fault.
TEST(ScriptTextTest, StoredBytesOrTheLineAndTheEncodingsTried) {
  struct Case {
    const char* name;
    // A std::string, because the UTF-16 cases hold zero bytes. They pass their length (14 or 20),
    // since a plain literal would end at the first zero.
    std::string text;
    std::optional<std::string> stored;  // nothing: refused
    const char* problem;                // a part of the message when refused
  };
  // clang-format off
  const Case cases[] = {
      {"ASCII", "cd voriv32\r\nrd x\r\n", "cd voriv32\r\nrd x\r\n", ""},
      {"UTF-8", "move \xE6\xA8\x99\xE6\xBA\x96.ffl\r\n", "move \x95\x57\x8F\x80.ffl\r\n", ""},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFmove \xE8\xA1\xA8.ffl\r\n", "move \x95\x5C.ffl\r\n", ""},
      {"code page 932", "cd voriv32\r\ndir %voriv32/LAY\r\nmove \x95\x57\x8F\x80.ffl\r\n",
       "cd voriv32\r\ndir %voriv32/LAY\r\nmove \x95\x57\x8F\x80.ffl\r\n", ""},
      // 表, ソフト and 予定表: trail bytes that are backslashes.
      {"code page 932 with 0x5C trail bytes", "move \x95\x5C.ffl\r\ncd \x83\x5C\x83\x74\x83\x67\r\nmove \x97\x5C\x92\xE8\x95\x5C\r\n",
       "move \x95\x5C.ffl\r\ncd \x83\x5C\x83\x74\x83\x67\r\nmove \x97\x5C\x92\xE8\x95\x5C\r\n", ""},
      {"half-width katakana", "move \xB6\xC0\xB6\xC5.txt\r\n", "move \xB6\xC0\xB6\xC5.txt\r\n", ""},
      {"neither, on one line", "cd a\r\nmove \x81\x20x\r\n", std::nullopt, "line 2 is neither UTF-8 nor code page 932"},
      {"neither, on two lines", "move \x95\x57\r\nmove \xFF\r\n", std::nullopt,
       "line 1 is not UTF-8 and line 2 is not code page 932"},
      {"a lead byte at the end", "move \x95", std::nullopt, "line 1 is neither"},
      {"a byte-order mark before code page 932", "\xEF\xBB\xBF\r\nmove \x95\x57\x8F\x80\r\n", std::nullopt,
       "line 2 is not UTF-8, although the text starts with a UTF-8 byte-order mark"},
      {"UTF-8 that code page 932 cannot hold", "cd a\r\nexec \xF0\x9F\x98\x80\r\n", std::nullopt,
       "line 2 cannot be written in code page 932 (Shift_JIS): U+1F600"},
      {"the character named is the first that has no form", "move \xE8\xA1\xA8\xF0\xA0\xAE\xB7.txt\r\n", std::nullopt,
       "line 1 cannot be written in code page 932 (Shift_JIS): U+20BB7"},
      // Notepad's "Unicode", with and without its byte-order mark.
      {"UTF-16 little-endian", std::string("\xFF\xFE" "c\0d\0 \0x\0\r\0\n\0", 14), std::nullopt, "the script is UTF-16"},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0c\0d\0 \0x\0\r\0\n", 14), std::nullopt, "save it as UTF-8"},
      {"UTF-16 without a byte-order mark", std::string("c\0d\0 \0v\0o\0r\0i\0v\0\r\0\n\0", 20), std::nullopt,
       "the script is UTF-16"},
      {"a UTF-8 surrogate is no UTF-8", "cd \xED\xA0\x80\r\n", std::nullopt, "line 1 is neither"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptText got = ScriptTextToCp932(c.text);
    // Compares the optionals as a whole, so a refusal differs from an accepted script that happens
    // to be empty.
    EXPECT_EQ(got.cp932, c.stored);
    // An accepted script leaves its problem unchecked, so the empty strings in those rows claim
    // nothing about it.
    if (!c.stored) {
      EXPECT_NE(got.problem.find(c.problem), std::string::npos) << got.problem;
    }
  }
}

}  // namespace
}  // namespace deziza::tools
