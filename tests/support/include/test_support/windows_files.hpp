// Files and folders of the test prefix, for the Windows tests of every
// folder: whether something is there, removing a tree, and a scratch folder
// of its own for one test (made fresh, removed with all it holds, the
// process's current folder put back, whatever the test did).
#pragma once

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace deziza::test {

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Removes a file, or a folder with all it holds (read-only files
// included); nothing when there is nothing at path.
inline void RemoveTree(const std::string& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!IsFolder(path)) {
    DeleteFileA(path.c_str());
    return;
  }
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      if (name != "." && name != "..") RemoveTree(path + "\\" + name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(path.c_str());
}

// The bytes of the file at path, or nothing when it cannot be opened.
inline std::optional<std::string> ReadWholeFile(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(h);
  return data;
}

// Calls visit(relative, found) for every file and folder below path, each
// folder before what is in it: relative is "/"-separated, a folder's ends in
// "/", found is what FindNextFileA gave.
template <typename Visit>
void WalkTree(const std::string& path, Visit&& visit, const std::string& prefix = "") {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      visit(prefix + name + "/", data);
      WalkTree(path + "\\" + name, visit, prefix + name + "/");
    } else {
      visit(prefix + name, data);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

inline std::string CurrentFolder() {
  char buffer[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof buffer, buffer);
  return buffer;
}

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) : previous_(CurrentFolder()) {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof temp, temp);
    path_ = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId());
    RemoveTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    SetCurrentDirectoryA(previous_.c_str());
    RemoveTree(path_);
  }

  // Windows path of the folder, without a final separator.
  const std::string& Path() const noexcept { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }

  // Makes the folders of relative and a file there with content; a name
  // ending in "/" is a folder.
  void Make(const std::string& relative, const std::string& content = "") const {
    std::string path = path_;
    std::size_t start = 0;
    for (;;) {
      std::size_t slash = relative.find('/', start);
      if (slash == std::string::npos) break;
      path += "\\" + relative.substr(start, slash - start);
      CreateDirectoryA(path.c_str(), nullptr);
      start = slash + 1;
    }
    if (start == relative.size()) return;
    HANDLE h = CreateFileA((path + "\\" + relative.substr(start)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
  }

  // Content of a file, or "(none)" when there is no such file.
  std::string Content(const std::string& relative) const { return ReadWholeFile(*this / relative).value_or("(none)"); }

  // Every file and folder below, "/"-separated, folders with a final "/",
  // sorted and joined by single spaces: "dest/ dest/a.dll src/"; with
  // contents, each file followed by "=" and its content: "dest/a.dll=new".
  std::string Listing(bool with_contents = false) const {
    std::vector<std::string> names;
    WalkTree(path_, [&](const std::string& name, const WIN32_FIND_DATAA&) { names.push_back(name); });
    if (with_contents) {
      for (auto& name : names) {
        if (name.back() != '/') name += "=" + Content(name);
      }
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
  }

 private:
  std::string previous_;
  std::string path_;
};

}  // namespace deziza::test
