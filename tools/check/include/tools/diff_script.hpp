// The `commands` script that deziza-pack diff writes: it places each file of
// the update's source folder at its place under the install roots and leaves
// nothing behind in the scratch folder.  No files are read here; names and
// folder expressions are CP932.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "script/line_model.hpp"

namespace deziza::tools {

// Where the release tree is installed: the folder expression of its root
// ("%voriv32", "C:/$$$/sys"), and other expressions for some of its top
// folders ("Ziviruze" -> "%ziviruze").
struct InstallRoots {
  std::string root = std::string(script::kProgramRootVariable);
  std::vector<std::pair<std::string, std::string>> top_folders;  // folder name -> expression
};

// Why `expression` cannot stand as an install root in a dir line, or
// nothing.  It must be a variable of dir (with sub-folders when the variable
// takes them) or a folder with a drive letter ("C:/..."), without spaces (a
// space ends a script word).  Call after NormalizedExpression().
std::optional<std::string> InstallRootProblem(const std::string& expression);

// "\" turned into "/" (by CP932 characters), empty components and a "/" at
// the end dropped; a bare drive keeps its "/" ("C:/").
std::string NormalizedExpression(const std::string& expression);

// The dir expression of a folder of the tree (components from its root, CP932).
// Throws ToolError when the folder lies below a top folder sent to a variable
// that takes no sub-folders (%font, %mast).
std::string TargetFolder(const std::vector<std::string>& folder, const InstallRoots& roots);

// The script, CP932 with CR LF line ends: `files` (each the components of a
// file of the source folder, from its root) moved to their target folders;
// one `dir` line for each of `new_folders` (folders with nothing to place
// that are to exist after the update), then for each folder holding files a
// `cd` into it (one line, however deep), its `dir` line and one `move` per
// file; a `cd` back to the scratch folder and an `rd` for every folder,
// deepest first.  No file name carries a folder part, so that no move
// depends on a folder existing below the target.  The names are those of one
// tree: no two of them are one name on Windows (NameRules).
// `removed` (files of the installed tree that the update drops) each get a
// `del` line in their folder's block, after its moves; a folder with nothing
// to place gets its `dir` line with a third word, so that it is not created
// where it is missing.  `removed_folders` (folders the update drops, their
// files among `removed`) are removed by `rd` at the end, deepest first, when
// FolderRemovable; the others stay.
std::string WriteUpdateScript(const std::vector<std::vector<std::string>>& files,
                              const std::vector<std::vector<std::string>>& new_folders, const InstallRoots& roots,
                              const std::vector<std::vector<std::string>>& removed = {},
                              const std::vector<std::vector<std::string>>& removed_folders = {});

// Whether the script can remove an installed folder of the tree: rd takes
// its folder as written, so only a folder whose dir expression is a path
// with a drive (no variable) can be named to it.
bool FolderRemovable(const std::vector<std::string>& folder, const InstallRoots& roots);

// The third word of a dir line that sets a folder without creating it.
inline constexpr std::string_view kDoNotCreate = "-nmd";

}  // namespace deziza::tools
