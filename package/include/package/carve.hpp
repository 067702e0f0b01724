// Carving: copies the archive out of the installer's own file into
// "temp.lzh" in the temporary folder, and the archiver library image into the
// start folder when the package carries one and nothing is there yet.
#pragma once

#include <string>

#include "platform/refusal.hpp"

namespace deziza::package {

// What carving fixes for the rest of one run.
struct RunFiles {
  std::string start_folder;      // the current folder when carving began
  std::string library_path;      // start folder + "\UNLHA32.DLL"; empty when that does not fit in MAX_PATH
  bool library_written = false;  // this run wrote the library image there
  std::string temporary_folder;  // GetTempPathA; the current folder from now on
  std::string own_path;          // the package: the running installer
};

// Refuses (kNotPacked, kDamagedPackage) when the package is not packed or its
// trailer is damaged; nothing has been written then.  Passes with "temp.lzh"
// complete and closed in the temporary folder, which is the current folder.
// File errors are thrown as platform::FileError.
[[nodiscard]] platform::StepResult CarvePayload(RunFiles& run);

}  // namespace deziza::package
