// What the end-to-end tests of the update run share: files and folders,
// packages made with deziza-pack, and installers started with a temporary
// folder of their own (TMP and TEMP), so that every case has its own
// "temp.lzh" and scratch folder.
#pragma once

#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::runtest {

namespace drive = deziza::drive;

inline constexpr int kPanel = 1001;

using test::Exists;
using test::IsFolder;
using test::RemoveTree;
std::string ReadBytes(const std::string& path);
// Writes bytes to path, creating the folders on the way.
void WriteBytes(const std::string& path, std::string_view bytes);
// Runs a program and waits for it; returns its exit code.
DWORD RunProgram(const std::string& program, const std::string& arguments, const std::string& folder);
// Whether the access list of path allows Everyone (S-1-1-0) anything.
bool GrantsEveryone(const std::string& path);

// The suite's folders on the machine.
inline constexpr const char* kModernRoot = "C:\\Voriv32\\pgm";
inline constexpr const char* kLegacyRoot = "C:\\Program Files\\$$$";
inline constexpr const char* kBoardScreen = "c:\\boardscr";
// Where the runs' records go on the modern platform.
inline const std::string kRecords = std::string(kModernRoot) + "\\Voriv32UpdateRuns";

// The names of the files (not folders) in folder; none when it is missing.
std::set<std::string> FilesIn(const std::string& folder);

// The suite's folders on C: as a test found them: on destruction, those of
// them that did not exist then are removed again, with what is in them, so
// that no other test finds them.
class SuiteFoldersGuard {
 public:
  SuiteFoldersGuard();
  ~SuiteFoldersGuard();
  SuiteFoldersGuard(const SuiteFoldersGuard&) = delete;
  SuiteFoldersGuard& operator=(const SuiteFoldersGuard&) = delete;

 private:
  std::vector<std::string> missing_;
};

// One case: a fresh folder with start\ (where the package is started),
// tmp\ (its temporary folder) and src\ (the package's source).
class RunFolders {
 public:
  explicit RunFolders(const std::string& prefix);
  ~RunFolders();

  const std::string& Root() const { return root_; }
  const std::string& Start() const { return start_; }
  // With a trailing backslash, as GetTempPathA gives it.
  const std::string& Tmp() const { return tmp_; }
  std::string Scratch() const { return tmp_ + "Duverev"; }

  // A file of the package source ("/" between folders).
  void WriteSource(const std::string& relative, std::string_view bytes);
  // deziza-pack build of the source into folder\name (default: the start
  // folder), with more options of build when given ("--method lh6").
  std::string Pack(const std::string& name, const std::string& library = {}, const std::string& folder = {},
                   const std::string& options = {});
  // The installer bytes, an arbitrary archive region, a library image, and a
  // trailer naming them.
  std::string Assemble(const std::string& name, std::string_view archive, std::string_view library = {});

  // Starts a package with the given start folder (default: Start()) and
  // this case's temporary folder, and waits for its dialog.
  std::unique_ptr<drive::Installer> Launch(const std::string& exe, const std::string& start_folder = {}) const;

 private:
  std::string root_, start_, tmp_, src_;
};

// deziza-pack's standard output of one command (its arguments after the
// program), run in folder.
std::string PackOutput(const std::string& arguments, const std::string& folder);
// UTF-8 (plan --json) as code page 932 (the panel).
std::string Utf8ToCp932(const std::string& utf8);
// The string value of "key" in a JSON object line, or the strings of an
// array value, in code page 932 as the panel shows them; none when the line
// has no such key.
std::vector<std::string> JsonStrings(const std::string& line, const std::string& key);

// The panel's text as it ends after a completed run that reported the given
// number of failures (the count line, then the completion texts).
std::string CompletedTail(std::size_t failures = 0);

// The dialog after a completed run: the panel has the focus, the caret sits
// behind the last character and the last line is in view (gtest checks).
void ExpectCaretAtEnd(const drive::Installer& installer);

}  // namespace deziza::runtest
