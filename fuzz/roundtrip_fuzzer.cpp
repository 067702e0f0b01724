// Fuzz target: whatever the writer makes from arbitrary contents must read
// back identically, with every member sound.
//
// Input: byte 0 selects the method (lh5/lh6/lh7/stored), the level and
// the number of threads, byte 1 the number of files (1..4); the rest is cut into the
// files at the positions the next bytes give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lha/lha.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static constexpr deziza::lha::Method kMethods[] = {deziza::lha::Method::Lh5, deziza::lha::Method::Lh6,
                                                       deziza::lha::Method::Lh7, deziza::lha::Method::Stored};
    deziza::lha::WriterOptions options;
    options.method = kMethods[data[0] & 3];
    options.level = deziza::lha::kMinLevel + (data[0] >> 2) % deziza::lha::kMaxLevel;
    options.threads = 1 + ((data[0] >> 6) & 1);
    const std::size_t fileCount = 1 + data[1] % 4;
    std::span<const std::uint8_t> rest(data + 2, size - 2);

    std::vector<std::vector<std::uint8_t>> files;
    for (std::size_t i = 0; i < fileCount; ++i) {
        std::size_t take = rest.size();
        if (i + 1 < fileCount && !rest.empty()) {
            take = std::min<std::size_t>(rest.size() - 1, rest[0] * 16u);
            rest = rest.subspan(1);
        }
        files.emplace_back(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(take));
        rest = rest.subspan(take);
    }

    deziza::lha::VectorSink archive;
    deziza::lha::ArchiveWriter writer(archive, options);
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::vector<std::string> path;
        if (i % 2 == 1) path.push_back("dir" + std::to_string(i));
        path.push_back("file" + std::to_string(i) + ".bin");
        writer.addFile(path, 1700000000 + static_cast<std::int64_t>(i), files[i]);
    }
    writer.finish();

    deziza::lha::MemorySource source(archive.bytes);
    deziza::lha::ArchiveReader reader(source);
    std::size_t fileIndex = 0;
    while (const deziza::lha::MemberHeader* header = reader.next()) {
        check(header->level == 2 && header->os == 'M' && header->headerSize % 256 != 0);
        if (header->isDirectory()) continue;
        check(fileIndex < files.size());
        deziza::lha::VectorSink out;
        reader.extract(out);
        check(out.bytes == files[fileIndex]);
        check(header->packedSize <= files[fileIndex].size());
        ++fileIndex;
    }
    check(fileIndex == files.size());
    check(source.position() == archive.bytes.size());
    return 0;
}
