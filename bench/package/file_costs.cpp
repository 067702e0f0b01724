// What one placed file costs the script under Wine, by step, with the
// installer's own code: the move (platform::MoveFileReplacing) and the grant
// to Everyone (script::GrantEveryoneAccess, alone and with the memo the
// script keeps for a stretch of moves), and both as the script takes them
// (queued, on the queue's threads), beside the creation of a file of
// the same size and of a folder.  The whole press pays a move and a grant for
// each file the script places, however fast carving and expansion are.
//
// usage: bench_file_costs FOLDER [FILES]   (FOLDER is made and emptied; default 3000 files)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/move_file.hpp"
#include "platform/reporter.hpp"
#include "script/grant.hpp"
#include "script/placement_queue.hpp"

namespace {

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Row(const char* step, double seconds, int files) {
  std::printf("%-44s %7.3f ms a file  %6.2f s for %d\n", step, seconds * 1000 / files, seconds, files);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_file_costs FOLDER [FILES]\n");
    return 2;
  }
  const std::string top = argv[1];
  const int files = argc > 2 ? std::atoi(argv[2]) : 3000;
  const std::string from = top + "\\from", to = top + "\\to", folders = top + "\\folders";
  for (const std::string& folder : {top, from, to, folders}) CreateDirectoryA(folder.c_str(), nullptr);
  // A hundred files a folder, as in the package benchmark's tree.
  auto sub = [](const std::string& folder, int i) { return folder + "\\" + std::to_string(i / 100); };
  auto name = [&](const std::string& folder, int i) { return sub(folder, i) + "\\f" + std::to_string(i) + ".dat"; };
  for (int i = 0; i < files; i += 100) {
    CreateDirectoryA(sub(from, i).c_str(), nullptr);
    CreateDirectoryA(sub(to, i).c_str(), nullptr);
    CreateDirectoryA(sub(folders, i).c_str(), nullptr);
  }
  const std::string bytes(35 << 10, 'x');  // the mean file of the package benchmark

  double begun = Now();
  for (int i = 0; i < files; ++i) {
    HANDLE file = CreateFileA(name(from, i).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  Row("create and write a file (35 KiB)", Now() - begun, files);

  begun = Now();
  int failed = 0;
  for (int i = 0; i < files; ++i) failed += !deziza::platform::MoveFileReplacing(name(from, i), name(to, i));
  Row("move (MoveFileReplacing, one volume)", Now() - begun, files);

  begun = Now();
  for (int i = 0; i < files; ++i) failed += deziza::script::GrantEveryoneAccess(name(to, i)) != 0;
  Row("grant to Everyone (GrantEveryoneAccess)", Now() - begun, files);

  // Again, as the script grants a stretch of placed files: with the memo of
  // what the first file of each folder came to.
  begun = Now();
  deziza::script::GrantMemo memo;
  for (int i = 0; i < files; ++i) failed += deziza::script::GrantEveryoneAccess(name(to, i), memo) != 0;
  Row("grant again, with the folder's memo", Now() - begun, files);

  // The script's way: the placements of a stretch of move lines queued, on
  // the queue's threads (the move and the grant through one handle when the
  // folder's memo knows the list), from the same files made again.
  for (int i = 0; i < files; ++i) {
    DeleteFileA(name(to, i).c_str());
    HANDLE file = CreateFileA(name(from, i).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  deziza::platform::RecordingReporter reporter;
  begun = Now();
  {
    deziza::script::PlacementQueue queue(reporter);
    for (int i = 0; i < files; ++i) {
      queue.Clear(name(from, i), name(to, i));
      queue.Place(name(from, i), name(to, i));
    }
    queue.Settle();
  }
  Row("move and grant, queued (the script's way)", Now() - begun, files);
  if (!reporter.Text().empty()) ++failed;

  begun = Now();
  for (int i = 0; i < files; ++i) CreateDirectoryA((sub(folders, i) + "\\d" + std::to_string(i)).c_str(), nullptr);
  Row("create a folder", Now() - begun, files);

  for (int i = 0; i < files; ++i) {
    DeleteFileA(name(to, i).c_str());
    RemoveDirectoryA((sub(folders, i) + "\\d" + std::to_string(i)).c_str());
  }
  for (int i = 0; i < files; i += 100) {
    RemoveDirectoryA(sub(from, i).c_str());
    RemoveDirectoryA(sub(to, i).c_str());
    RemoveDirectoryA(sub(folders, i).c_str());
  }
  for (const std::string& folder : {from, to, folders, top}) RemoveDirectoryA(folder.c_str());
  if (failed) std::printf("%d steps failed\n", failed);
  return failed ? 1 : 0;
}
