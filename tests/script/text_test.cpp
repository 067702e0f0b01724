// The script's line model without Windows: lines in text mode, tokens,
// command names.  Runs natively and under Wine; both must agree, since the
// package builder reads scripts on Linux as the installer reads them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/string_list.hpp"
#include "platform/text_lines.hpp"
#include "script/line_model.hpp"
#include "script/tokens.hpp"

namespace deziza::script {
namespace {

using platform::StringList;

// Copies the list into a vector, which the test macros can compare and print whole.
std::vector<std::string> Tokens(std::string_view text, std::string_view separator) {
  StringList list;
  // SplitTokens has to empty the list it is given; if it only appended, this entry would stand
  // first in each result.
  list.Add("left over from the line before");
  SplitTokens(text, separator, list);
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < list.GetSize(); ++i) tokens.push_back(list.GetAt(i));
  return tokens;
}

struct SplitCase {
  std::string text;
  std::string separator;
  std::vector<std::string> tokens;
};

// A separator ends a token, and the rest after the last separator counts only if it is not empty.
// So "dir x " gives two tokens, "dir x  " gives a third, empty one, " " gives one empty token and
// "" gives none.
TEST(SplitTokensTest, EveryEmptyTokenAsTheLineModelSays) {
  const SplitCase cases[] = {
      {"move a.dll", " ", {"move", "a.dll"}},
      {"move  a.dll", " ", {"move", "", "a.dll"}},
      {" move a.dll", " ", {"", "move", "a.dll"}},
      {"dir x ", " ", {"dir", "x"}},
      {"dir x  ", " ", {"dir", "x", ""}},
      {"a", " ", {"a"}},
      {"", " ", {}},
      {" ", " ", {""}},
      {"  ", " ", {"", ""}},
      {"move\ta.dll", " ", {"move\ta.dll"}},  // a tab is no separator
      // Only the separator's first byte counts.
      {"a b=c", "= ", {"a b", "c"}},
      // Folder expressions, configuration lines.
      {"%voriv32/LAY", "/", {"%voriv32", "LAY"}},
      {"%voriv32//x/", "/", {"%voriv32", "", "x"}},
      {"/x", "/", {"", "x"}},
      {"master drive         =D:\\data", "=", {"master drive         ", "D:\\data"}},
      {"key==", "=", {"key", ""}},
      {"key=a=b", "=", {"key", "a", "b"}},
      // Registered font paths: "\\" splits by bytes, so a double-byte
      // character whose second byte is 0x5C is cut in two (表 95 5C, ソ 83 5C).
      {"C:\\$$$\\font\\ZAZI.TTS", "\\", {"C:", "$$$", "font", "ZAZI.TTS"}},
      {"C:\\\x95\x5C\\f.tts", "\\", {"C:", "\x95", "", "f.tts"}},
      {"\x83\x5C"
       "a",
       "\\",
       {"\x83", "a"}},
      // "/" never occurs as a second byte: a name with 表 stays whole.
      {"C:/\x95\x5C/f", "/", {"C:", "\x95\x5C", "f"}},
  };
  for (const auto& c : cases) {
    // The brackets make leading and trailing spaces visible in a failure message.
    EXPECT_EQ(Tokens(c.text, c.separator), c.tokens) << "[" << c.text << "] at [" << c.separator << "]";
  }
}

TEST(SplitTokensTest, EmptySeparatorSplitsAtNulBytes) {
  // The first byte of an empty separator is its terminating NUL, and that is where the text is
  // cut. The length 3 is needed because the literal alone would end at the embedded NUL.
  EXPECT_EQ(Tokens(std::string("a\0b", 3), ""), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Tokens("a b", ""), (std::vector<std::string>{"a b"}));
}

// The whole first token must be the keyword, apart from case. "move2" is too long, " move a.dll"
// has an empty first token, and "move\ta.dll" is a single token because a tab does not separate.
TEST(CommandNameTest, KeywordsInAnyCaseAndNothingElse) {
  struct Case {
    std::string line;
    // std::nullopt stands for a line that names no command, which is a normal result and not an
    // error.
    std::optional<Command> command;
  };
  const Case cases[] = {
      {"cd ../", Command::kCd},
      {"CD ../", Command::kCd},
      {"dir %voriv32", Command::kDir},
      {"move a.dll", Command::kMove},
      {"MOVE a.dll", Command::kMove},
      {"Move a.dll", Command::kMove},
      {"eudc false", Command::kEudc},
      {"rd x", Command::kRd},
      {"exec", Command::kExec},
      {"eXeC a.exe -w", Command::kExec},
      {"mov a.dll", std::nullopt},
      {"move2 a.dll", std::nullopt},
      {" move a.dll", std::nullopt},
      {"move\ta.dll", std::nullopt},
      {" ", std::nullopt},
      {"\x82\x8D\x82\x8F\x82\x96\x82\x85 a.dll", std::nullopt},  // full-width ｍｏｖｅ
      {"move\x81", std::nullopt},
      {"#move a.dll", std::nullopt},
  };
  for (const auto& c : cases) {
    StringList tokens;
    SplitTokens(c.line, " ", tokens);
    EXPECT_EQ(NameCommand(tokens), c.command) << c.line;
  }
}

// An empty line splits into no tokens, so there is no first token to compare and NameCommand
// throws. Callers that must not throw check IsEmpty first.
TEST(CommandNameTest, AnEmptyLineHasNoKeyword) {
  StringList tokens;
  SplitTokens("", " ", tokens);
  EXPECT_THROW(NameCommand(tokens), platform::InvalidArgumentError);
}

// The lines that stop the run, as the installer's reader and the package
// builder's check and plan all take them from StopOf.
TEST(LineModelTest, TheLinesThatStopTheRun) {
  struct Case {
    std::string line;
    LineStop stop;
  };
  // "cd " still has one token, so its argument is missing, while "dir  " has a second token that
  // is empty. Only dir stops at an empty one: "rd  " runs. exec needs no argument at all, and
  // neither do lines without a known command.
  const Case cases[] = {
      {"", LineStop::kEmptyLine},        {"cd", LineStop::kMissingToken},
      {"cd ", LineStop::kMissingToken},  {"dir", LineStop::kMissingToken},
      {"dir  ", LineStop::kEmptyToken},  {"dir  x", LineStop::kEmptyToken},
      {"dir /", LineStop::kRuns},        {"move", LineStop::kMissingToken},
      {"eudc", LineStop::kMissingToken}, {"rd", LineStop::kMissingToken},
      {"rd  ", LineStop::kRuns},         {"exec", LineStop::kRuns},
      {"exec  ", LineStop::kRuns},       {" ", LineStop::kRuns},
      {"copy", LineStop::kRuns},         {"MOVE a", LineStop::kRuns},
  };
  for (const auto& c : cases) {
    StringList tokens;
    SplitTokens(c.line, " ", tokens);
    // NameCommand throws on an empty list, so the empty line goes to StopOf without a command.
    const std::optional<Command> command = tokens.IsEmpty() ? std::nullopt : NameCommand(tokens);
    EXPECT_EQ(StopOf(tokens, command), c.stop) << "[" << c.line << "]";
  }
}

// Without a target folder the file is deleted whatever the flag. With one, kNotOnLegacy deletes on
// a legacy system and kReplaceOnly deletes when the destination does not exist; the other rows
// place the file. A missing source is a failure only where the file would have been placed.
TEST(LineModelTest, WhatAMoveDoes) {
  struct Case {
    bool target;
    MoveFlag flag;
    bool legacy;
    // Decides the outcome only for kReplaceOnly with a target folder.
    bool destination_exists;
    MoveOutcome present;  // the file is there
    MoveOutcome missing;  // it is not
  };
  using enum MoveOutcome;
  // clang-format off
  const Case cases[] = {
      {false, MoveFlag::kNone, false, true, kDeleted, kNothing},
      {false, MoveFlag::kReplaceOnly, false, true, kDeleted, kNothing},
      {true, MoveFlag::kNone, true, false, kPlaced, kFailed},
      {true, MoveFlag::kOther, true, false, kPlaced, kFailed},
      {true, MoveFlag::kNotOnLegacy, false, false, kPlaced, kFailed},
      {true, MoveFlag::kNotOnLegacy, true, true, kDeleted, kNothing},
      {true, MoveFlag::kReplaceOnly, false, true, kPlaced, kFailed},
      {true, MoveFlag::kReplaceOnly, true, false, kDeleted, kNothing},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The decision is made from target, flag and system alone; whether destination and source
    // exist is added afterwards in OutcomeOf, so one decision serves both checks.
    const MoveDecision decision = DecideMove(c.target, c.flag, c.legacy);
    EXPECT_EQ(OutcomeOf(decision, c.destination_exists, true), c.present) << &c - cases;
    EXPECT_EQ(OutcomeOf(decision, c.destination_exists, false), c.missing) << &c - cases;
  }
  StringList tokens;
  SplitTokens("move a -NMXP", " ", tokens);
  EXPECT_EQ(ReadMoveFlag(tokens), MoveFlag::kNotOnLegacy);
  SplitTokens("move a  -nmne", " ", tokens);
  // The double space makes an empty third token and pushes "-nmne" to fourth place, where it is
  // not read as a flag.
  EXPECT_EQ(ReadMoveFlag(tokens), MoveFlag::kOther);  // only token 3 is a flag
}

TEST(LineModelTest, ExecLines) {
  // Each occurrence is replaced, not just a leading one.
  EXPECT_EQ(SubstituteProgramRoot("%voriv32/a%voriv32", "R"), "R/aR");
  // Unlike keywords and flags, the variable is matched by case here, and the shortened name stays
  // as it is.
  EXPECT_EQ(SubstituteProgramRoot("%VORIV32/a %voriv3", "R"), "%VORIV32/a %voriv3");
  StringList tokens;
  SplitTokens("exec p.exe a -W  -h", " ", tokens);
  const ExecLine line = ReadExecLine(tokens);
  EXPECT_EQ(line.program, "p.exe");
  // The arguments are the tokens after the program, each with a space before it, so the text
  // begins with a space and keeps the double one. The flags are recognised and still remain in the
  // text.
  EXPECT_EQ(line.arguments, " a -W  -h");
  EXPECT_TRUE(line.wait);
  EXPECT_TRUE(line.hidden);
  SplitTokens("exec", " ", tokens);
  // exec alone is a line that runs, so reading it has to give an empty program and not throw.
  EXPECT_EQ(ReadExecLine(tokens).program, "");
}

// Only the CR directly before an LF is dropped: "a\rb\r\r\n" gives "a\rb\r". Ctrl-Z ends the input
// like the end of the file: bytes before it on the same line still form a line, but directly after
// a line end it adds none.
TEST(TextLinesTest, TextModeRules) {
  struct Case {
    std::string name;
    std::string data;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"CR LF", "cd a\r\nmove b\r\n", {"cd a", "move b"}},
      {"bare LF", "cd a\nmove b\n", {"cd a", "move b"}},
      {"no final line end", "cd a\r\nmove b", {"cd a", "move b"}},
      {"empty lines are lines", "\r\n\nx\r\n\r\n", {"", "", "x", ""}},
      {"a line end alone", "\r\n", {""}},
      {"CR not before LF stays", "a\rb\r\r\nc\r", {"a\rb\r", "c\r"}},
      {"Ctrl-Z ends the input", "a\r\nb\x1A\r\nc\r\n", {"a", "b"}},
      {"Ctrl-Z first",
       "\x1A"
       "a\r\n",
       {}},
      {"Ctrl-Z after a line end", "a\r\n\x1A", {"a"}},
      {"CR before Ctrl-Z", "a\r\x1A\n", {"a\r"}},
      {"NUL is a byte", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::SplitTextLines(c.data), c.lines) << c.name;
  }
}

TEST(TextLinesTest, LinesAcrossTheReadersChunks) {
  // Lines and CR LF pairs that straddle the 4096-byte reads, fed in pieces of
  // odd sizes.
  std::string data;
  std::vector<std::string> expected;
  // Runs until there are at least 12288 bytes, enough for three full reads.
  for (int i = 0; data.size() < 3 * 4096; ++i) {
    // Lengths run from 0 to 300: i = 0 gives an empty line, i = 1 gives 37 bytes and i = 9 gives
    // 333 % 301 = 32. The changing letter shows which line went wrong.
    std::string line(static_cast<std::size_t>(i * 37 % 301), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    data += line + (i % 3 == 0 ? "\n" : "\r\n");
  }
  // Pieces of 1 split each CR LF pair over two calls, 4095 falls one byte short of a full read,
  // and 5000 exceeds it, so the buffer size sets the limit.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4095}, std::size_t{5000}}) {
    std::string_view rest = data;
    // `rest` is captured by reference so that each call goes on where the last one stopped; it has
    // to outlive the reader. Once it is empty the source returns 0, which is the end of the input.
    platform::TextLineReader reader([&rest, piece](char* buffer, std::size_t size) {
      std::size_t n = std::min({size, piece, rest.size()});
      rest.copy(buffer, n);
      rest.remove_prefix(n);
      return n;
    });
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, expected) << "pieces of " << piece;
    // A further call after the end must return false again and leave the line empty, not repeat
    // the last one.
    EXPECT_FALSE(reader.ReadLine(line));  // stays at the end
    EXPECT_EQ(line, "");
  }
}

}  // namespace
}  // namespace deziza::script
