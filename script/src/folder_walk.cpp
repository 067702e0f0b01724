// The current folder of a script run over the archive's tree (platform-free).
#include "script/folder_walk.hpp"

#include "lha/path.hpp"
#include "platform/suite_names.hpp"

namespace deziza::script {
namespace {

// Tracks a script's current folder and the archive entries still in place, without touching a
// disk. Nodes are keyed by their path below the scratch folder with ASCII letters upper-cased, the
// empty key being that folder itself. Resolve turns a name into the Place that Look, Take and
// Remove expect, and Cd moves the position later names start from. Entries taken away are marked
// but stay in the map, so a stored key, such as the current folder's, remains valid.
constexpr std::string_view kTemporaryFolder = "%TEMP%";

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string ParentKey(const std::string& key) {
  const auto slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// Windows drops a trailing dot or space of a name ("." and ".." stay).
void TrimName(std::string& piece) {
  if (piece == "." || piece == "..") return;
  while (!piece.empty() && (piece.back() == '.' || piece.back() == ' ')) piece.pop_back();
}

}  // namespace

std::vector<std::string> SplitPath(std::string_view path) {
  return lha::splitCp932Path(path, lha::Cp932Pairing::AnyNextByte);
}

std::string FoldedName(std::string_view cp932) {
  std::string key(cp932);
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    // The second byte of a pair can fall in a to z: 0x83 0x61 must stay as it is, or the key would
    // name another character.
    if (lha::cp932CharSize(key, i) == 2) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      key[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return key;
}

std::size_t CharacterCount(std::string_view cp932) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < cp932.size(); i += lha::cp932CharSize(cp932, i)) ++count;
  return count;
}

bool IsAbsolute(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]);
}

bool HasDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) return true;
  return path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\');
}

FolderWalk::FolderWalk(const std::vector<ArchiveEntry>& tree) {
  nodes_.emplace(std::string(), Node{true, "", true, 0, {}, 0});
  for (const auto& entry : tree) Add(entry.path, entry.is_folder);
}

void FolderWalk::Add(const std::string& path, bool is_folder) {
  std::string key = FoldedName(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  // The recursion below may have added this folder before its own entry comes. It is then counted
  // once, and being a folder wins over being a file.
  auto [it, added] = nodes_.emplace(key, Node{is_folder, path, true, 0, {}, 0});
  if (!added) {
    it->second.is_folder = it->second.is_folder || is_folder;
    return;
  }
  order_.push_back(key);
  if (key.empty()) return;
  const auto slash = path.rfind('/');
  // Adding "a/b/c.txt" adds "a/b" and "a" too, and stops at the root, which the constructor put
  // in. The parent must exist before at() looks it up.
  Add(slash == std::string::npos ? std::string() : path.substr(0, slash), true);
  Node& parent = nodes_.at(ParentKey(key));
  ++parent.children;
  parent.child_keys.push_back(key);
}

// Works on the text alone, so "x/../y" resolves whether or not x exists. An empty result with
// followed set is the temporary folder itself; with followed unset, the name could not be placed.
std::vector<FolderWalk::Piece> FolderWalk::PiecesOf(std::string_view name, bool& followed) const {
  followed = false;
  if (where_ == Where::kOutside || IsAbsolute(name)) return {};
  std::vector<Piece> path;  // from the temporary folder
  if (where_ == Where::kArchive) {
    path.push_back({FoldedName(platform::kScratchFolderName), std::string(platform::kScratchFolderName)});
    if (!current_.empty()) {
      const auto keys = SplitPath(current_);
      const auto spelled = SplitPath(nodes_.at(current_).path);
      for (std::size_t i = 0; i < keys.size(); ++i) path.push_back({keys[i], spelled[i]});
    }
  }
  for (auto& part : SplitPath(name)) {
    TrimName(part);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (path.empty()) return {};
      path.pop_back();
      continue;
    }
    path.push_back({FoldedName(part), part});
  }
  followed = true;
  return path;
}

// With current folder "A/B", the name "../c.txt" leaves the scratch folder, A and C.TXT, so the
// key is "A/C.TXT"; "../../.." empties the list and gives kTemporary.
FolderWalk::Place FolderWalk::Resolve(std::string_view name) const {
  bool followed = false;
  const std::vector<Piece> path = PiecesOf(name, followed);
  if (!followed) return {};
  if (path.empty()) return {Where::kTemporary, {}};
  if (path.front().key != FoldedName(platform::kScratchFolderName)) return {};
  std::string key;
  for (std::size_t i = 1; i < path.size(); ++i) key += (i > 1 ? "/" : "") + path[i].key;
  return {Where::kArchive, key};
}

// Existing parts are walked first and nothing is present below an absent folder, so a refusal
// comes before the first change to the tree.
bool FolderWalk::Make(std::string_view name, bool is_folder) {
  bool followed = false;
  const std::vector<Piece> path = PiecesOf(name, followed);
  if (!followed || path.size() < 2 || path.front().key != FoldedName(platform::kScratchFolderName)) return false;
  std::string key, spelled;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const std::string parent = key;
    key += (i > 1 ? "/" : "") + path[i].key;
    const bool last = i + 1 == path.size();
    const auto it = nodes_.find(key);
    if (it != nodes_.end() && it->second.present) {
      // The stored spelling wins for parts that exist: with "Data" in the tree, "data/New" is
      // recorded as "Data/New".
      spelled = it->second.path;
      // A folder on the way, or the file a file replaces.
      if (it->second.is_folder != (last ? is_folder : true)) return false;
      continue;
    }
    // A file's folder must be there; a folder's chain is made whole.
    if (!is_folder && !last) return false;
    spelled += (i > 1 ? "/" : "") + path[i].spelled;
    if (it == nodes_.end()) {
      nodes_.emplace(key, Node{last ? is_folder : true, spelled, true, 0, {}, 0, true});
      order_.push_back(key);
      nodes_.at(parent).child_keys.push_back(key);
    } else {
      // Made again where a line took an entry away: its parent lists it already.
      it->second = Node{last ? is_folder : true, spelled, true, 0, std::move(it->second.child_keys), 0, true};
    }
    // children counts present entries only, whereas child_keys also keeps those taken away, so an
    // entry made again raises the count without being listed twice.
    ++nodes_.at(parent).children;
  }
  return true;
}

FolderWalk::CdResult FolderWalk::Cd(std::string_view name) {
  const Place place = Resolve(name);
  switch (place.where) {
    case Where::kOutside:
      // CurrentPath reads where_, so the text is built before where_ changes. Once outside, a
      // relative name is just added: "C:/x" and then "y" give "C:/x/y".
      outside_ = IsAbsolute(name) ? std::string(name) : CurrentPath() + "/" + std::string(name);
      where_ = Where::kOutside;
      return CdResult::kOutside;
    case Where::kTemporary:
      where_ = Where::kTemporary;
      return CdResult::kEntered;
    case Where::kArchive:
      break;
  }
  const Entry entry = Look(place);
  if (!entry.present || !entry.is_folder) return CdResult::kNoFolder;
  where_ = Where::kArchive;
  current_ = place.key;
  return CdResult::kEntered;
}

FolderWalk::Entry FolderWalk::EntryOf(const Node& node) const {
  return {true, node.present, node.is_folder, node.moved_at, node.children, node.path};
}

// A key that was not listed gives the empty Entry. One taken away still gives its path and the
// line that took it, with present false.
FolderWalk::Entry FolderWalk::Look(const Place& place) const {
  if (place.where != Where::kArchive) return {};
  const auto it = nodes_.find(place.key);
  return it == nodes_.end() ? Entry{} : EntryOf(it->second);
}

// The key must not be empty: the root's parent key is empty too, so the root would lower its own
// count. Each child lowers this node's count as it goes, leaving a folder with zero.
void FolderWalk::TakeAway(const std::string& key, std::size_t line) {
  Node& node = nodes_.at(key);
  if (!node.present) return;
  // A folder goes with what it holds.
  for (const auto& child : node.child_keys) TakeAway(child, line);
  node.present = false;
  node.moved_at = line;
  --nodes_.at(ParentKey(key)).children;
}

FolderWalk::Entry FolderWalk::Take(const Place& place, std::size_t line) {
  const Entry before = Look(place);
  if (before.present && !place.key.empty()) TakeAway(place.key, line);
  return before;
}

FolderWalk::Entry FolderWalk::Remove(const Place& place, std::size_t line) {
  const Entry before = Look(place);
  // Only present entries count as children, so a folder whose files were all moved out can be
  // removed.
  if (before.present && before.is_folder && before.children == 0 && !place.key.empty()) TakeAway(place.key, line);
  return before;
}

std::string FolderWalk::CurrentPath() const {
  switch (where_) {
    case Where::kArchive: {
      std::string path = std::string(kTemporaryFolder) + "/" + platform::kScratchFolderName;
      if (!current_.empty()) path += "/" + nodes_.at(current_).path;
      return path;
    }
    case Where::kTemporary:
      return std::string(kTemporaryFolder);
    case Where::kOutside:
      break;
  }
  return outside_;
}

const std::string& FolderWalk::PathOf(const std::string& key) const { return nodes_.at(key).path; }

std::vector<FolderWalk::Entry> FolderWalk::Left() const {
  const std::string script = FoldedName(platform::kScriptFileName);
  std::vector<Entry> left;
  for (const auto& key : order_) {
    const Node& node = nodes_.at(key);
    // Files are reported at any depth, folders only at the top level: an untouched "a/b/c.txt"
    // gives the file and "a", but not "a/b".
    if (node.present && !node.made && !key.empty() && key != script && (!node.is_folder || ParentKey(key).empty()))
      left.push_back(EntryOf(node));
  }
  return left;
}

}  // namespace deziza::script
