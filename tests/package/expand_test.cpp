// The expander when reading the archive fails partway (not an archive
// error: the file cannot be read): what it wrote is removed again, and the
// error leaves it.  The archive is served through a named pipe, whole to the
// header pass and cut off partway through to the writing pass.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "package/expand.hpp"
#include "platform/errors.hpp"
#include "test_support/raw_lha.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::package {
namespace {

using Bytes = lha::test::Bytes;

Bytes Member(const std::vector<std::string>& folder, const std::string& name, const std::string& data) {
  lha::test::RawMember member = lha::test::storedMember(name, data);
  lha::test::setFolder(member, folder);
  return lha::test::rawLevel2(member);
}

bool WriteAll(HANDLE pipe, const Bytes& bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1 << 16));
    if (!WriteFile(pipe, bytes.data() + done, chunk, &put, nullptr)) return false;
    done += put;
  }
  return true;
}

TEST(ExpandTest, AReadErrorPartwayRemovesWhatTheExpansionWrote) {
  const std::string big(3 << 20, 'b');
  const Bytes first = Member({"data"}, "first.bin", big);
  const Bytes archive =
      lha::test::rawArchive({Member({}, "commands", "cd x\r\n"), first, Member({"late"}, "second.bin", big)});
  // The writing pass gets the script, all of first.bin and part of second.bin.
  const std::size_t cut = archive.size() - big.size() / 2;

  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  const std::string root = std::string(temp) + "deziza-expand-" + std::to_string(GetCurrentProcessId());
  test::RemoveTree(root);
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
  ASSERT_TRUE(CreateDirectoryA("Duverev", nullptr));
  HANDLE left = CreateFileA("Duverev\\left.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(left, INVALID_HANDLE_VALUE);
  CloseHandle(left);

  const std::string name = "\\\\.\\pipe\\deziza-expand-" + std::to_string(GetCurrentProcessId());
  HANDLE pipes[2];
  for (HANDLE& pipe : pipes) {
    pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 2, 1 << 16, 1 << 16, 0,
                            nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  }
  std::thread server([&] {
    // The header pass reads the archive whole; the connection stays until
    // the end, so that its reads never fail.
    ConnectNamedPipe(pipes[0], nullptr);
    WriteAll(pipes[0], archive, archive.size());
    // The writing pass: cut off partway.
    ConnectNamedPipe(pipes[1], nullptr);
    WriteAll(pipes[1], archive, cut);
    FlushFileBuffers(pipes[1]);
    DisconnectNamedPipe(pipes[1]);
  });

  LhaExpander expander;
  bool thrown = false;
  try {
    (void)expander.Extract(name, "Duverev");
  } catch (const platform::FileError& e) {
    thrown = true;
    EXPECT_EQ(e.Path(), name);
  }
  server.join();
  for (HANDLE pipe : pipes) CloseHandle(pipe);
  EXPECT_TRUE(thrown) << "the read error did not leave the expansion";
  EXPECT_TRUE(test::Exists("Duverev\\left.txt")) << "what an earlier run left was removed";
  EXPECT_FALSE(test::Exists("Duverev\\commands"));
  EXPECT_FALSE(test::Exists("Duverev\\data")) << "written files stayed";
  EXPECT_FALSE(test::Exists("Duverev\\late"));
  SetCurrentDirectoryA(temp);
  test::RemoveTree(root);
}

}  // namespace
}  // namespace deziza::package
