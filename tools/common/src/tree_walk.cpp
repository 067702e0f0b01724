/*
 * Lists everything below a folder as a flat vector, each folder ahead of its contents and the
 * names sorted within each folder. WalkTree starts a Walker, whose Walk reads one folder and calls
 * Visit for each name; Visit checks links, records an entry and calls Walk again for a folder. The
 * open_folders vector passed along holds the canonical paths of the folders being walked and
 * serves to detect loops. The first problem throws and ends the whole walk.
 */
#include "tools/tree_walk.hpp"

#include <algorithm>
#include <chrono>

#include "tools/error.hpp"
#include "tools/host_text.hpp"

namespace fs = std::filesystem;

namespace deziza::tools {
namespace {

// The cast cuts towards zero, so 12.9 seconds gives 12 and a time half a second before 1970 gives
// 0.
std::int64_t UnixSeconds(fs::file_time_type time) {
  const auto sys = std::chrono::file_clock::to_sys(time);
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

// Both paths must be canonical, as components are compared exactly as spelled.
bool IsWithin(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

class Walker {
 public:
  Walker(const fs::path& root, const WalkOptions& options) : root_(root), options_(options) {
    std::error_code ec;
    canonical_root_ = fs::canonical(root, ec);
    if (ec) ThrowSystemError("cannot read", root, ec);
  }

  void Walk(const fs::path& folder, const fs::path& relative, std::vector<fs::path>& open_folders) {
    std::error_code ec;
    // The names are collected and sorted before any is visited, so the result does not depend on
    // the order in which the file system lists them.
    std::vector<fs::path> names;
    fs::directory_iterator it(folder, ec);
    if (ec) ThrowSystemError("cannot list", folder, ec);
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) ThrowSystemError("cannot list", folder, ec);
      names.push_back(it->path().filename());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // reaching its own check; this one catches that error.
    if (ec) ThrowSystemError("cannot list", folder, ec);
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) Visit(folder / name, relative / name, open_folders);
  }

  std::vector<TreeEntry> entries;

 private:
  void Visit(const fs::path& path, const fs::path& relative, std::vector<fs::path>& open_folders) {
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (ec) ThrowSystemError("cannot examine", path, ec);
    if (fs::is_symlink(own)) {
      // The target is resolved here even when links are followed, so that a dangling or circular
      // link gets a message of its own.
      const fs::path target = fs::canonical(path, ec);
      if (ec == std::errc::too_many_symbolic_link_levels)
        throw ToolError(DisplayName(path) + ": a link that leads back to itself (a loop)");
      if (ec) throw ToolError(DisplayName(path) + ": a link that leads nowhere (" + ec.message() + ")");
      // A link that stays within the root is accepted without the option, and its target is then
      // listed under the link's own name.
      if (!options_.follow_links && !IsWithin(target, canonical_root_))
        throw ToolError(DisplayName(path) + ": a link that leads out of the folder (to " + DisplayName(target) +
                        "); give --follow-links to pack what it leads to");
    }
    // Unlike the status above, this one follows links, so from here on a link is treated as what
    // it leads to.
    const fs::file_status status = fs::status(path, ec);
    if (ec) ThrowSystemError("cannot examine", path, ec);
    TreeEntry entry;
    entry.path = path;
    entry.relative = relative;
    entry.mtime = UnixSeconds(fs::last_write_time(path, ec));
    if (ec) ThrowSystemError("cannot examine", path, ec);
    if (fs::is_directory(status)) {
      const fs::path target = fs::canonical(path, ec);
      if (ec) ThrowSystemError("cannot examine", path, ec);
      // Only folders on the way down to this one are compared. With /r/a/up leading to /r, the
      // list holds /r and /r/a, so /r is found and refused. Two sibling links to one folder are no
      // loop, and both are walked.
      if (std::find(open_folders.begin(), open_folders.end(), target) != open_folders.end())
        throw ToolError(DisplayName(path) + ": a link to a folder that contains it (a loop)");
      entry.is_folder = true;
      entries.push_back(entry);
      open_folders.push_back(target);
      Walk(path, relative, open_folders);
      // Leaves the list as the caller had it, so that siblings are not compared with a folder
      // already finished.
      open_folders.pop_back();
    } else if (fs::is_regular_file(status)) {
      entry.size = fs::file_size(path, ec);
      if (ec) ThrowSystemError("cannot examine", path, ec);
      entries.push_back(entry);
    } else {
      throw ToolError(DisplayName(path) + ": neither a file nor a folder (a FIFO, device or socket)");
    }
  }

 public:
  const fs::path& canonical_root() const { return canonical_root_; }

 private:
  fs::path root_;
  fs::path canonical_root_;
  WalkOptions options_;
};

}  // namespace

std::vector<TreeEntry> WalkTree(const fs::path& root, const WalkOptions& options) {
  Walker walker(root, options);
  // The root starts the list so that a link back to it is caught; it gets no entry of its own.
  std::vector<fs::path> open_folders = {walker.canonical_root()};
  walker.Walk(root, fs::path(), open_folders);
  return std::move(walker.entries);
}

}  // namespace deziza::tools
