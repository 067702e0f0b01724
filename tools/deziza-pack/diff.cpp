/*
 * Turns two release trees into the source folder of an update package. DiffReleases drives the
 * work: ReadTree lists both trees, CompareTrees sorts their entries into a Comparison,
 * CheckedUpdateScript makes the script from it, SourceWriter copies the files and PrintReport
 * shows the result. A Comparison holds plain pointers into the entry lists, so those lists must
 * outlive it and must not grow. The undo package takes the same path with the two lists swapped.
 * Names and scripts are checked before the first write.
 */
#include "diff.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <span>

#include "check_report.hpp"
#include "lha/path.hpp"
#include "tools/command_line.hpp"
#include "tools/confined_folder.hpp"
#include "tools/diff_script.hpp"
#include "tools/error.hpp"
#include "tools/host_text.hpp"
#include "tools/input_file.hpp"
#include "tools/name_rules.hpp"
#include "tools/plan.hpp"
#include "tools/script_check.hpp"
#include "tools/tree_walk.hpp"

namespace fs = std::filesystem;

namespace deziza::tools {
namespace {

using Components = std::vector<std::string>;

// The slash goes before a component once the path has text, so {"a", "b", "c.txt"} gives
// "a/b/c.txt" and an empty list gives "". CompareTrees folds this form to get its keys.
std::string JoinedPath(const Components& components) {
  std::string path;
  for (const auto& component : components) path += (path.empty() ? "" : "/") + component;
  return path;
}

// One entry of a release tree.
struct Entry {
  fs::path path;          // on the host
  fs::path relative;      // below the tree, as the host names it
  // One string per level, so size() is the depth: 1 means an entry at the top of the tree, which
  // is what --map and the `commands` test look for.
  Components components;  // CP932
  bool is_folder = false;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  bool empty_folder = false;  // a folder with nothing in it
};

// The tree as build reads a source folder: the same walk, the same CP932
// names and the same refusals of names Windows cannot hold.
std::vector<Entry> ReadTree(const fs::path& root, bool follow_links) {
  CheckInputFolder(root);
  WalkOptions walk;
  walk.follow_links = follow_links;
  std::vector<Entry> entries;
  NameRules names;
  for (const TreeEntry& found : WalkTree(root, walk)) {
    Entry entry;
    entry.path = found.path;
    entry.relative = found.relative;
    entry.components = Cp932Components(found.relative, found.path);
    entry.is_folder = found.is_folder;
    entry.size = found.size;
    entry.mtime = found.mtime;
    // Two entries whose names clash have to meet in the same NameRules, so one object serves the
    // whole tree. The result, which CheckedUpdateScript prints as a warning, is dropped here.
    names.Add(JoinedPath(entry.components), DisplayName(found.path));
    entries.push_back(std::move(entry));
  }
  // A folder is empty when no entry follows it inside it (folders come
  // before their contents).
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].is_folder) continue;
    const auto& folder = entries[i].components;
    // Looking at the next entry is enough because of that order. With "a" followed by "a/x", the
    // next is deeper and starts with "a", so "a" is not empty; followed by "b/x", it is. The tests
    // go from left to right: the first keeps i + 1 inside the list, and the size test keeps
    // std::equal from reading past the next entry's components.
    entries[i].empty_folder = i + 1 == entries.size() || entries[i + 1].components.size() <= folder.size() ||
                              !std::equal(folder.begin(), folder.end(), entries[i + 1].components.begin());
  }
  return entries;
}

// A name a script line must hold: a space would end the word.
void CheckScriptWord(const Components& components, const fs::path& shown) {
  // Applied to what the script has to place or create, where a space is fatal. Names that are to
  // be removed go through NameHasSpace instead and end in a warning.
  for (const auto& component : components) {
    if (component.find(' ') != std::string::npos)
      throw ToolError(DisplayName(shown) + ": a space in the name " + Cp932ToDisplay("\"" + component + "\"") +
                      ": a script line cannot name it (a space ends a word); rename it");
  }
}

// Sizes from the walk settle most differences without opening a file; equal sizes are then
// compared in blocks of 64 KiB (1 << 16). Times are not looked at.
bool SameBytes(const Entry& a, const Entry& b) {
  if (a.size != b.size) return false;
  InputFile first(a.path), second(b.path);
  std::vector<std::uint8_t> x(1 << 16), y(1 << 16);
  for (;;) {
    const std::size_t got = first.read(x);
    // A read may return fewer bytes than asked, so the second file is read until it has as many as
    // the first gave. If the first gives 65536 and the second 40000, the next read asks for 25536
    // at offset 40000. A read of 0 means the second file ended early.
    std::size_t other = 0;
    while (other < got) {
      const std::size_t more = second.read(std::span(y).subspan(other, got - other));
      if (more == 0) break;
      other += more;
    }
    if (other != got || !std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(got), y.begin())) return false;
    // The first file is at its end, and the second must be too. This catches a second file that
    // became longer after the walk took its size.
    if (got == 0) return second.read(y) == 0;
  }
}

// Reads to the end and throws the bytes away, so that a dry run opens and reads the same files a
// real run would copy.
void ReadThrough(const Entry& entry) {
  InputFile in(entry.path);
  std::vector<std::uint8_t> buffer(1 << 16);
  while (in.read(buffer) != 0) {
  }
}

// An argument (UTF-8, or CP932 as it stands) in CP932; `what` names it in a
// message, followed by its text ("--root ", "--map Ziviruze=").
std::string ArgumentCp932(const std::string& text, const std::string& what) {
  // A line break is refused along with text that has no CP932 form, because the argument becomes
  // part of a script line and the break would end that line.
  const ScriptText converted = ScriptTextToCp932(text);
  if (!converted.cp932 || converted.cp932->find_first_of("\r\n") != std::string::npos)
    throw ToolError(what + text + ": cannot be written in code page 932 (Shift_JIS)");
  return *converted.cp932;
}

// The order matters: the text is converted to CP932, then normalized, and the normalized form is
// what gets checked and returned. Messages quote the text as it was given, so the user recognizes
// it.
std::string Expression(const std::string& text, const std::string& what) {
  const std::string expression = NormalizedExpression(ArgumentCp932(text, what));
  if (const auto problem = InstallRootProblem(expression)) throw ToolError(what + text + ": " + *problem);
  return expression;
}

// Compares whole path elements, so "/r/old2" is not within "/r/old" although the strings share a
// beginning. A folder counts as within itself. weakly_canonical resolves links in the part of a
// path that exists and accepts a rest that does not, which a source folder still to be made needs.
bool IsWithin(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(fs::absolute(path, ec), ec);
  const fs::path b = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  auto p = a.begin();
  for (auto f = b.begin(); f != b.end(); ++f, ++p) {
    if (f->empty()) continue;
    if (p == a.end() || *p != *f) return false;
  }
  return true;
}

// The source folder must be new or an empty folder, and outside both trees.
void CheckSourceFolder(const DiffOptions& options) {
  const std::string name = DisplayName(options.out);
  // This runs before the trees are read. A source folder inside a tree would put the output among
  // the input that the tool compares and copies.
  for (const auto& tree : {options.old_tree, options.new_tree}) {
    if (IsWithin(options.out, tree))
      throw ToolError(name + ": inside the release tree " + DisplayName(tree) + "; write the source folder elsewhere");
  }
  std::error_code ec;
  // symlink_status looks at the link itself; status would follow it and report the folder behind
  // it, and the link test below would never hold.
  const fs::file_status own = fs::symlink_status(options.out, ec);
  // Tested before ec, because a path that does not exist can set ec as well, and here a missing
  // folder is a good answer.
  if (own.type() == fs::file_type::not_found) return;
  if (ec) ThrowSystemError("cannot examine", options.out, ec);
  if (own.type() == fs::file_type::symlink)
    throw ToolError(name + ": is a link; give a new folder (or an empty one) for the source folder");
  if (own.type() != fs::file_type::directory)
    throw ToolError(name + ": exists and is not a folder; give a new folder (or an empty one) for the source folder");
  fs::directory_iterator it(options.out, ec);
  if (ec) ThrowSystemError("cannot list", options.out, ec);
  // An iterator equal to the end iterator right after opening means that the folder has no
  // entries.
  if (it != fs::directory_iterator())
    throw ToolError(name + ": is not empty; give a new folder (or an empty one) for the source folder");
}

struct Placed {
  // Not owned: points into the list ReadTree returned, which has to stay alive and unmoved.
  const Entry* entry = nullptr;
  // False means that OLD has a file of this name with other bytes.
  bool is_new = false;
};

// Writes the source folder; removes what it wrote when anything fails.
class SourceWriter {
 public:
  explicit SourceWriter(const fs::path& out) : out_(out) {
    std::error_code ec;
    // Noted before anything is written, since it decides how much the destructor may remove: the
    // whole folder, or just its contents.
    created_ = !fs::exists(fs::symlink_status(out, ec));
  }
  // What was written stays (else the destructor removes it).
  void Keep() { done_ = true; }
  // Without Keep, which includes leaving by an exception, the output goes away. A folder that was
  // there before stays, emptied; CheckSourceFolder found it empty, so its contents can be treated
  // as this writer's.
  ~SourceWriter() {
    if (done_) return;
    std::error_code ec;
    if (created_) {
      fs::remove_all(out_, ec);
    } else {
      for (const auto& child : fs::directory_iterator(out_, ec)) fs::remove_all(child.path(), ec);
    }
  }

  // Copies the files in the order of the list and writes the script after them. Folders come into
  // being through the files in them, so an empty folder of NEW is not written here; the script
  // deals with it.
  void Write(const std::vector<Placed>& files, const std::string& script) {
    ConfinedFolder folder(out_);
    std::map<std::vector<fs::path>, std::int64_t> folder_times;
    for (const auto& placed : files) {
      const Entry& entry = *placed.entry;
      // The host's own names are used, split into path elements, and not the CP932 components, so
      // the copy is named as in the release tree.
      const std::vector<fs::path> host(entry.relative.begin(), entry.relative.end());
      ConfinedFile file = folder.NewFile(host);
      InputFile in(entry.path);
      std::vector<std::uint8_t> buffer(1 << 16);
      while (const std::size_t got = in.read(buffer)) file.write(std::span(buffer).first(got));
      // Set after the last write, because writing to the file would change its modification time
      // again.
      file.SetTime(static_cast<std::time_t>(entry.mtime));
      file.Close();
    }
    ConfinedFile commands = folder.NewFile({fs::path(std::string(kScriptName))});
    commands.write({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()});
    commands.Close();
  }

 private:
  fs::path out_;
  bool created_ = false;
  bool done_ = false;
};

// The script as the file holds it: UTF-8 for editors when build reads it
// back to the same CP932 bytes, else the CP932 bytes themselves.
std::string ScriptFileText(const std::string& cp932) {
  // The trip to UTF-8 and back is compared because CP932 has some characters under two codes; both
  // become one Unicode character, and only one of the codes comes back.
  if (const auto utf8 = Cp932ToUtf8(cp932); utf8 && ScriptTextToCp932(*utf8).cp932 == cp932) return *utf8;
  // The raw bytes need the same test: if they happened to form valid UTF-8, they could be read as
  // that and turn into other characters.
  if (ScriptTextToCp932(cp932).cp932 == cp932) return cp932;
  throw ToolError("the script cannot be written so that build reads it back as it is (" + Cp932ToDisplay(cp932) + ")");
}

}  // namespace

// The extern declaration in diff.hpp gives this constant external linkage; a namespace-scope const
// is otherwise local to its source file. The text restates rules that the code below carries out,
// such as the default root and the fate of dropped folders, so a change to either needs the other.
const std::string_view kDiffText =
    "diff compares two release trees, OLD (installed now) and NEW, as they lie under\n"
    "their install root, by bytes (a file whose time alone changed is the same file),\n"
    "and writes SRCDIR for build: every new or changed file of NEW in its folders and\n"
    "a `commands` script that places each one under the install root and removes\n"
    "the folders it came in, so that nothing stays in the scratch folder.  The\n"
    "script passes the script check; `plan` shows where each file goes.\n"
    "\n"
    "--root is the dir expression of the trees' root (default %voriv32, the program\n"
    "root); --map FOLDER=EXPRESSION sends a top folder elsewhere, e.g.\n"
    "--map Ziviruze=%ziviruze or --map sys=C:/$$$/sys.  A file OLD holds and NEW does\n"
    "not gets a `del` line in its folder's block: the package deletes it.  A folder\n"
    "NEW no longer has is removed by `rd` at the end when it is empty and its dir\n"
    "expression has a drive (C:/...); under a variable (%voriv32) it stays, warned\n"
    "about.  --keep-removed writes no del lines: each such file is warned about and\n"
    "stays installed.  --undo UNDOSRC also writes the source of the undo package,\n"
    "which takes a machine holding NEW back to OLD (OLD's bytes for what NEW changed\n"
    "or removed, del for what NEW added).  SRCDIR (and UNDOSRC) must be new or empty\n"
    "folders; nothing stays there when diff\n"
    "fails (after Ctrl-C a part may, without `commands`, which is written last, so\n"
    "build refuses it).  The trees are read as build reads SRCDIR (names, links, unreadable\n"
    "entries are refused with the same messages); --dry-run checks and prints\n"
    "without writing.\n";

void DiffCommandOptions(CLI::App& diff, DiffOptions& options) {
  // Makes a callback that stores the converted argument in one field. It keeps a reference to that
  // field, so `options` must live until the command line has been parsed.
  const auto path = [](std::filesystem::path& target) {
    return [&target](const std::string& value) { target = ArgumentPath(value); };
  };
  diff.add_option_function<std::string>("OLD", path(options.old_tree), "the release installed now")
      ->required()
      ->type_name("FOLDER");
  diff.add_option_function<std::string>("NEW", path(options.new_tree), "the release to install")
      ->required()
      ->type_name("FOLDER");
  diff.add_option_function<std::string>("--out", path(options.out), "the source folder to write (new or empty)")
      ->required()
      ->type_name("SRCDIR");
  diff.add_option("--root", options.root, "where the trees are installed, a dir expression (default %voriv32)")
      ->type_name("EXPR");
  // One value per --map keeps the option from swallowing a folder argument that follows it, and
  // TakeAll collects the values when the option is repeated.
  diff.add_option("--map", options.maps, "FOLDER=EXPRESSION: a top folder installed elsewhere (repeatable)")
      ->type_name("FOLDER=EXPR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  diff.add_option_function<std::string>("--undo", path(options.undo),
                                        "also the source folder of the undo package, NEW back to OLD (new or empty)")
      ->type_name("UNDOSRC");
  diff.add_flag("--keep-removed", options.keep_removed,
                "no del lines: what NEW no longer has stays installed (warned about)");
  diff.add_flag("--follow-links", options.follow_links, "also follow links leading out of the trees");
  diff.add_flag("--dry-run", options.dry_run, "print what would be written, write nothing");
  diff.add_flag("--json", options.json, "one JSON object per line, for tools");
}

namespace {

// The two trees compared: what the update places and what it leaves.
struct Comparison {
  std::vector<Placed> placed;                 // new or changed files of NEW
  std::vector<const Entry*> created;          // new folders with nothing in them
  // An empty folder of OLD that NEW lacks is in this list and in dropped_folders; a folder with
  // contents is only in dropped_folders.
  std::vector<const Entry*> removed;          // in OLD, not in NEW (files, and folders with nothing in them)
  std::vector<const Entry*> dropped_folders;  // every folder of OLD that NEW does not have
  std::size_t unchanged = 0;
  // A bool counts as 0 or 1 in the sum. The reports get the number of changed files as
  // placed.size() minus this.
  std::size_t Added() const {
    std::size_t added = 0;
    for (const auto& one : placed) added += one.is_new;
    return added;
  }
};

// The install roots: --root, and the top folders --map sends elsewhere
// (each a top folder of one of the trees).
InstallRoots ReadInstallRoots(const DiffOptions& options, const std::string& root,
                              const std::vector<Entry>& old_entries, const std::vector<Entry>& new_entries) {
  InstallRoots roots;
  roots.root = root;
  for (const auto& map : options.maps) {
    // The first equals sign splits the text, so the expression may hold others.
    // "Ziviruze=%ziviruze" splits at index 8 into "Ziviruze" and "%ziviruze"; an index of 0 would
    // mean no folder name.
    const auto equals = map.find('=');
    if (equals == std::string::npos || equals == 0)
      throw ToolError("--map " + map + ": give FOLDER=EXPRESSION, e.g. Ziviruze=%ziviruze");
    const std::string folder_text = map.substr(0, equals);
    const auto folder = ComponentToCp932(ArgumentPath(folder_text));
    if (!folder || folder_text.find_first_of("/\\") != std::string::npos)
      throw ToolError("--map " + map + ": " + folder_text + " is not the name of a top folder");
    const std::string expression = Expression(map.substr(equals + 1), "--map " + folder_text + "=");
    bool found = false;
    for (const auto* entries : {&old_entries, &new_entries}) {
      for (const auto& entry : *entries) {
        // Folded names are compared, so the argument need not be spelled exactly as the tree has
        // it.
        if (entry.components.size() != 1 || Folded(entry.components[0]) != Folded(*folder)) continue;
        if (!entry.is_folder)
          throw ToolError("--map " + map + ": " + DisplayName(entry.path) + " is a file, not a folder");
        // The search goes on after a match, so that a file of the same name at the top of the
        // other tree is still refused.
        found = true;
      }
    }
    if (!found)
      throw ToolError("--map " + map + ": neither " + DisplayName(options.old_tree) + " nor " +
                      DisplayName(options.new_tree) + " has a top folder " + folder_text);
    // Compared folded as well: two spellings of one folder would otherwise give it two targets.
    for (const auto& [earlier, _] : roots.top_folders) {
      if (Folded(earlier) == Folded(*folder)) throw ToolError("--map " + map + ": " + folder_text + " is mapped twice");
    }
    roots.top_folders.emplace_back(*folder, expression);
  }
  return roots;
}

// NEW against OLD by the names Windows compares and by bytes.
Comparison CompareTrees(const std::vector<Entry>& old_entries, const std::vector<Entry>& new_entries) {
  Comparison comparison;
  std::map<std::string, const Entry*> old_by_key;
  // ReadTree has passed these names through NameRules. Should two still fold to one key, emplace
  // keeps the first.
  for (const auto& entry : old_entries) old_by_key.emplace(Folded(JoinedPath(entry.components)), &entry);
  std::map<std::string, bool> in_new;
  for (const auto& entry : new_entries) {
    const std::string key = Folded(JoinedPath(entry.components));
    in_new.emplace(key, true);
    const auto old = old_by_key.find(key);
    const Entry* before = old == old_by_key.end() ? nullptr : old->second;
    // Folder against file is settled here, so SameBytes below is given two files.
    if (before && before->is_folder != entry.is_folder)
      throw ToolError(DisplayName(entry.path) + ": a " + (entry.is_folder ? "folder" : "file") + " in NEW, a " +
                      (before->is_folder ? "folder" : "file") + " in OLD (" + DisplayName(before->path) +
                      "); a script cannot remove the " + (before->is_folder ? "folder" : "file") + " installed there");
    if (entry.is_folder) {
      // A new folder with contents needs no entry of its own, because the entries inside it carry
      // its path.
      if (!before && entry.empty_folder) comparison.created.push_back(&entry);
      continue;
    }
    if (before && SameBytes(*before, entry)) {
      ++comparison.unchanged;
      continue;
    }
    // Reached by a file that OLD lacks or that differs in bytes; the null test tells the two apart
    // for the report.
    comparison.placed.push_back({&entry, before == nullptr});
  }
  for (const auto& entry : old_entries) {
    // A folder is named when nothing in it is (its files name it otherwise).
    if (in_new.count(Folded(JoinedPath(entry.components)))) continue;
    // If OLD holds "a" and "a/x" and NEW holds neither, "a" goes here and "a/x" goes to removed.
    // If "a" is empty, it goes to both.
    if (entry.is_folder) comparison.dropped_folders.push_back(&entry);
    if (!entry.is_folder || entry.empty_folder) comparison.removed.push_back(&entry);
  }
  return comparison;
}

// What becomes of a file or folder of OLD that NEW does not have.
enum class Fate {
  kDeleted,  // a del line removes the file
  kRemoved,  // an rd line removes the folder when it is empty
  kStays,    // no line can name it, or --keep-removed
};

// A name of OLD that no script word can hold (a space ends a word), or none.
bool NameHasSpace(const Components& components) {
  for (const auto& component : components)
    if (component.find(' ') != std::string::npos) return true;
  return false;
}

// The one place that decides what happens to an entry NEW lacks. The script and both reports ask
// it, so they agree. The first test comes before the others because --keep-removed and a space in
// the name hold for files and folders alike.
Fate FateOf(const DiffOptions& options, const Entry& entry, const InstallRoots& roots) {
  if (options.keep_removed || NameHasSpace(entry.components)) return Fate::kStays;
  if (!entry.is_folder) return Fate::kDeleted;
  return FolderRemovable(entry.components, roots) ? Fate::kRemoved : Fate::kStays;
}

// The script for what the source folder will hold, its names checked as
// build checks them and the script as the script check does; each file OLD
// holds and NEW does not gets a del line (warned about instead with
// --keep-removed, or when no word can name it).
std::string CheckedUpdateScript(const DiffOptions& options, const Comparison& comparison, const InstallRoots& roots) {
  std::vector<Components> files, new_folders;
  // What the script check is told the package holds: the script itself and the placed files. It
  // has to match what SourceWriter writes.
  std::vector<ScriptTreeEntry> tree{{std::string(kScriptName), false}};
  NameRules source_names;
  source_names.Add(std::string(kScriptName), DisplayName(options.out / std::string(kScriptName)));
  std::map<Components, bool> source_folders;
  // A pass of its own, so that a bad member name anywhere in the list is reported before the
  // checks for script words begin.
  for (const auto& [entry, is_new] : comparison.placed) CheckMemberName(entry->components, entry->path);
  for (const auto& [entry, is_new] : comparison.placed) {
    if (entry->components.size() == 1 && Folded(entry->components[0]) == Folded(kScriptName))
      throw ToolError(DisplayName(entry->path) +
                      ": a file named `commands` at the top of the tree would take the script's place in the package");
    CheckScriptWord(entry->components, entry->path);
    // Collects the folders above a file: "a/b/c.txt" gives "a" and then "a/b". The map drops
    // repeats and sorts a folder before those inside it.
    for (std::size_t depth = 1; depth < entry->components.size(); ++depth)
      source_folders.emplace(Components(entry->components.begin(), entry->components.begin() + depth), true);
    files.push_back(entry->components);
    tree.push_back({JoinedPath(entry->components), false});
  }
  // Folders are added before files, parents first, as a walk of the finished source folder would
  // meet them.
  for (const auto& [folder, _] : source_folders) {
    if (const auto warning = source_names.Add(JoinedPath(folder), DisplayName(options.out / JoinedPath(folder))))
      std::cerr << "deziza-pack: warning: " << *warning << "\n";
  }
  for (const auto& [entry, _] : comparison.placed) {
    if (const auto warning =
            source_names.Add(JoinedPath(entry->components), DisplayName(options.out / entry->relative)))
      std::cerr << "deziza-pack: warning: " << *warning << "\n";
  }
  // These folders are made by the script and are not in the source folder, so they enter neither
  // `tree` nor source_names.
  for (const Entry* folder : comparison.created) {
    CheckScriptWord(folder->components, folder->path);
    new_folders.push_back(folder->components);
  }
  std::vector<Components> removed, removed_folders;
  for (const Entry* entry : comparison.removed) {
    const Fate fate = FateOf(options, *entry, roots);
    if (fate == Fate::kDeleted) removed.push_back(entry->components);
    if (fate != Fate::kStays) continue;
    // The reasons are tried in the order FateOf tests them. What is left after the first two is a
    // folder whose target rd cannot name, since a file without a space would have been deleted.
    const std::string why =
        options.keep_removed ? "--keep-removed: no script line removes it"
        : NameHasSpace(entry->components)
            ? "a space in its name: no script line can name it (a space ends a word)"
            : "rd cannot name " + Cp932ToDisplay(TargetFolder(entry->components, roots)) + " (it reads no variable)";
    std::cerr << "deziza-pack: warning: " << DisplayName(entry->path) << (entry->is_folder ? " (a folder)" : "")
              << " is in OLD and not in NEW: " << why << "; it stays on the machines the update is installed on\n";
  }
  for (const Entry* folder : comparison.dropped_folders) {
    const Fate fate = FateOf(options, *folder, roots);
    // Folders with contents come here too: the del lines empty them, and an rd line can then
    // remove them.
    if (fate == Fate::kRemoved) removed_folders.push_back(folder->components);
    // An empty one is warned about above; here the folders that the del
    // lines empty and no line removes.
    if (fate == Fate::kStays && !folder->empty_folder && !options.keep_removed)
      std::cerr << "deziza-pack: warning: " << DisplayName(folder->path)
                << " (a folder) is in OLD and not in NEW: the package deletes its files, but "
                << (NameHasSpace(folder->components)
                        ? "no script line can name it (a space ends a word)"
                        : "rd cannot name " + Cp932ToDisplay(TargetFolder(folder->components, roots)) +
                              " (it reads no variable)")
                << "; the empty folder stays on the machines the update is installed on\n";
  }
  if (files.empty() && new_folders.empty() && removed.empty())
    throw ToolError(DisplayName(options.new_tree) + " holds no file that " + DisplayName(options.old_tree) +
                    " lacks or holds with other bytes: there is nothing to package");

  // Placed files, new folders and removals are handed over as paths in the trees; `roots` says
  // where each top folder is installed.
  const std::string script = WriteUpdateScript(files, new_folders, roots, removed, removed_folders);
  // The script is written to pass the check; anything it says is a fault here.
  for (const auto& diagnostic : CheckScript(script, tree))
    throw ToolError("the written script does not pass the script check: " + FormatDiagnostic(diagnostic));
  return script;
}

// What was compared and the script, shown (UTF-8 with json).
struct DiffReport {
  // The report borrows its data through references and must not outlive the arguments of
  // PrintReport.
  const DiffOptions& options;
  const Comparison& comparison;
  const InstallRoots& roots;
  std::vector<std::string> lines;  // the script's lines
  bool undo = false;               // the undo package's source (NEW back to OLD)

  std::string Shown(const std::string& cp932) const { return Cp932ToDisplay(cp932, options.json); }
  // Leaves out the last component, so "a/b.txt" asks for the target of "a" and a file at the top
  // asks for that of the tree's root. The entry must have at least one component.
  std::string FolderOf(const Entry& entry) const {
    return Shown(TargetFolder(Components(entry.components.begin(), entry.components.end() - 1), roots));
  }
  void PrintJson(std::ostream& report) const;
  void PrintText(std::ostream& report) const;
};

// Writes one object per entry, then a summary object that also holds the script as an array of
// lines. A slash at the end of a path marks a folder.
void DiffReport::PrintJson(std::ostream& report) const {
  for (const auto& [entry, is_new] : comparison.placed)
    report << "{\"status\":" << Json(is_new ? "new" : "changed")
           << ",\"path\":" << Json(Shown(JoinedPath(entry->components))) << ",\"folder\":" << Json(FolderOf(*entry))
           << "}\n";
  for (const Entry* folder : comparison.created)
    report << "{\"status\":\"created\",\"path\":" << Json(Shown(JoinedPath(folder->components)) + "/")
           << ",\"folder\":" << Json(Shown(TargetFolder(folder->components, roots))) << "}\n";
  for (const Entry* entry : comparison.removed)
    report << "{\"status\":\"removed\",\"path\":"
           << Json(Shown(JoinedPath(entry->components)) + (entry->is_folder ? "/" : ""))
           << ",\"by_package\":" << (FateOf(options, *entry, roots) == Fate::kStays ? "false" : "true") << "}\n";
  const std::size_t added = comparison.Added();
  // generic_u8string gives forward slashes on every platform. In C++20 its characters are char8_t,
  // so they are copied one by one into a std::string.
  const auto out_utf8 = options.out.generic_u8string();
  report << "{\"out\":" << Json(std::string(out_utf8.begin(), out_utf8.end()))
         << ",\"written\":" << (options.dry_run ? "false" : "true") << ",\"new\":" << added
         << ",\"changed\":" << comparison.placed.size() - added << ",\"created\":" << comparison.created.size()
         << ",\"unchanged\":" << comparison.unchanged << ",\"removed\":" << comparison.removed.size()
         << ",\"undo\":" << (undo ? "true" : "false") << ",\"script\":[";
  for (std::size_t i = 0; i < lines.size(); ++i) report << (i ? "," : "") << Json(lines[i]);
  report << "]}\n";
}

void DiffReport::PrintText(std::ostream& report) const {
  const auto& placed = comparison.placed;
  const std::size_t added = comparison.Added();
  // For the undo the options are already swapped: old_tree is the NEW release here, so the heading
  // reads from NEW back to OLD.
  if (undo)
    report << "undo, from " << DisplayName(options.old_tree) << " back to " << DisplayName(options.new_tree) << ":\n";
  for (const auto& [entry, is_new] : placed)
    report << (is_new ? "new      " : "changed  ") << Shown(JoinedPath(entry->components)) << " -> " << FolderOf(*entry)
           << "\n";
  for (const Entry* folder : comparison.created)
    report << "created  " << Shown(JoinedPath(folder->components)) << "/ -> "
           << Shown(TargetFolder(folder->components, roots)) << "\n";
  // A file can show as deleted, an emptied folder as removed by rd, and the rest as staying, so
  // the wording needs all three fates where the JSON has a yes or no.
  for (const Entry* entry : comparison.removed)
    report << "removed  " << Shown(JoinedPath(entry->components)) << (entry->is_folder ? "/" : "") << " ("
           << (FateOf(options, *entry, roots) == Fate::kDeleted   ? "deleted by the package"
               : FateOf(options, *entry, roots) == Fate::kRemoved ? "removed by the package"
                                                                  : "stays installed")
           << ")\n";
  report << placed.size() << " file" << (placed.size() == 1 ? "" : "s") << " to place (" << added << " new, "
         << placed.size() - added << " changed), " << comparison.unchanged << " unchanged, "
         << comparison.removed.size() << " removed\n"
         << "commands:\n";
  for (const auto& line : lines) report << "  " << line << "\n";
  if (options.dry_run)
    report << "dry run: nothing written to " << DisplayName(options.out) << "\n";
  else
    report << "wrote " << DisplayName(options.out) << ": " << placed.size() << " file"
           << (placed.size() == 1 ? "" : "s")
           << " and `commands`; next: deziza-pack build --installer Deziza.exe --out PACKAGE.exe "
           << DisplayName(options.out) << "\n";
}

// The undo's options: the trees swapped, written to --undo; it removes
// what NEW added whatever --keep-removed says.
DiffOptions UndoOptions(const DiffOptions& options) {
  DiffOptions undo = options;
  std::swap(undo.old_tree, undo.new_tree);
  undo.out = options.undo;
  // Cleared because the undo source gets no undo of its own.
  undo.undo.clear();
  undo.keep_removed = false;
  return undo;
}

void PrintReport(const DiffOptions& options, const Comparison& comparison, const InstallRoots& roots,
                 const std::string& script, bool undo, std::ostream& report) {
  DiffReport shown{options, comparison, roots, {}, undo};
  // Needs CRLF after every line, the last one included. "a\r\nb\r\n" gives ends at 1 and 4 and
  // starts at 0 and 3, and stops at 6. Without a final CRLF, end would be npos and end + 2 would
  // wrap around to 1.
  for (std::size_t start = 0; start < script.size();) {
    const auto end = script.find("\r\n", start);
    shown.lines.push_back(shown.Shown(script.substr(start, end - start)));
    start = end + 2;
  }
  if (options.json)
    shown.PrintJson(report);
  else
    shown.PrintText(report);
}

}  // namespace

// Read, compare, write the script and check it, write the source folder
// (and the undo's), report.
void DiffReleases(const DiffOptions& options, std::ostream& report) {
  // Checked first, so a bad --root is reported before any folder is looked at.
  const std::string root = Expression(options.root, "--root ");
  CheckSourceFolder(options);
  const bool with_undo = !options.undo.empty();
  const DiffOptions undo_options = UndoOptions(options);
  if (with_undo) {
    // The same check with the swapped options: their `out` is the --undo folder, and it must lie
    // outside both trees as well.
    CheckSourceFolder(undo_options);
    // Asked in both directions, as either folder could contain the other; equal paths are caught
    // too. Nested folders would put one package's source inside the other's.
    if (IsWithin(options.undo, options.out) || IsWithin(options.out, options.undo))
      throw ToolError(DisplayName(options.undo) + ": --undo and --out must be two folders, neither inside the other");
  }
  const std::vector<Entry> old_entries = ReadTree(options.old_tree, options.follow_links);
  const std::vector<Entry> new_entries = ReadTree(options.new_tree, options.follow_links);
  // Read once and used for both directions, since a top folder is installed in the same place
  // whichever release is on the machine.
  const InstallRoots roots = ReadInstallRoots(options, root, old_entries, new_entries);
  const Comparison comparison = CompareTrees(old_entries, new_entries);
  const std::string script = CheckedUpdateScript(options, comparison, roots);
  const std::string file_text = ScriptFileText(script);
  // Stays empty without --undo, so the dry run's second loop has nothing to read.
  Comparison undo_comparison;
  std::string undo_script;
  if (with_undo) {
    // Swapping the arguments makes NEW the installed side: files NEW added become removals, and
    // those it dropped are placed again from OLD.
    undo_comparison = CompareTrees(new_entries, old_entries);
    undo_script = CheckedUpdateScript(undo_options, undo_comparison, roots);
  }
  // Worked out before any writing, like file_text above, because ScriptFileText can still throw.
  const std::string undo_text = with_undo ? ScriptFileText(undo_script) : std::string();

  if (options.dry_run) {
    // What build would read must be readable.
    for (const auto& [entry, _] : comparison.placed) ReadThrough(*entry);
    for (const auto& [entry, _] : undo_comparison.placed) ReadThrough(*entry);
  } else {
    // Both or neither.
    SourceWriter writer(options.out);
    writer.Write(comparison.placed, file_text);
    if (with_undo) {
      // Runs while `writer` is not yet kept: if the undo fails, its own destructor and then that
      // of `writer` clear both folders. Calling writer.Keep() earlier would leave an update
      // without its undo.
      SourceWriter undo_writer(options.undo);
      undo_writer.Write(undo_comparison.placed, undo_text);
      undo_writer.Keep();
    }
    writer.Keep();
  }

  // Comes after the writing, so that the report does not say "wrote" for a run that failed.
  PrintReport(options, comparison, roots, script, false, report);
  if (with_undo) PrintReport(undo_options, undo_comparison, roots, undo_script, true, report);
}

}  // namespace deziza::tools
