#include "platform/folder_chain.hpp"

#include <windows.h>

#include <string>

#include "platform/win32.hpp"

namespace deziza::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Position of the next separator at or after i, or the text's end.
std::size_t NextSeparator(std::string_view text, std::size_t i) {
  while (i < text.size() && !IsSeparator(text[i])) i += CharacterLength(text, i);
  return i;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// One folder whose parent exists.
bool MakeFolder(const std::string& path) {
  if (IsFolder(path)) return true;
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  // Another program may have made it in between.
  return IsFolder(path);
}

// Bytes at the start of path that name where it is rooted and are never
// created: "C:" (and its separator), one leading separator, or the server
// and share of a UNC name with the separator after them.
std::size_t RootLength(std::string_view path) {
  auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    std::size_t server_end = NextSeparator(path, 2);
    if (server_end == path.size()) return server_end;
    std::size_t share_end = NextSeparator(path, server_end + 1);
    return share_end == path.size() ? share_end : share_end + 1;
  }
  if (!path.empty() && IsSeparator(path[0])) return 1;
  return 0;
}

}  // namespace

bool CreateFolderChain(std::string_view folder) {
  if (folder.empty()) return false;
  const std::string path(folder);
  bool made_any = false;
  std::size_t piece_begin = RootLength(folder);
  while (piece_begin < folder.size()) {
    std::size_t piece_end = NextSeparator(folder, piece_begin);
    if (piece_end > piece_begin) {
      if (!MakeFolder(path.substr(0, piece_end))) return false;
      made_any = true;
    }
    piece_begin = piece_end + 1;
  }
  return made_any || IsFolder(path);
}

}  // namespace deziza::platform
