// The current folder of a script run followed over the archive's tree, with
// the entries still there (platform-free).  The run starts in the scratch
// folder (the temporary folder's "Duverev", which holds the archive's root);
// cd moves the current folder, move takes files (and folders) away, rd
// removes empty folders.  Names are read as Windows reads them: "/" and "\"
// both separate, by code page 932 characters; ASCII letters fold; a trailing
// dot or space of a piece is dropped.  A folder outside the temporary folder
// (an absolute one, or one that is not the scratch folder) is not followed.
// The script check and the plan read a script through this one walker.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace deziza::script {

// The longest path Windows works on (MAX_PATH without the terminating NUL),
// in characters.
inline constexpr std::size_t kMaxPath = 259;

// The pieces of a path, empty ones kept; the 0x5C trail byte of a
// double-byte character (表) stays in its piece.
std::vector<std::string> SplitPath(std::string_view path);
// A name as Windows compares it: ASCII letters upper-cased, the bytes of a
// double-byte character never folded on their own.
std::string FoldedName(std::string_view cp932);
// The characters of a CP932 text (a double-byte character counts once), as
// Windows counts a path against its limits.
std::size_t CharacterCount(std::string_view cp932);
// A path from the root of a drive ("/x", "\x") or with a drive ("C:x").
bool IsAbsolute(std::string_view path);
// A path with a drive letter ("C:/x"; "C:x" too) or a network path
// ("//server/share"): it does not depend on the current folder's drive.
bool HasDrive(std::string_view path);

// One entry of the archive: its CP932 path ("voriv32/LAY/a.lay", no trailing
// "/") and whether it is a folder.  Folders that only hold members need not
// be listed; they are implied.
struct ArchiveEntry {
  std::string path;
  bool is_folder = false;
};

class FolderWalk {
 public:
  explicit FolderWalk(const std::vector<ArchiveEntry>& tree);

  enum class Where {
    kArchive,    // in the scratch folder or below: current_key()
    kTemporary,  // the temporary folder itself
    kOutside,    // anywhere else: not followed
  };
  struct Place {
    Where where = Where::kOutside;
    std::string key;  // kArchive: folded path from the archive's root ("" the scratch folder)
  };

  // Where name, relative to the current folder as written, leads.
  Place Resolve(std::string_view name) const;
  // What the run makes inside the archive's tree: the folder name (with the
  // folders on its way), or the file name (its folder must be there; a file
  // already there is replaced).  False where that fails: a file in the way,
  // a missing folder, a folder where a file goes, a name outside the archive
  // (nothing made).
  bool Make(std::string_view name, bool is_folder);

  enum class CdResult { kEntered, kNoFolder, kOutside };
  // cd NAME: the current folder moves when the folder is there; kNoFolder
  // leaves it (the installer stays where it is); kOutside leaves what is
  // followed (or stays outside).
  CdResult Cd(std::string_view name);

  struct Entry {
    bool found = false;    // in the archive's tree at all
    bool present = false;  // still there
    bool is_folder = false;
    std::size_t moved_at = 0;  // the line that took it away
    std::size_t children = 0;  // present entries directly inside
    std::string path;          // as the archive spells it
  };
  // The entry a name leads to (found false outside the archive).
  Entry Look(const Place& place) const;

  // move NAME at line: takes the entry away (a folder with what it holds).
  // Returns what was there before.
  Entry Take(const Place& place, std::size_t line);
  // rd NAME at line: removes the folder when it is there and empty.
  Entry Remove(const Place& place, std::size_t line);

  Where where() const { return where_; }
  const std::string& current_key() const { return current_; }
  // The current folder for people: "%TEMP%/Duverev/voriv32/LAY" (archive
  // spelling), "C:/x/sub" for a folder outside.  CP932.
  std::string CurrentPath() const;
  // The archive path of a key ("" for the scratch folder).
  const std::string& PathOf(const std::string& key) const;

  // What is left of the archive, in archive order: every file, and every
  // folder at the archive's root (which keeps the scratch folder).  The
  // script itself at the root and what the run made are not listed.
  std::vector<Entry> Left() const;

 private:
  struct Node {
    bool is_folder = false;
    std::string path;
    bool present = true;
    std::size_t children = 0;
    std::vector<std::string> child_keys;
    std::size_t moved_at = 0;
    bool made = false;  // made by the run (Make), not the archive's
  };
  // A piece of a path from the temporary folder: folded and as written.
  struct Piece {
    std::string key;
    std::string spelled;
  };
  // The pieces from the temporary folder name leads to; followed false for a
  // name outside it.
  std::vector<Piece> PiecesOf(std::string_view name, bool& followed) const;
  void Add(const std::string& path, bool is_folder);
  void TakeAway(const std::string& key, std::size_t line);
  Entry EntryOf(const Node& node) const;

  std::unordered_map<std::string, Node> nodes_;  // by folded path; "" is the root
  std::vector<std::string> order_;               // archive order
  Where where_ = Where::kArchive;
  std::string current_;  // kArchive: the current folder's key
  std::string outside_;  // kTemporary/kOutside: the current folder for people
};

}  // namespace deziza::script
