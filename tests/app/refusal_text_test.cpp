// Every refusal as the operator reads it, byte for byte (this file is
// compiled to code page 932, as the texts are).
#include <gtest/gtest.h>

#include <string>

#include "app/refusal_text.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::app {
namespace {

using platform::Refusal;
using platform::RefusalReason;
namespace texts = test::texts;

TEST(RefusalTextTest, EachReasonWithItsSubject) {
  struct Case {
    Refusal refusal;
    std::string text;
  };
  // clang-format off
  const Case cases[] = {
      // Texts that name nothing ignore a subject.
      {{RefusalReason::kNotPacked, ""}, texts::kNotPacked},
      {{RefusalReason::kDamagedPackage, "x"}, texts::kDamagedPackage},
      {{RefusalReason::kExpanderUnavailable, "temp.lzh"}, texts::kExpanderUnavailable},
      {{RefusalReason::kScriptNotOpened, "commands"}, texts::kScriptNotOpened},
      // CP932 subjects stay whole, a 0x5C trail byte included.
      {{RefusalReason::kDamagedMember, "voriv32/LAY/表.lay"},
       texts::kDamagedMember + "voriv32/LAY/表.lay" + texts::kCannotContinue},
      {{RefusalReason::kDamagedMember, "temp.lzh"}, texts::kDamagedMember + "temp.lzh" + texts::kCannotContinue},
      {{RefusalReason::kUnsafeMember, "../../evil.txt"}, texts::kUnsafeMember + "../../evil.txt" + texts::kCannotContinue},
      {{RefusalReason::kCannotWrite, "Duverev"}, texts::kCannotWrite + "Duverev" + texts::kCannotContinue},
      // The history line is told and the run goes on: no second line.
      {{RefusalReason::kHistoryNotWritten, "C:/Voriv32/pgm/Voriv32Update.log"},
       texts::kHistoryNotWritten + "C:/Voriv32/pgm/Voriv32Update.log\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal.subject);
    EXPECT_EQ(RefusalText(c.refusal), c.text);
  }
}

TEST(RefusalTextTest, EverySuiteProgramByItsWindowClass) {
  for (const auto& program : texts::kSuitePrograms) {
    SCOPED_TRACE(program.window_class);
    EXPECT_EQ(RefusalText({RefusalReason::kSuiteProgramOpen, program.window_class}), program.text);
  }
}

}  // namespace
}  // namespace deziza::app
