// The fixed names of one update run, resolved against the process's current
// folder at the moment they are used.  Every part of the installer takes them
// from here; the install roots are in process_values.hpp.
#pragma once

namespace deziza::platform {

// The archive carved out of the package, in the temporary folder.
inline constexpr const char* kArchiveFileName = "temp.lzh";
// The archiver library image carried by some packages, in the start folder.
inline constexpr const char* kLibraryFileName = "UNLHA32.DLL";
// The scratch folder the archive is expanded into, in the temporary folder.
inline constexpr const char* kScratchFolderName = "Duverev";
// The update script at the archive's root.
inline constexpr const char* kScriptFileName = "commands";
// The update history log, in the program root or in c:/boardscr.
inline constexpr const char* kHistoryLogName = "Voriv32Update.log";
// The folder of the run records (the panel's text of each run), beside the log.
inline constexpr const char* kRunRecordFolderName = "Voriv32UpdateRuns";

}  // namespace deziza::platform
