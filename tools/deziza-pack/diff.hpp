// deziza-pack diff: the source folder of an update package made from two
// release trees, with its `commands` script.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "script/line_model.hpp"

namespace CLI {
class App;
}

namespace deziza::tools {

struct DiffOptions {
  std::filesystem::path old_tree;  // the release installed now
  std::filesystem::path new_tree;  // the release to install
  std::filesystem::path out;       // the source folder to write (new, or an empty folder)
  std::string root =
      std::string(script::kProgramRootVariable);  // where the trees are installed (a dir expression; UTF-8 or CP932)
  std::vector<std::string> maps;                  // "FOLDER=EXPRESSION": a top folder installed elsewhere
  std::filesystem::path undo;                     // when set: the undo package's source folder (NEW back to OLD)
  bool keep_removed = false;                      // no del lines: what NEW drops stays installed (warned about)
  bool follow_links = false;                      // also follow links leading out of the trees
  bool dry_run = false;                           // print what would be written, write nothing
  bool json = false;                              // one JSON object a line (UTF-8)
};

// The paragraph of diff's help.
extern const std::string_view kDiffText;

// Declares diff's options on its subcommand, filling `options` when parsed.
void DiffCommandOptions(CLI::App& diff, DiffOptions& options);

// Compares the trees by bytes (times alone do not count) and writes `out`:
// every new or changed file of NEW in its folders, and a `commands` that
// places each at its path under the install roots, deletes each file OLD
// holds and NEW does not (del; with `keep_removed` only warned about on
// stderr) and leaves nothing in the scratch folder; a folder NEW drops is
// removed by rd where its dir expression has a drive, else warned about.
// With `undo`, also the source of the package from NEW back to OLD.
// Prints what it writes (or would write) to `report`.  Refuses the names,
// links and unreadable entries that build refuses, with build's messages;
// throws ToolError.  Nothing is left at `out` when it fails.
void DiffReleases(const DiffOptions& options, std::ostream& report);

}  // namespace deziza::tools
