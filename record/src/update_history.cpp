/*
 * Chooses the log's folder, builds the line for a run and appends it. AppendUpdateHistory joins
 * the three steps using the process's own values, while the functions below it take theirs as
 * arguments and so can run without them. An open that fails travels back as a result and becomes a
 * refusal; a failed write leaves as an exception instead.
 */
#include "record/update_history.hpp"

#include <array>

#include "platform/errors.hpp"
#include "platform/file.hpp"
#include "platform/process_values.hpp"
#include "platform/suite_names.hpp"
#include "platform/win32.hpp"

namespace deziza::record {

namespace platform = deziza::platform;

namespace {

constexpr const char* kBoardScreenFolder = "c:/boardscr";

}  // namespace

bool PathExists(const std::string& path) { return platform::PathFileExists(path); }

// The second folder is probed when the first is missing, so a present program root wins even if
// both exist. Nothing is created here.
std::string HistoryLogPath(bool legacy_platform, PathProbe exists) {
  const std::string root(legacy_platform ? platform::kLegacyProgramRoot : platform::kModernProgramRoot);
  std::string folder;
  if (exists(root)) {
    folder = root;
  } else if (exists(kBoardScreenFolder)) {
    folder = kBoardScreenFolder;
  } else {
    return {};
  }
  return folder + "/" + platform::kHistoryLogName;
}

std::string HistoryLine(std::time_t now, std::string_view package_base_name) {
  std::array<char, 128> stamp{};
  std::size_t length = 0;
  if (const std::tm* local = std::localtime(&now)) {
    length = std::strftime(stamp.data(), stamp.size(), "%Y/%m/%d %H:%M:%S ", local);
  }
  // With length 0 the line starts directly with the base name; a four-digit year gives 20 stamp
  // characters, the closing blank included.
  std::string line(stamp.data(), length);
  line.append(package_base_name);
  line.append(".exe\n");
  return line;
}

HistoryResult AppendHistoryLine(const std::string& log_path, std::string_view line) {
  platform::StdioFile log;
  // kNoTruncate keeps the earlier lines when kCreate meets an existing log.
  if (!log.Open(log_path, platform::File::kCreate | platform::File::kNoTruncate | platform::File::kWrite |
                              platform::File::kShareDenyNone | platform::File::kAppend)) {
    return {HistoryOutcome::kNotOpened, log_path, log.LastOpenError()};
  }
  try {
    // One write for the whole line: another program appending at the same
    // time cannot cut into it.
    log.WriteString(line);
  } catch (const platform::FileError& e) {
    // Thrown again to carry the log's path and one fixed cause; the system's error code is passed
    // on unchanged.
    throw platform::FileError(platform::FileError::Cause::kDiskFull, log_path, e.OsError());
  }
  log.Close();
  return {HistoryOutcome::kWritten, log_path, 0};
}

platform::StepResult AppendUpdateHistory() {
  const std::time_t now = std::time(nullptr);
  const std::string log_path = HistoryLogPath(platform::IsLegacyPlatform());
  // No place for the log counts as a pass, so the caller cannot tell it from a written line.
  if (log_path.empty()) return std::nullopt;
  const HistoryResult result = AppendHistoryLine(log_path, HistoryLine(now, platform::PackageBaseName()));
  if (result.outcome == HistoryOutcome::kNotOpened)
    return platform::Refusal{platform::RefusalReason::kHistoryNotWritten, result.log_path};
  return std::nullopt;
}

}  // namespace deziza::record
