// l, t and x: walking an archive.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

#include "commands.hpp"
#include "file_streams.hpp"
#include "host_names.hpp"
#include "lha/path.hpp"
#include "lha/reader.hpp"

namespace deziza_lha {
namespace {

namespace fs = std::filesystem;

// Self-extracting archives keep their first header behind a stub.
constexpr std::uint32_t kPrefixSearch = 256 * 1024;

// Folder components and name joined with "/" (no trailing separator).
std::string memberPath(const lha::MemberHeader& h) {
    std::string path;
    for (const std::string& component : h.folder) {
        if (!path.empty()) path += "/";
        path += displayName(component);
    }
    if (!h.name.empty()) {
        if (!path.empty()) path += "/";
        path += displayName(h.name);
    }
    return path;
}

// Seconds since 1970 UTC; an MS-DOS time (levels 0/1) is local time.
std::int64_t memberTime(const lha::MemberHeader& h) {
    if (h.unixTime) return *h.unixTime;
    if (!h.dosTime) return 0;
    const std::uint32_t t = *h.dosTime;
    std::tm tm{};
    tm.tm_sec = static_cast<int>(t & 0x1F) * 2;
    tm.tm_min = static_cast<int>((t >> 5) & 0x3F);
    tm.tm_hour = static_cast<int>((t >> 11) & 0x1F);
    tm.tm_mday = static_cast<int>((t >> 16) & 0x1F);
    tm.tm_mon = static_cast<int>((t >> 21) & 0x0F) - 1;
    tm.tm_year = static_cast<int>(t >> 25) + 80;
    tm.tm_isdst = -1;
    const std::time_t local = std::mktime(&tm);
    return local == static_cast<std::time_t>(-1) ? lha::dosTimeToSeconds(t) : static_cast<std::int64_t>(local);
}

std::string formatTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

void reportError(const std::string& what, const lha::Error& error) {
    std::cerr << what << ": " << lha::errorName(error.code()) << ": " << error.what() << "\n";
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
    FileSource source(archive);
    lha::ArchiveReader reader(source, readerOptions());
    std::printf("%-7s %12s %12s %-19s %s\n", "method", "original", "packed", "time", "name");
    try {
        while (const lha::MemberHeader* h = reader.next()) {
            std::printf("%-7s %12llu %12llu %-19s %s%s\n", h->methodId.c_str(),
                        static_cast<unsigned long long>(h->originalSize),
                        static_cast<unsigned long long>(h->packedSize), formatTime(memberTime(*h)).c_str(),
                        memberPath(*h).c_str(), h->isDirectory() ? "/" : "");
        }
    } catch (const lha::Error& error) {
        reportError(archive.string(), error);
        return kDataError;
    }
    return kSound;
}

int testArchive(const fs::path& archive) {
    FileSource source(archive);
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
    FileSource source(archive);
    lha::ArchiveReader reader(source, readerOptions());
    fs::create_directories(target);
    int result = kSound;
    try {
        while (const lha::MemberHeader* h = reader.next()) {
            const std::string shown = memberPath(*h);
            const lha::PathCheck check = lha::checkMemberPath(*h);
            if (!check.ok()) {
                std::cerr << shown << ": refused: " << check.message << "\n";
                result = kDataError;
                continue;
            }
            fs::path path = target;
            bool named = true;
            for (const std::string& component : check.components) {
                const auto host = fromCp932(component);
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
                setTime(path, memberTime(*h));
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
