// Expansion: unpacks "temp.lzh" into the scratch folder "Duverev" with the
// built-in LHA expander (no archiver library is loaded), deletes "temp.lzh"
// and makes the scratch folder the current folder.
#pragma once

#include <string>
#include <vector>

#include "lha/reader.hpp"

#include "platform/file.hpp"
#include "platform/refusal.hpp"

namespace deziza::package {

// Expands an LHA archive into a folder, both named relative to the current
// folder.  Every member's header is read and its path checked before
// anything is written; then the members are written with their folders,
// over what an earlier run left there, each checked by its CRC as it is
// written.  A refused archive places nothing: what the expansion wrote
// before it found a damaged member (or one it could not write) is removed
// again, and so it is before an error of the machine (a read error of the
// archive: platform::FileError) leaves it.  Refuses with
//   kExpanderUnavailable  not an LHA archive, or a method the expander lacks,
//   kDamagedMember        truncated or corrupt data, bad CRC,
//   kUnsafeMember         a member that would land outside the folder,
//   kCannotWrite          a file or folder that could not be written,
// naming the member (CP932, "/" between folders) or the path concerned, the
// archive's name where no member is concerned.
class LhaExpander {
 public:
  [[nodiscard]] platform::StepResult Extract(const std::string& archive_name, const std::string& destination);

 private:
  // Reads every member's header: checks its path and method.
  platform::StepResult CheckHeaders(const std::string& archive_name);
  // Writes every member under destination, checking each as it goes: a
  // reading thread decodes the archive, several writing threads write the
  // files (expand.cpp tells how the outcome stays that of one writer).
  platform::StepResult Write(const std::string& archive_name, const std::string& destination);
  void RemoveWhatWasMade();

  // The writing pass makes a member's folders and file in the member's turn,
  // the turns in archive order: only the writer whose turn it is touches
  // these two until every thread of the pass is joined.
  std::string made_folder_;        // the last folder chain made in the writing pass
  std::vector<std::string> made_;  // files and folders the writing pass created, in archive order
};

// Expands "temp.lzh" into the scratch folder (LhaExpander's refusals).  When
// it refuses, the current folder is still the temporary folder and
// "temp.lzh" stays.
[[nodiscard]] platform::StepResult ExpandArchive();

}  // namespace deziza::package
