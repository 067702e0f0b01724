// The update history log "Voriv32Update.log": one line per package whose
// script ran to its end, appended, never read or rewritten.
//
//   2024/03/05 14:07:09 upd2024.exe<CR><LF>
//
// local date and time, a blank, the package base name and ".exe" whatever
// the package file's real extension.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/refusal.hpp"

namespace deziza::record {

// Whether something exists at a path (file or folder).
using PathProbe = bool (*)(const std::string& path);
bool PathExists(const std::string& path);

// Where the log goes, chosen afresh on every call: in the program root of
// the given platform class when that folder exists, else in "c:/boardscr"
// when that exists; empty when neither does.  The other class's program root
// is never tried.
std::string HistoryLogPath(bool legacy_platform, PathProbe exists = PathExists);

// The line for a run at `now` (local time): "%Y/%m/%d %H:%M:%S ", the base
// name, ".exe" and "\n" (written as CR LF).  The stamp is empty when the time
// cannot be converted.
std::string HistoryLine(std::time_t now, std::string_view package_base_name);

enum class HistoryOutcome {
  kWritten,
  kNoLocation,  // neither the program root nor c:/boardscr exists
  kNotOpened,   // the log could not be opened or created
};

struct HistoryResult {
  HistoryOutcome outcome = HistoryOutcome::kWritten;
  std::string log_path;        // empty for kNoLocation
  unsigned long os_error = 0;  // GetLastError() of the failed open
};

// Opens the log at log_path (created when missing, kept when present,
// others may read and write it meanwhile) and appends line at its end in one
// write.  A log that cannot be opened is a result, not an error: nothing is
// written.  A write that fails throws platform::FileError with the cause
// kDiskFull.
HistoryResult AppendHistoryLine(const std::string& log_path, std::string_view line);

// The run's history step: the time of the call, the log of this machine
// (HistoryLogPath for the process's platform class) and the process's package
// base name.  Refuses (kHistoryNotWritten, naming the log) when the log
// cannot be opened; passes when the line was written or the machine has no
// place for the log.  Reports nothing itself: the run tells the operator and
// goes on.
[[nodiscard]] platform::StepResult AppendUpdateHistory();

}  // namespace deziza::record
