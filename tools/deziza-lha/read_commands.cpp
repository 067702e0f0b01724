// l, t and x: walking an archive.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "commands.hpp"
#include "file_streams.hpp"
#include "lha/path.hpp"
#include "lha/reader.hpp"
#include "package/member_path.hpp"
#include "tools/host_text.hpp"
#include "tools/input_file.hpp"
#include "tools/member_time.hpp"
#include "tools/name_rules.hpp"

namespace deziza_lha {
namespace {

namespace fs = std::filesystem;

// Self-extracting archives keep their first header behind a stub.
constexpr std::uint32_t kPrefixSearch = 256 * 1024;

std::string memberPath(const lha::MemberHeader& h) { return deziza::tools::Cp932ToDisplay(deziza::package::MemberPath(h)); }

// The path check after leading separators: some Windows archivers store
// every name as "\dir\file", meant below the target folder (as lhasa and tar
// take them).  A drive letter or ".." is still refused.  Warns once.
lha::PathCheck checkStripped(const lha::MemberHeader& h, bool& warned) {
    std::vector<std::string> folder = h.folder;
    std::string name = h.name;
    std::size_t leading = 0;
    while (leading < folder.size() && folder[leading].empty()) ++leading;
    folder.erase(folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(leading));
    bool strippedName = false;
    if (folder.empty()) {
        const std::size_t start = name.find_first_not_of("/\\");
        strippedName = start != 0 && !name.empty();
        name.erase(0, start == std::string::npos ? name.size() : start);
    }
    if ((leading > 0 || strippedName) && !warned) {
        std::cerr << "deziza-lha: leading separators removed from member names\n";
        warned = true;
    }
    return lha::checkMemberPath(folder, name, h.isSymlink());
}

void reportError(const std::string& what, const lha::Error& error) {
    std::cerr << what << ": " << error.what() << "\n";
}

lha::ReaderOptions readerOptions() {
    lha::ReaderOptions options;
    options.prefixSearchLimit = kPrefixSearch;
    return options;
}

void setTime(const fs::path& path, std::int64_t seconds) {
    std::error_code ignored;
    const auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys), ignored);
}

}  // namespace

int listArchive(const fs::path& archive) {
    deziza::tools::InputFile source(archive);
    lha::ArchiveReader reader(source, readerOptions());
    std::printf("%-7s %12s %12s %-19s %s\n", "method", "original", "packed", "time", "name");
    try {
        while (const lha::MemberHeader* h = reader.next()) {
            std::printf("%-7s %12llu %12llu %-19s %s\n", h->methodId.c_str(),
                        static_cast<unsigned long long>(h->originalSize),
                        static_cast<unsigned long long>(h->packedSize),
                        deziza::tools::FormatLocalTime(deziza::tools::MemberUnixTime(*h)).c_str(),
                        memberPath(*h).c_str());
        }
    } catch (const lha::Error& error) {
        reportError(archive.string(), error);
        return kDataError;
    }
    return kSound;
}

int testArchive(const fs::path& archive) {
    deziza::tools::InputFile source(archive);
    lha::ArchiveReader reader(source, readerOptions());
    int result = kSound;
    try {
        while (const lha::MemberHeader* h = reader.next()) {
            try {
                reader.test();
                std::cout << "OK     " << memberPath(*h) << "\n";
            } catch (const lha::Error& error) {
                reportError(memberPath(*h), error);
                result = kDataError;
            }
        }
    } catch (const lha::Error& error) {
        reportError(archive.string(), error);
        return kDataError;
    }
    return result;
}

int extractArchive(const fs::path& archive, const fs::path& target) {
    deziza::tools::InputFile source(archive);
    lha::ArchiveReader reader(source, readerOptions());
    fs::create_directories(target);
    int result = kSound;
    bool stripped = false;
    try {
        while (const lha::MemberHeader* h = reader.next()) {
            const std::string shown = memberPath(*h);
            const lha::PathCheck check = checkStripped(*h, stripped);
            if (!check.ok()) {
                std::cerr << shown << ": refused: " << deziza::tools::PathProblemText(check.problem) << "\n";
                result = kDataError;
                continue;
            }
            fs::path path = target;
            bool named = true;
            for (const std::string& component : check.components) {
                const auto host = deziza::tools::Cp932ToComponent(component);
                if (!host) {
                    named = false;
                    break;
                }
                path /= *host;
            }
            if (!named) {
                std::cerr << shown << ": refused: name is not valid CP932\n";
                result = kDataError;
                continue;
            }
            if (h->isDirectory()) {
                fs::create_directories(path);
                continue;
            }
            fs::create_directories(path.parent_path());
            try {
                FileSink sink(path);
                reader.extract(sink);
                sink.close();
                if (const auto time = deziza::tools::MemberUnixTime(*h)) setTime(path, *time);
                std::cout << "x      " << shown << "\n";
            } catch (const lha::Error& error) {
                reportError(shown, error);
                std::error_code ignored;
                fs::remove(path, ignored);
                result = kDataError;
            }
        }
    } catch (const lha::Error& error) {
        reportError(archive.string(), error);
        return kDataError;
    }
    return result;
}

}  // namespace deziza_lha
