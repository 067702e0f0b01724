// The eudc command through a holder of the run.  Wine's own EnableEUDC always
// fails, so the holder loads eudc_stub.dll, whose EnableEUDC returns what the
// test says.  Expected texts are code page 932 bytes (this file is compiled to
// code page 932).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.hpp"
#include "platform/reporter.hpp"
#include "script/commands.hpp"
#include "script/tokens.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::script {
namespace {

using platform::StringList;

// Built beside this program, so found by name.
constexpr const char* kStub = "eudc_stub.dll";

// The stub's own controls, with their real calling convention.
using SetResultFunction = void WINAPI(BOOL);
using CallsFunction = LONG WINAPI();
using LastArgumentFunction = BOOL WINAPI();

class EudcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own reference keeps the stub loaded whatever the holders
    // do, so that its counters survive and a second release shows.
    stub_ = LoadLibraryA(kStub);
    ASSERT_NE(stub_, nullptr);
    set_result_ = reinterpret_cast<SetResultFunction*>(reinterpret_cast<void*>(GetProcAddress(stub_, "SetEudcResult")));
    calls_ = reinterpret_cast<CallsFunction*>(reinterpret_cast<void*>(GetProcAddress(stub_, "EudcCalls")));
    last_argument_ =
        reinterpret_cast<LastArgumentFunction*>(reinterpret_cast<void*>(GetProcAddress(stub_, "LastEudcArgument")));
    ASSERT_TRUE(set_result_ && calls_ && last_argument_);
    set_result_(TRUE);
  }
  void TearDown() override {
    if (stub_ != nullptr) FreeLibrary(stub_);
  }

  // Runs one line; returns the panel text.
  std::string Line(const std::string& line, CEudcLibrary& eudc, platform::RecordingReporter& reporter) {
    std::string target;
    ScriptRun run{reporter, eudc, target};
    StringList tokens;
    SplitTokens(line, " ", tokens);
    Eudc(tokens, run);
    return reporter.Text();
  }

  HMODULE stub_ = nullptr;
  SetResultFunction* set_result_ = nullptr;
  CallsFunction* calls_ = nullptr;
  LastArgumentFunction* last_argument_ = nullptr;
};

TEST_F(EudcTest, WordsAndResults) {
  struct Case {
    const char* line;
    BOOL result;    // what EnableEUDC returns
    LONG calls;     // calls made by the line
    BOOL argument;  // the last call's argument
    const char* report;
    bool released;  // the holder let the library go
  };
  const Case cases[] = {
      {"eudc true", TRUE, 1, TRUE, "", false},
      {"eudc false", TRUE, 1, FALSE, "", false},
      {"EUDC TRUE", TRUE, 1, TRUE, "", false},
      {"eudc False", TRUE, 1, FALSE, "", false},
      {"eudc on", TRUE, 0, -1, "", false},
      {"eudc yes", FALSE, 0, -1, "", false},
      {"eudc 1", FALSE, 0, -1, "", false},
      {"eudc  true", FALSE, 0, -1, "", false},  // token 2 is empty
      {"eudc true", FALSE, 1, TRUE, test::texts::kEudcEnableFailed.c_str(), true},
      {"eudc false", FALSE, 1, FALSE, test::texts::kEudcDisableFailed.c_str(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    set_result_(c.result);
    const LONG before = calls_();
    platform::RecordingReporter reporter;
    CEudcLibrary eudc(kStub);
    ASSERT_NE(eudc.Entry(), nullptr);
    EXPECT_EQ(Line(c.line, eudc, reporter), c.report);
    EXPECT_EQ(reporter.RefreshCount(), *c.report ? 1 : 0);
    EXPECT_EQ(calls_() - before, c.calls);
    if (c.calls > 0) {
      EXPECT_EQ(last_argument_(), c.argument);
    }
    EXPECT_EQ(eudc.Module() == nullptr, c.released);
    EXPECT_EQ(eudc.Entry() == nullptr, c.released);
  }
}

TEST_F(EudcTest, AfterAFailedSwitchNoFurtherCallsAndOneRelease) {
  set_result_(FALSE);
  platform::RecordingReporter reporter;
  const LONG before = calls_();
  {
    CEudcLibrary eudc(kStub);
    Line("eudc false", eudc, reporter);
    EXPECT_EQ(eudc.Module(), nullptr);
    set_result_(TRUE);
    Line("eudc true", eudc, reporter);
    Line("eudc false", eudc, reporter);
    Line("eudc other", eudc, reporter);
    EXPECT_EQ(calls_() - before, 1);
    EXPECT_EQ(reporter.Text(),
              test::texts::kEudcDisableFailed + test::texts::kEudcEnableFailed + test::texts::kEudcDisableFailed);
    EXPECT_EQ(reporter.RefreshCount(), 3);
  }
  // The holder, gone now, released the stub once: the test's own reference
  // still holds it.
  EXPECT_EQ(GetModuleHandleA(kStub), stub_);
}

TEST_F(EudcTest, MissingEntryOrLibraryReportsWithoutACall) {
  for (const char* library : {"kernel32.dll", "nosuch-eudc.dll"}) {
    SCOPED_TRACE(library);
    platform::RecordingReporter reporter;
    CEudcLibrary eudc(library);
    ASSERT_EQ(eudc.Entry(), nullptr);
    const HMODULE module = eudc.Module();
    EXPECT_EQ(Line("eudc true", eudc, reporter), test::texts::kEudcEnableFailed);
    EXPECT_EQ(Line("eudc false", eudc, reporter), test::texts::kEudcEnableFailed + test::texts::kEudcDisableFailed);
    EXPECT_EQ(reporter.RefreshCount(), 2);
    // Nothing was called, so nothing is released before the run's end.
    EXPECT_EQ(eudc.Module(), module);
  }
}

TEST_F(EudcTest, MissingWordIsTheMissingTokenError) {
  platform::RecordingReporter reporter;
  CEudcLibrary eudc(kStub);
  const LONG before = calls_();
  EXPECT_THROW(Line("eudc", eudc, reporter), platform::InvalidArgumentError);
  EXPECT_EQ(calls_(), before);
  EXPECT_EQ(reporter.Text(), "");
}

}  // namespace
}  // namespace deziza::script
