// Compiled to code page 932.
#include "run_support.hpp"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "package/trailer.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {

// Lists plain file names without their path, in sorted order. A folder that is missing or cannot
// be listed gives an empty set, so a caller can take one listing before a run and another after it
// and pick out the names that are new.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    // Subfolders are left out, and with them the "." and ".." entries that the search also
    // returns.
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

// A file that cannot be opened reads as an empty string, just like an empty file; a test that must
// tell the two apart has to ask Exists as well.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, replaces a file that is already there, and throws DriveError if
// the stream reports a failure.
void WriteBytes(const std::string& path, std::string_view bytes) {
  // The last separator, character by character: a trail byte 0x5C (表) is none.
  std::size_t slash = std::string::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i]))) {
      // Steps over the trail byte. In "C:\t\表.lay" the lead byte 0x95 is at index 5 and 0x5C at 6,
      // so slash stays 4 and the folder made is "C:\t".
      ++i;
    } else if (path[i] == '\\' || path[i] == '/') {
      slash = i;
    }
  }
  // A bare file name has no folder to make.
  if (slash != std::string::npos) drive::MakeFolders(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) throw drive::DriveError("cannot write " + path);
}

// Returns the exit code and throws only if the program does not start. A program still running
// after two minutes is left running and yields STILL_ACTIVE (259), which Pack takes for a failed
// build.
DWORD RunProgram(const std::string& program, const std::string& arguments, const std::string& folder) {
  PROCESS_INFORMATION process{};
  if (!drive::StartProcess(program, "\"" + program + "\" " + arguments, CREATE_NO_WINDOW, nullptr, folder, process)) {
    throw drive::DriveError("cannot start " + program + ": " + std::to_string(GetLastError()));
  }
  WaitForSingleObject(process.hProcess, 120000);
  DWORD code = 9999;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// Looks for an entry in the file's access list that allows Everyone at least one right; deny
// entries are not weighed against it. An access list that cannot be read gives false.
bool GrantsEveryone(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  bool found = false;
  for (DWORD i = 0; dacl && i < dacl->AceCount && !found; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    // The cast below fits only this entry type; other types may lay out their fields differently.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The SID is stored inside the entry itself, and SidStart is merely its first four bytes,
    // hence the address.
    found = EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), everyone) && allowed->Mask != 0;
  }
  FreeSid(everyone);
  // dacl points into descriptor, so the descriptor can be freed only after the loop.
  LocalFree(descriptor);
  return found;
}

// Notes which suite folders are absent now; the destructor removes just those, and folders that
// were there before stay. The guard must therefore exist before a test makes any of them: as a
// fixture member it is built ahead of SetUp.
SuiteFoldersGuard::SuiteFoldersGuard() {
  // Parents before children, so that removing them in reverse leaves no parent behind.
  for (const char* folder : {"C:\\Voriv32", kModernRoot, kLegacyRoot, kBoardScreen}) {
    if (!Exists(folder)) missing_.emplace_back(folder);
  }
}

SuiteFoldersGuard::~SuiteFoldersGuard() {
  for (auto it = missing_.rbegin(); it != missing_.rend(); ++it) RemoveTree(*it);
}

// Packages go to start, the installer's temporary files to tmp and the package's contents to src.
// tmp_ ends with a separator because callers append file names to it directly.
RunFolders::RunFolders(const std::string& prefix) {
  root_ = drive::MakeScratchFolder(prefix);
  start_ = root_ + "\\start";
  tmp_ = root_ + "\\tmp\\";
  src_ = root_ + "\\src";
  for (const std::string& folder : {start_, tmp_, src_}) drive::MakeFolders(folder);
}

// Declare a RunFolders before the installers launched from it: locals are destroyed in reverse
// order, so the folders then outlast them.
RunFolders::~RunFolders() { RemoveTree(root_); }

void RunFolders::WriteSource(const std::string& relative, std::string_view bytes) {
  std::string path = src_ + "\\";
  // Replacing byte by byte is sound in code page 932, since no trail byte there has the value of
  // '/'.
  for (char c : relative) path += c == '/' ? '\\' : c;
  WriteBytes(path, bytes);
}

std::string RunFolders::Pack(const std::string& name, const std::string& library, const std::string& folder,
                             const std::string& options) {
  const std::string out = (folder.empty() ? start_ : folder) + "\\" + name;
  // --force: the tests run scripts with faults on purpose.
  std::string args = "build --force --installer \"" + std::string(DEZIZA_EXE) + "\" --out \"" + out + "\"";
  if (!library.empty()) args += " --library \"" + library + "\"";
  if (!options.empty()) args += " " + options;
  args += " \"" + src_ + "\"";
  const DWORD code = RunProgram(DEZIZA_PACK, args, root_);
  if (code != 0) throw drive::DriveError("deziza-pack build failed for " + out + ": " + std::to_string(code));
  return out;
}

// Joins a package by hand, without deziza-pack, so that a test can choose the archive and library
// bytes freely. The order is installer, archive, library, trailer.
std::string RunFolders::Assemble(const std::string& name, std::string_view archive, std::string_view library) {
  // The trailer takes its first size from bytes before anything is appended. With an installer of
  // 1000 bytes, an archive of 200 and no library it holds 1000, 200, 0.
  std::string bytes = ReadBytes(DEZIZA_EXE);
  package::PackageTrailer trailer{static_cast<std::int32_t>(bytes.size()), static_cast<std::int32_t>(archive.size()),
                                  static_cast<std::int32_t>(library.size())};
  bytes.append(archive);
  bytes.append(library);
  const auto encoded = package::EncodeTrailer(trailer);
  bytes.append(encoded.begin(), encoded.end());
  const std::string path = start_ + "\\" + name;
  WriteBytes(path, bytes);
  return path;
}

// Returns only once the dialog is up. TMP and TEMP both name tmp_, which keeps the run's temporary
// files inside this object's root.
std::unique_ptr<drive::Installer> RunFolders::Launch(const std::string& exe, const std::string& start_folder) const {
  const std::string environment = drive::EnvironmentWith({{"TMP", tmp_}, {"TEMP", tmp_}});
  auto installer = std::make_unique<drive::Installer>(exe, start_folder.empty() ? start_ : start_folder, environment);
  installer->WaitForDialog();
  return installer;
}

// The dialog after a completed run: the panel has the focus, the caret sits
// behind the last character and the last line is in view.
void ExpectCaretAtEnd(const drive::Installer& installer) {
  HWND panel = installer.Control(kPanel);
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(installer.Dialog(), nullptr), &info));
  EXPECT_EQ(info.hwndFocus, panel);
  const std::string text = installer.ControlText(kPanel);
  // The selection is counted in characters, the text in bytes: "処理" is four bytes but two
  // characters.
  const int characters = MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  DWORD_PTR selection = 0;
  ASSERT_TRUE(SendMessageTimeoutA(panel, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selection));
  // Start and end being equal means a bare caret with nothing selected. Each is a 16-bit half of
  // the result, so the check suits panels below 65536 characters.
  EXPECT_EQ(LOWORD(selection), characters);
  EXPECT_EQ(HIWORD(selection), characters);
  DWORD_PTR lines = 0, last_line_start = 0, position = 0;
  SendMessageTimeoutA(panel, EM_GETLINECOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &lines);
  SendMessageTimeoutA(panel, EM_LINEINDEX, lines - 1, 0, SMTO_ABORTIFHUNG, 5000, &last_line_start);
  SendMessageTimeoutA(panel, EM_POSFROMCHAR, last_line_start, 0, SMTO_ABORTIFHUNG, 5000, &position);
  RECT client;
  GetClientRect(panel, &client);
  const short y = static_cast<short>(HIWORD(position));
  EXPECT_GE(y, 0) << "the last line is above the view";
  EXPECT_LT(y, client.bottom) << "the last line is below the view";
}

// With no failures the count line is absent altogether, not shown as 0.
std::string CompletedTail(std::size_t failures) {
  std::string tail;
  if (failures != 0)
    tail = test::texts::kFailureCountBefore + std::to_string(failures) + test::texts::kFailureCountAfter;
  return tail + "処理が完了しました\r\n【終了】ボタンをクリックして終了して下さい";
}

// Captures standard output through the file plan.out, which each call for the same folder
// overwrites. The exit code is not looked at.
std::string PackOutput(const std::string& arguments, const std::string& folder) {
  const std::string out = folder + "\\plan.out";
  // The handle must be inheritable, or the child could not write to it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw drive::DriveError("cannot create " + out);
  std::string command = "\"" + std::string(DEZIZA_PACK) + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(DEZIZA_PACK, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      folder.c_str(), &startup, &process);
  // The child holds its own inherited copy, so this one can go at once, on the failure path too.
  CloseHandle(file);
  if (!started) throw drive::DriveError("cannot start deziza-pack");
  WaitForSingleObject(process.hProcess, 120000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ReadBytes(out);
}

// Converts by way of UTF-16. Each conversion runs twice, first for the size and then for the
// bytes; explicit lengths keep terminators out of the result.
std::string Utf8ToCp932(const std::string& utf8) {
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wide_size);
  const int size = WideCharToMultiByte(932, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string cp932(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(932, 0, wide.data(), wide_size, cp932.data(), size, nullptr, nullptr);
  return cp932;
}

// Reads the first occurrence of key in a line of compact JSON: one value for a string, all
// elements for an array of strings, none if the key is absent.
std::vector<std::string> JsonStrings(const std::string& line, const std::string& key) {
  std::vector<std::string> values;
  std::size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return values;
  // Skips the key, its two quotes and the colon. In {"move":["a"]} the match is at 1, and 1 + 4 +
  // 3 = 8 is the bracket.
  at += key.size() + 3;
  const bool array = line[at] == '[';
  // Without this, the search for a quote would run on into the next key and return its name.
  if (array && line.compare(at, 2, "[]") == 0) return values;
  do {
    at = line.find('"', at);
    if (at == std::string::npos) break;
    std::string value;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      // Drops the backslash and takes the next character as it is, so an escaped quote does not
      // end the value.
      if (line[at] == '\\') ++at;
      value += line[at];
    }
    values.push_back(Utf8ToCp932(value));
    ++at;
  } while (array && line[at] == ',');
  return values;
}

}  // namespace deziza::runtest
