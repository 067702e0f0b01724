// Expansion: unpacks "temp.lzh" into the scratch folder "Duverev" with the
// built-in LHA expander (no archiver library is loaded), deletes "temp.lzh"
// and makes the scratch folder the current folder.
#pragma once

#include <string>
#include <vector>

#include "lha/reader.hpp"

#include "platform/reporter.hpp"

namespace deziza::package {

// Expands an LHA archive into a folder, both named relative to the current
// folder.  The whole archive is read and checked first (every member's path
// and CRC); only a sound archive is written, members with their folders,
// over what an earlier run left there.
class LhaExpander {
 public:
  enum class Outcome {
    kExpanded,
    kNotAnArchive,   // not an LHA archive, or a method the expander lacks
    kDamaged,        // truncated or corrupt data, bad CRC
    kUnsafeName,     // a member that would land outside the folder
    kWriteFailed,    // a file or folder could not be written
  };

  Outcome Extract(const std::string& archive_name, const std::string& destination);

  // The member (CP932, "/" between folders) or path that the outcome names.
  const std::string& Subject() const noexcept { return subject_; }
  // The codec's own description of a fault (ASCII, for logs and tests).
  const std::string& Detail() const noexcept { return detail_; }

 private:
  // Reads the whole archive; checks every member, and places it under
  // *destination when one is given.
  Outcome Walk(const std::string& archive_name, const std::string* destination);
  Outcome Place(lha::ArchiveReader& reader, const lha::MemberHeader& member, const std::vector<std::string>& parts,
                const std::string& destination);

  std::string subject_;
  std::string detail_;
};

// Returns false, after reporting, when the archive cannot be expanded; the
// current folder is then still the temporary folder and "temp.lzh" stays.
bool ExpandArchive(platform::Reporter& reporter);

}  // namespace deziza::package
