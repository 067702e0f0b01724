// c: creating an archive from files and folders.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "file_streams.hpp"
#include "tools/host_text.hpp"
#include "tools/output_file.hpp"
#include "lha/writer.hpp"

namespace deziza_lha {
namespace {

namespace fs = std::filesystem;

class NameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::int64_t modificationTime(const fs::path& path) {
    const auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

// Archive components of a path as given: relative parts kept, anything up
// to a root or a ".." dropped.
std::vector<std::string> archiveComponents(const fs::path& input) {
    std::vector<fs::path> parts;
    for (const fs::path& part : input.lexically_normal().relative_path()) {
        if (part == "..") {
            parts.clear();
        } else if (part != "." && !part.empty()) {
            parts.push_back(part);
        }
    }
    if (parts.empty()) parts.push_back(fs::absolute(input).lexically_normal().filename());
    std::vector<std::string> components;
    for (const fs::path& part : parts) {
        const auto cp932 = deziza::tools::ComponentToCp932(part);
        if (!cp932) throw NameError("name \"" + part.string() + "\" cannot be written in CP932");
        components.push_back(*cp932);
    }
    return components;
}

void addTree(lha::ArchiveWriter& writer, const fs::path& path, std::vector<std::string> components) {
    if (fs::is_directory(path)) {
        writer.addFolder(components, modificationTime(path));
        std::vector<fs::path> children;
        for (const fs::directory_entry& entry : fs::directory_iterator(path)) children.push_back(entry.path());
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children) {
            const auto name = deziza::tools::ComponentToCp932(child.filename());
            if (!name) throw NameError("name \"" + child.string() + "\" cannot be written in CP932");
            std::vector<std::string> childComponents = components;
            childComponents.push_back(*name);
            addTree(writer, child, std::move(childComponents));
        }
        return;
    }
    if (!fs::is_regular_file(path)) {
        std::cerr << path.string() << ": skipped (not a regular file or folder)\n";
        return;
    }
    FileSource source(path);
    writer.addFile(components, modificationTime(path), source);
    std::cout << "a      " << path.string() << "\n";
}

}  // namespace

int createArchive(const fs::path& archive, const std::vector<fs::path>& inputs) {
    for (const fs::path& input : inputs) {
        if (!fs::exists(input)) {
            std::cerr << input.string() << ": not found\n";
            return kUsage;
        }
    }
    try {
        deziza::tools::OutputRules rules;
        for (const fs::path& input : inputs) (fs::is_directory(input) ? rules.source_trees : rules.inputs).push_back(input);
        deziza::tools::CheckOutputPath(archive, rules);
        deziza::tools::OutputFile sink(archive);
        lha::ArchiveWriter writer(sink);
        for (const fs::path& input : inputs) addTree(writer, input, archiveComponents(input));
        writer.finish();
        sink.Commit();
    } catch (const std::exception& error) {
        if (const auto* lhaError = dynamic_cast<const lha::Error*>(&error)) {
            std::cerr << archive.string() << ": " << lha::errorName(lhaError->code()) << ": " << error.what() << "\n";
        } else {
            std::cerr << archive.string() << ": " << error.what() << "\n";
        }
        return kDataError;
    }
    return kSound;
}

}  // namespace deziza_lha
