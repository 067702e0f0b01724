// The run records: the progress panel's whole text at the end of each run
// (or when a message box stopped it), one file per run in the folder
// "Voriv32UpdateRuns" beside the update history log, so that what a run did
// can be read after its dialog has closed.
//
//   C:/Voriv32/pgm/Voriv32UpdateRuns/20240305-140709-atl24240415.txt
//
// Named by the local time of the run's end and the package base name; the
// text is the panel's bytes (code page 932, CR LF between lines) unchanged.
// The newest kRunRecordsKept files are kept, older ones removed.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace deziza::record {

inline constexpr std::size_t kRunRecordsKept = 50;

// The records' folder for a history log path ("/" or "\" separated): the
// log's folder followed by "/Voriv32UpdateRuns".
std::string RunRecordFolder(const std::string& log_path);

// "YYYYMMDD-HHMMSS-NAME.txt" for a run ending at `now` (local time); the
// stamp is all zeros when the time cannot be converted.
std::string RunRecordName(std::time_t now, std::string_view package_base_name);

// Whether a file name has the form RunRecordName gives (the ".txt" in any case).
bool IsRunRecordName(std::string_view name);

// Of the record names in a folder, those to remove so that the `keep`
// newest stay: the names sort by their time stamps, oldest first.
std::vector<std::string> RunRecordsToRemove(std::vector<std::string> names, std::size_t keep);

enum class RunRecordOutcome {
  kSaved,
  kNoLocation,  // the machine has no place for the history log, so none for the records
  kNotSaved,    // the folder or the file could not be made or written
};

struct RunRecordResult {
  RunRecordOutcome outcome = RunRecordOutcome::kSaved;
  std::string path;  // the record's file; empty for kNoLocation
};

// Writes text as folder/name (folder created when missing; a file of that
// name replaced), then removes the oldest records beyond kRunRecordsKept.
// A file that cannot be made or fully written is removed again; nothing is
// thrown for it.  The removal of old records is not examined.
RunRecordResult SaveRunRecordIn(const std::string& folder, const std::string& name, std::string_view text);

// The run's record on this machine: beside the history log that
// HistoryLogPath gives for the process's platform class, named by `now` and
// the process's package base name.
RunRecordResult SaveRunRecord(std::string_view text, std::time_t now);

}  // namespace deziza::record
