// The expander when reading the archive fails partway (not an archive
// error: the file cannot be read): what it wrote is removed again, and the
// error leaves it.  The archive is served through a named pipe, whole to the
// header pass and cut off partway through to the writing pass.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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
  // Small members in many folders: several are being written when the
  // reading fails, in the middle of one of them.
  std::vector<Bytes> members;
  for (int i = 0; i < 240; ++i) {
    members.push_back(Member({"many", "d" + std::to_string(i / 30)}, "f" + std::to_string(i) + ".txt",
                             std::string(5000 + i * 37, static_cast<char>('a' + i % 26))));
  }
  const Bytes many = lha::test::rawArchive(members);
  std::size_t before_last = 0;
  for (int i = 0; i < 200; ++i) before_last += members[i].size();

  struct Case {
    const char* what;
    const Bytes& archive;
    std::size_t cut;  // the bytes the writing pass gets
    std::vector<std::string> gone;
  } cases[] = {
      // The writing pass gets the script, all of first.bin and part of second.bin.
      {"big members",
       archive,
       archive.size() - big.size() / 2,
       {"Duverev\\commands", "Duverev\\data", "Duverev\\late"}},
      // ... and here 200 members and part of the next.
      {"many small members", many, before_last + members[200].size() - 2000, {"Duverev\\many"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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
      WriteAll(pipes[0], c.archive, c.archive.size());
      // The writing pass: cut off partway.
      ConnectNamedPipe(pipes[1], nullptr);
      WriteAll(pipes[1], c.archive, c.cut);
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
    for (const std::string& path : c.gone) EXPECT_FALSE(test::Exists(path)) << path << ": written files stayed";
    SetCurrentDirectoryA(temp);
    test::RemoveTree(root);
  }
}

}  // namespace
}  // namespace deziza::package
