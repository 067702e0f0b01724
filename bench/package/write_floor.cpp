// The floor under the installer's carving and expansion: writes the files of
// a package tree, with the same bytes, times and attributes, as plainly as a
// Windows program can (one CreateFileA, WriteFile in 64 KiB pieces,
// SetFileTime, CloseHandle each), reading them from one stream so that no
// reading cost hides in it.  Run under Wine beside the installer, in the same
// prefix, by bench/package/run.sh.
//
//   write_floor.exe LIST BLOB DESTINATION
//
// LIST has one line per entry: "d PATH" for a folder, "f SIZE FILETIME PATH"
// for a file (FILETIME in 100 ns units since 1601, PATH relative with "\"
// between folders, code page 932); BLOB holds the files' bytes one after
// another in LIST's order.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_floor LIST BLOB DESTINATION\n");
    return 2;
  }
  FILE* list = std::fopen(argv[1], "rb");
  HANDLE blob = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (list == nullptr || blob == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "write_floor: cannot open the list or the blob\n");
    return 1;
  }
  const std::string destination = argv[3];
  CreateDirectoryA(destination.c_str(), nullptr);
  std::vector<char> buffer(64 * 1024);
  char line[2048];
  while (std::fgets(line, sizeof line, list)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() < 3) continue;
    if (text[0] == 'd') {
      CreateDirectoryA((destination + "\\" + text.substr(2)).c_str(), nullptr);
      continue;
    }
    char* end = nullptr;
    unsigned long long size = std::strtoull(text.c_str() + 2, &end, 10);
    const unsigned long long ticks = std::strtoull(end, &end, 10);
    const std::string path = destination + "\\" + (end + 1);
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "write_floor: cannot create %s\n", path.c_str());
      return 1;
    }
    while (size > 0) {
      const DWORD count = size < buffer.size() ? static_cast<DWORD>(size) : static_cast<DWORD>(buffer.size());
      DWORD got = 0, put = 0;
      if (!ReadFile(blob, buffer.data(), count, &got, nullptr) || got != count ||
          !WriteFile(out, buffer.data(), count, &put, nullptr) || put != count) {
        std::fprintf(stderr, "write_floor: copy failed for %s\n", path.c_str());
        return 1;
      }
      size -= count;
    }
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SetFileTime(out, nullptr, nullptr, &time);
    CloseHandle(out);
  }
  CloseHandle(blob);
  std::fclose(list);
  return 0;
}
