/*
 * Saves the text of one run as its own file in a folder beside the history log, then deletes the
 * oldest such files beyond a fixed number. SaveRunRecord works out folder and name and leaves the
 * disk work to SaveRunRecordIn. The file name ties the steps together: RunRecordName puts a
 * fixed-width stamp first, IsRunRecordName recognises that shape, and RunRecordsToRemove sorts by
 * it. A failed open or write comes back as an outcome.
 */
#include "record/run_record.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/errors.hpp"
#include "platform/file.hpp"
#include "platform/process_values.hpp"
#include "platform/suite_names.hpp"
#include "record/update_history.hpp"

namespace deziza::record {

namespace platform = deziza::platform;

namespace {

constexpr std::string_view kExtension = ".txt";
// "YYYYMMDD-HHMMSS-"
constexpr std::size_t kStampLength = 16;

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Other files and subfolders are left out, so the pruning in SaveRunRecordIn never sees them. A
// folder that cannot be searched gives an empty list.
std::vector<std::string> RecordNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "/*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsRunRecordName(found.cFileName))
      names.emplace_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return names;
}

}  // namespace

std::string RunRecordFolder(const std::string& log_path) {
  const std::size_t slash = log_path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string(".") : log_path.substr(0, slash);
  return folder + "/" + platform::kRunRecordFolderName;
}

std::string RunRecordName(std::time_t now, std::string_view package_base_name) {
  std::array<char, 32> stamp{};
  std::size_t length = 0;
  if (const std::tm* local = std::localtime(&now)) {
    length = std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S-", local);
  }
  // When the time cannot be converted the length is 0, and zeros keep the shape IsRunRecordName
  // tests for.
  std::string name = length == kStampLength ? std::string(stamp.data(), length) : std::string("00000000-000000-");
  name.append(package_base_name);
  name.append(kExtension);
  return name;
}

bool IsRunRecordName(std::string_view name) {
  // 16 stamp characters plus 4 for the extension: a name needs at least 21, which also keeps the
  // fixed positions below in range.
  if (name.size() <= kStampLength + kExtension.size()) return false;
  if (!AllDigits(name.substr(0, 8)) || name[8] != '-' || !AllDigits(name.substr(9, 6)) || name[15] != '-') return false;
  const std::string_view extension = name.substr(name.size() - kExtension.size());
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(extension[i])) != kExtension[i]) return false;
  }
  return true;
}

std::vector<std::string> RunRecordsToRemove(std::vector<std::string> names, std::size_t keep) {
  std::sort(names.begin(), names.end());
  // Without this test the unsigned subtraction below would wrap round. With 12 names and keep 10,
  // the first 2 in sorted order, the earliest stamps, are returned.
  if (names.size() <= keep) return {};
  names.resize(names.size() - keep);
  return names;
}

RunRecordResult SaveRunRecordIn(const std::string& folder, const std::string& name, std::string_view text) {
  const std::string path = folder + "/" + name;
  CreateDirectoryA(folder.c_str(), nullptr);  // already there, or the open below says why not
  platform::File file;
  if (!file.Open(path, platform::File::kCreate | platform::File::kWrite)) return {RunRecordOutcome::kNotSaved, path};
  try {
    file.Write(text.data(), text.size());
  } catch (const platform::FileError&) {
    // Closed before the delete, because an open handle can make Windows refuse it; no half-written
    // record should stay.
    file.Close();
    DeleteFileA(path.c_str());
    return {RunRecordOutcome::kNotSaved, path};
  }
  file.Close();
  // Pruning follows a completed save, so the new file is already in the listing and a failed save
  // costs no older record.
  for (const std::string& old : RunRecordsToRemove(RecordNamesIn(folder), kRunRecordsKept))
    DeleteFileA((folder + "/" + old).c_str());
  return {RunRecordOutcome::kSaved, path};
}

RunRecordResult SaveRunRecord(std::string_view text, std::time_t now) {
  const std::string log_path = HistoryLogPath(platform::IsLegacyPlatform());
  if (log_path.empty()) return {RunRecordOutcome::kNoLocation, {}};
  return SaveRunRecordIn(RunRecordFolder(log_path), RunRecordName(now, platform::PackageBaseName()), text);
}

}  // namespace deziza::record
