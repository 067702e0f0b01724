// The one walk of a source folder, shared by `deziza-pack build` and
// `deziza-lha c`.  Nothing is skipped silently: an entry that cannot be
// listed or examined, a FIFO, device or socket, and a link the rule below
// refuses are errors naming the entry.
//
// Links: a link (to a file or to a folder) whose target lies inside the
// folder being walked is followed and its target packed under the link's
// name; a link that leads out of the folder is refused unless follow_links
// is set; a dangling link and a link to a folder that contains it (a loop)
// are always refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace deziza::tools {

struct TreeEntry {
  std::filesystem::path path;      // root / relative, as the host names it
  std::filesystem::path relative;  // below the root
  bool is_folder = false;
  std::uint64_t size = 0;          // files only
  std::int64_t mtime = 0;          // seconds since 1970 UTC
};

struct WalkOptions {
  bool follow_links = false;  // also follow links that leave the folder
};

// Everything below root (root itself not included), each folder before its
// contents, the entries of a folder in name order.  Throws ToolError.
std::vector<TreeEntry> WalkTree(const std::filesystem::path& root, const WalkOptions& options);

}  // namespace deziza::tools
