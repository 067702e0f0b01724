// c: creating an archive from files and folders.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "lha/reader.hpp"
#include "lha/writer.hpp"
#include "tools/error.hpp"
#include "tools/host_text.hpp"
#include "tools/input_file.hpp"
#include "tools/output_file.hpp"
#include "tools/tree_walk.hpp"

namespace deziza::tools {
namespace {

namespace fs = std::filesystem;

using NameError = deziza::tools::ToolError;

// Applies the same StoredTime rule as addTree does for walked entries, so an input named directly
// and one found in a folder get their times alike.
std::int64_t modificationTime(const fs::path& path) {
    const auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    return deziza::tools::StoredTime(seconds, deziza::tools::SourceDateEpoch());
}

// Archive components of a path as given: relative parts kept, anything up
// to a root or a ".." dropped.  A folder named by nothing else ("." or
// "..") gives none: its contents are stored without its own name, as tar
// and zip store them.
std::vector<std::string> archiveComponents(const fs::path& input) {
    std::vector<fs::path> parts;
    for (const fs::path& part : input.lexically_normal().relative_path()) {
        // After normalisation ".." can stand only at the front: "a/../../x/y" becomes "../x/y" and
        // gives x and y.
        if (part == "..") {
            parts.clear();
        } else if (part != "." && !part.empty()) {
            parts.push_back(part);
        }
    }
    std::vector<std::string> components;
    for (const fs::path& part : parts) {
        const auto cp932 = deziza::tools::ComponentToCp932(part);
        if (!cp932) throw NameError("name \"" + part.string() + "\" cannot be written in CP932");
        components.push_back(*cp932);
    }
    return components;
}

// The name as stored, as `l` shows it.
std::string storedName(const std::vector<std::string>& components) {
    std::string joined;
    for (const std::string& component : components) joined += (joined.empty() ? "" : "/") + component;
    return deziza::tools::Cp932ToDisplay(joined);
}

// An archive this command may replace: one that starts with a member header.
bool isLhaArchive(const fs::path& path) {
    // A file that cannot be opened or parsed counts as no archive, as does one without a first
    // member, so CheckOutputPath refuses to replace it unless forced.
    try {
        deziza::tools::InputFile file(path);
        lha::ArchiveReader reader(file);
        return reader.next() != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the components by value and appends the parts of relative to that copy, so the caller can
// use the same prefix for each entry.
std::vector<std::string> withHostParts(std::vector<std::string> components, const fs::path& relative,
                                       const fs::path& shown) {
    for (const fs::path& part : relative) {
        const auto name = deziza::tools::ComponentToCp932(part);
        if (!name) throw NameError("name \"" + shown.string() + "\" cannot be written in CP932");
        components.push_back(*name);
    }
    return components;
}

void addFile(lha::ArchiveWriter& writer, const fs::path& path, const std::vector<std::string>& components,
             std::int64_t mtime, std::uint64_t size) {
    // The lambda holds its own copy of path, so it stays valid whenever the writer calls it, and
    // the file is not opened before that.
    writer.addFile(
        components, mtime, [path] { return std::make_unique<deziza::tools::InputFile>(path); }, size);
    std::cout << "a      " << storedName(components) << "\n";
}

// A file, or a folder and everything below it (the tools' one tree walk).
void addTree(lha::ArchiveWriter& writer, const fs::path& path, const std::vector<std::string>& components,
             bool followLinks) {
    // These tests follow links, so a link named on the command line is packed as what it leads to,
    // with or without followLinks; that option governs the links found inside a folder.
    if (!fs::is_directory(path)) {
        if (!fs::is_regular_file(path))
            throw NameError(deziza::tools::DisplayName(path) + ": neither a file nor a folder");
        addFile(writer, path, components, modificationTime(path), fs::file_size(path));
        return;
    }
    // The walk gives no entry for its root, so the folder is added here. Input "src" gives src,
    // src/a and so on, while "." has no components and gives just a and the rest.
    if (!components.empty()) writer.addFolder(components, modificationTime(path));
    const auto epoch = deziza::tools::SourceDateEpoch();
    deziza::tools::WalkOptions options;
    options.follow_links = followLinks;
    // The walk is complete before its first entry is written, so a bad link anywhere in this
    // folder stops the command before any of these members is added.
    for (const deziza::tools::TreeEntry& entry : deziza::tools::WalkTree(path, options)) {
        const auto parts = withHostParts(components, entry.relative, entry.path);
        const std::int64_t mtime = deziza::tools::StoredTime(entry.mtime, epoch);
        if (entry.is_folder) {
            writer.addFolder(parts, mtime);
        } else {
            addFile(writer, entry.path, parts, mtime, entry.size);
        }
    }
}

}  // namespace

ExitStatus createArchive(const fs::path& archive, const std::vector<fs::path>& inputs, bool followLinks, bool force,
                         const deziza::tools::Compression& compression) {
    std::error_code ec;
    // All inputs are checked before the output is touched. The status is that of the link itself,
    // so a dangling link passes the existence test and gets the more exact message below.
    for (const fs::path& input : inputs) {
        const std::string name = deziza::tools::DisplayName(input);
        const fs::file_status own = fs::symlink_status(input, ec);
        if (!fs::exists(own)) throw deziza::tools::ToolError(name + ": no such file or folder");
        if (fs::is_symlink(own)) {
            (void)fs::canonical(input, ec);
            if (ec == std::errc::too_many_symbolic_link_levels)
                throw deziza::tools::ToolError(name + ": a link that leads back to itself (a loop)");
            if (ec) throw deziza::tools::ToolError(name + ": a link that leads nowhere (" + ec.message() + ")");
        }
    }
    deziza::tools::OutputRules rules;
    // The output must not lie inside an input folder and must not be the same file as any other
    // input, so the two kinds go into separate lists.
    for (const fs::path& input : inputs) (fs::is_directory(input) ? rules.source_trees : rules.inputs).push_back(input);
    rules.kind = "an LHA archive";
    rules.is_kind = isLhaArchive;
    rules.force = force;
    deziza::tools::CheckOutputPath(archive, rules);
    // Must follow CheckOutputPath, as this creates the partial file. From here on an exception
    // makes the destructor of sink remove it, and an archive already there stays unchanged.
    deziza::tools::OutputFile sink(archive);
    try {
        lha::WriterOptions options;
        options.method = compression.method;
        options.level = compression.level;
        options.threads = deziza::tools::ThreadCount(compression);
        lha::ArchiveWriter writer(sink, options);
        for (const fs::path& input : inputs) addTree(writer, input, archiveComponents(input), followLinks);
        // Has to come before Commit, since the writer passes its output to sink and nothing can be
        // written after that.
        writer.finish();
    } catch (const lha::Error& error) {
        throw deziza::tools::ToolError(deziza::tools::DisplayName(archive) + ": " +
                                       deziza::tools::Cp932ToDisplay(error.what()));
    }
    // A listing that cannot be written fails the command: no archive.
    std::cout.flush();
    if (deziza::tools::StandardOutputFailed()) throw deziza::tools::StandardOutputError("standard output");
    // Only now does the archive take its final name, after the writer is gone and the listing is
    // known to be out.
    sink.Commit();
    return kSound;
}

}  // namespace deziza::tools
