// l, t and x: walking an archive.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "lha/path.hpp"
#include "lha/reader.hpp"
#include "package/member_path.hpp"
#include "package/signature.hpp"
#include "tools/confined_folder.hpp"
#include "tools/error.hpp"
#include "tools/host_text.hpp"
#include "tools/input_file.hpp"
#include "tools/member_time.hpp"
#include "tools/name_rules.hpp"

namespace deziza::tools {
namespace {

namespace fs = std::filesystem;

// Self-extracting archives keep their first header behind a stub.
constexpr std::uint32_t kPrefixSearch = 256 * 1024;

std::string memberPath(const lha::MemberHeader& h) {
    return deziza::tools::Cp932ToDisplay(deziza::package::MemberPath(h));
}

// The path check after leading separators: some Windows archivers store
// every name as "\dir\file", meant below the target folder (as lhasa and tar
// take them).  A drive letter or ".." is still refused.  Warns once.
lha::PathCheck checkStripped(const lha::MemberHeader& h, bool& warned) {
    std::vector<std::string> folder = h.folder;
    std::string name = h.name;
    std::size_t leading = 0;
    while (leading < folder.size() && folder[leading].empty()) ++leading;
    // Only the empty components in front go: {"", "", "dir"} gives leading = 2 and leaves {"dir"}.
    // An empty component further in stays for checkMemberPath to judge.
    folder.erase(folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(leading));
    bool strippedName = false;
    // With no folder left, the separators may sit in the name itself: "\file" gives start = 1 and
    // becomes "file". A name of separators alone gives npos and is emptied; an empty name stays
    // empty and does not count as stripped.
    if (folder.empty()) {
        const std::size_t start = name.find_first_not_of("/\\");
        strippedName = start != 0 && !name.empty();
        name.erase(0, start == std::string::npos ? name.size() : start);
    }
    if ((leading > 0 || strippedName) && !warned) {
        report("leading separators removed from member names");
        warned = true;
    }
    // The check must see the stripped parts, because x builds its host path from the components
    // returned here.
    return lha::checkMemberPath(folder, name, h.isSymlink());
}

void reportError(const std::string& what, const lha::Error& error) { report(what + ": " + error.what()); }

// The archive a file holds: an update package's archive region (found by
// its trailer, as the installer finds it), else the file itself, searched
// for its first header as self-extracting archives are.
class ArchiveFile final : public lha::Source {
public:
    explicit ArchiveFile(const fs::path& path) : path_(path) {
        deziza::tools::CheckInputFile(path, "archive");
        // Cleared so that a failed open cannot be explained by an error left over from an earlier
        // call.
        errno = 0;
        in_.open(path, std::ios::binary);
        if (!in_) deziza::tools::ThrowLastError("cannot open", path);
        in_.seekg(0, std::ios::end);
        const auto length = static_cast<std::uint64_t>(in_.tellg());
        // The callback reads through in_ at offsets of the locator's choosing, so the stream's
        // position and state are unknown afterwards.
        const auto located = deziza::package::LocatePackage(
            [this](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
                return deziza::tools::ReadStreamAt(in_, offset, buffer, size);
            },
            length);
        // Thrown before the commands enter their try blocks, so it goes to their caller and is not
        // worded as a member error.
        if (located.status == deziza::package::LocateStatus::kDamaged)
            throw deziza::tools::ToolError(deziza::tools::DisplayName(path) +
                                           ": damaged package: " + deziza::package::DescribeDamage(located.cause));
        std::uint64_t offset = 0;
        // Without a trailer the region is the whole file. In a package with a 1000-byte installer
        // and a 500-byte archive, offset becomes 1000 and left_ 500, so the library image and
        // trailer behind it are never read as members.
        left_ = length;
        package_ = located.status == deziza::package::LocateStatus::kFound;
        if (package_) {
            offset = static_cast<std::uint64_t>(located.trailer.archive_offset);
            left_ = static_cast<std::uint64_t>(located.trailer.archive_size);
        }
        // A read that hit the end leaves eof and fail bits set, and a seek on a failed stream does
        // nothing; clear must come first.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
    }

    std::size_t read(std::span<std::uint8_t> buffer) override {
        // Never asks beyond the region: with left_ = 300 and a 4096-byte buffer, want is 300. Once
        // left_ is 0, the call returns 0 as the end of the source.
        const std::size_t want = left_ < buffer.size() ? static_cast<std::size_t>(left_) : buffer.size();
        if (want == 0) return 0;
        errno = 0;
        in_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(want));
        // Only bad() is an error. A file that ends early sets eof and fail too, and is passed on
        // as a short count through gcount.
        if (in_.bad()) deziza::tools::ThrowLastError("cannot read", path_);
        const auto got = static_cast<std::size_t>(in_.gcount());
        left_ -= got;
        return got;
    }

    lha::ReaderOptions readerOptions() const {
        lha::ReaderOptions options;
        // In a package the stream already stands at the archive's start, so no search is allowed;
        // any other file may have up to 262144 bytes in front of its first header.
        options.prefixSearchLimit = package_ ? 0 : kPrefixSearch;
        return options;
    }

private:
    fs::path path_;
    std::ifstream in_;
    std::uint64_t left_ = 0;
    bool package_ = false;
};

// An error before the first member: the file is no archive at all.
void reportArchiveError(const fs::path& archive, const lha::Error& error, bool anyMember) {
    // After a member has been read, the same error means damage further on, so the file is not
    // called a non-archive.
    if (anyMember)
        reportError(deziza::tools::DisplayName(archive), error);
    else
        report(deziza::tools::DisplayName(archive) + ": not an LHA archive (no member header found: " + error.what() +
               ")");
}

// The member's components below the target folder, as x writes them;
// nothing (after saying why) when x refuses the member.
std::optional<std::vector<fs::path>> extractedComponents(const lha::MemberHeader& h, bool& warned) {
    // Built from the header as stored, so messages show the member's own name and not the stripped
    // one.
    const std::string shown = memberPath(h);
    const lha::PathCheck check = checkStripped(h, warned);
    if (!check.ok()) {
        report(shown + ": refused: " + deziza::tools::PathProblemText(check.problem));
        return std::nullopt;
    }
    std::vector<fs::path> components;
    // One component that cannot be converted refuses the whole member; a partial path is never
    // returned.
    for (const std::string& component : check.components) {
        const auto host = deziza::tools::Cp932ToComponent(component);
        if (!host) {
            report(shown + ": refused: name is not valid CP932");
            return std::nullopt;
        }
        components.push_back(*host);
    }
    return components;
}

std::string columns(const char* method, const std::string& original, const std::string& packed, const std::string& time,
                    const std::string& name) {
    // The fixed columns take 54 characters, and two 20-digit sizes would still need only 70. The
    // name is appended outside the buffer, so its length has no limit here.
    char line[96];
    std::snprintf(line, sizeof line, "%-7s %12s %12s %-19s ", method, original.c_str(), packed.c_str(), time.c_str());
    return line + name + "\n";
}

}  // namespace

// Goes to standard error, which keeps messages out of the listing and the per-member lines on
// standard output.
void report(const std::string& text) { std::cerr << "deziza-lha: " << text << "\n"; }

// Walks the headers only, without testing data or checking names, so a member that x would refuse
// is still listed.
ExitStatus listArchive(const fs::path& archive) {
    ArchiveFile source(archive);
    lha::ArchiveReader reader(source, source.readerOptions());
    bool anyMember = false;
    try {
        while (const lha::MemberHeader* h = reader.next()) {
            // The heading waits for the first member, so a file that fails before one prints no
            // table.
            if (!anyMember) std::cout << columns("method", "original", "packed", "time", "name");
            anyMember = true;
            std::cout << columns(h->methodId.c_str(), std::to_string(h->originalSize), std::to_string(h->packedSize),
                                 deziza::tools::FormatLocalTime(deziza::tools::MemberUnixTime(*h)), memberPath(*h));
        }
    } catch (const lha::Error& error) {
        reportArchiveError(archive, error, anyMember);
        return kDataError;
    }
    return kSound;
}

ExitStatus testArchive(const fs::path& archive) {
    ArchiveFile source(archive);
    lha::ArchiveReader reader(source, source.readerOptions());
    ExitStatus result = kSound;
    bool anyMember = false;
    // Lives across the whole walk, so the warning about leading separators appears once per run,
    // not per member.
    bool stripped = false;
    try {
        while (const lha::MemberHeader* h = reader.next()) {
            anyMember = true;
            try {
                // The data is tested before the name is checked; a member that fails here is
                // reported for its data alone.
                reader.test();
                // Sound data under a name x refuses is no sound member.
                if (!extractedComponents(*h, stripped)) {
                    result = kDataError;
                    continue;
                }
                std::cout << "OK     " << memberPath(*h) << "\n";
            } catch (const lha::Error& error) {
                // Caught inside the loop: the failed member sets the result and the walk goes on
                // to the next one.
                reportError(memberPath(*h), error);
                result = kDataError;
            }
        }
    } catch (const lha::Error& error) {
        // This error comes from next(), which yields no further header to go on with, so the walk
        // ends.
        reportArchiveError(archive, error, anyMember);
        return kDataError;
    }
    return result;
}

ExitStatus extractArchive(const fs::path& archive, const fs::path& target) {
    ArchiveFile source(archive);
    lha::ArchiveReader reader(source, source.readerOptions());
    deziza::tools::ConfinedFolder folder(target);
    ExitStatus result = kSound;
    bool stripped = false;
    bool anyMember = false;
    // Folder times are set last: writing into a folder changes its time.
    std::vector<std::pair<std::vector<fs::path>, std::time_t>> folderTimes;
    try {
        while (const lha::MemberHeader* h = reader.next()) {
            anyMember = true;
            const std::string shown = memberPath(*h);
            // Decided before anything is created, so a refused name leaves no file or folder
            // behind.
            const auto components = extractedComponents(*h, stripped);
            if (!components) {
                result = kDataError;
                continue;
            }
            try {
                if (h->isDirectory()) {
                    folder.MakeFolder(*components);
                    // A folder without a usable time is still made, but is not queued and keeps
                    // the time the host gives it.
                    if (const auto time = deziza::tools::MemberUnixTime(*h))
                        folderTimes.emplace_back(*components, static_cast<std::time_t>(*time));
                    continue;
                }
                deziza::tools::ConfinedFile file = folder.NewFile(*components);
                reader.extract(file);
                // Set after extract, since writing the data would change the time again, and
                // before Close, while the file is still open.
                if (const auto time = deziza::tools::MemberUnixTime(*h)) file.SetTime(static_cast<std::time_t>(*time));
                file.Close();
                std::cout << "x      " << shown << "\n";
            } catch (const deziza::tools::ToolError& error) {
                // A link or a file in the way below the target: this member
                // is refused, the others are still extracted.
                report(shown + ": refused: " + error.what());
                result = kDataError;
            } catch (const lha::Error& error) {
                // An error in the data skips SetTime, Close and the "x" line for this member.
                reportError(shown, error);
                result = kDataError;
            }
        }
    } catch (const lha::Error& error) {
        reportArchiveError(archive, error, anyMember);
        return kDataError;
    }
    // Runs in archive order, so if a folder is stored twice, the time of its later entry is the
    // one that remains.
    for (const auto& [components, time] : folderTimes) {
        try {
            folder.SetFolderTime(components, time);
        } catch (const deziza::tools::ToolError& error) {
            // A folder whose time cannot be set is reported and counted, and the remaining folders
            // are still done.
            report(error.what());
            result = kDataError;
        }
    }
    return result;
}

}  // namespace deziza::tools
