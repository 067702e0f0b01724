// The conformance corpus: archives made by about twenty archivers.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lha/lha.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = DEZIZA_LHA_CORPUS;

// Checks extracted bytes without keeping them. There is no reset, so each member needs an object
// of its own.
class Crc32 final : public deziza::lha::Sink {
public:
    Crc32() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Entry i is what eight right shifts make of byte i: 128 comes down to 1 after seven,
            // and the eighth turns it into 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table_[i] = c;
        }
    }
    void write(std::span<const std::uint8_t> data) override {
        for (std::uint8_t b : data) crc_ = table_[(crc_ ^ b) & 0xFF] ^ (crc_ >> 8);
        length += data.size();
    }
    std::uint32_t value() const { return ~crc_; }
    std::uint64_t length = 0;

private:
    std::array<std::uint32_t, 256> table_{};
    std::uint32_t crc_ = 0xFFFFFFFFu;
};

class FileSource final : public deziza::lha::Source {
public:
    explicit FileSource(const fs::path& path) : file_(path, std::ios::binary) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        file_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        // The last read is short and the next gives 0. A file that did not open also reads as 0
        // bytes.
        return static_cast<std::size_t>(file_.gcount());
    }

private:
    std::ifstream file_;
};

deziza::lha::ReaderOptions corpusOptions() {
    deziza::lha::ReaderOptions options;
    options.prefixSearchLimit = 256 * 1024;  // self-extracting archives
    return options;
}

// Classic Mac archivers store MacBinary: a 128-byte header, the data fork,
// then the resource fork.  The listed CRC is that of the data fork.
std::span<const std::uint8_t> macBinaryDataFork(const std::vector<std::uint8_t>& data) {
    // Bytes 0, 74 and 82 must be zero and the name length at 1 must lie in 1 to 63; anything else
    // is passed on whole. The size test comes first because the others index up to 82.
    if (data.size() < 128 || data[0] != 0 || data[74] != 0 || data[82] != 0 || data[1] == 0 || data[1] > 63) {
        return data;
    }
    // Big-endian, bytes 83 to 86: 00 00 01 2C is 300, which needs at least 428 bytes of data. The
    // result is a view into data, which must outlive it.
    const std::uint64_t length =
        (std::uint64_t{data[83]} << 24) | (data[84] << 16) | (data[85] << 8) | std::uint64_t{data[86]};
    if (128 + length > data.size()) return data;
    return std::span(data).subspan(128, static_cast<std::size_t>(length));
}

void skipWithoutCorpus() {
    if (!fs::exists(kCorpus / "expected.tsv")) {
        GTEST_SKIP() << "conformance corpus not found at " << kCorpus.string();
    }
}

TEST(Corpus, FirstFileMatchesTheListedCrc32) {
    skipWithoutCorpus();
    std::ifstream list(kCorpus / "expected.tsv");
    std::string line;
    int checked = 0;
    int unsupported = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string path, crcText;
        std::uint64_t length = 0;
        // Skips lines without three fields, the last a number, such as a heading. The fields split
        // at white space, so a path cannot contain any.
        if (!(fields >> path >> crcText >> length)) continue;
        SCOPED_TRACE(path);
        FileSource source(kCorpus / "archives" / path);
        deziza::lha::ArchiveReader reader(source, corpusOptions());
        // The first file member; a self-extractor's stub may carry a small
        // archive of its own before the archive proper.
        bool found = false;
        try {
            while (const deziza::lha::MemberHeader* h = reader.next()) {
                if (h->isDirectory()) continue;
                if (h->method == deziza::lha::Method::Unsupported) {
                    ++unsupported;
                    found = true;
                    break;
                }
                Crc32 crc;
                // The fork's length stands in the first 128 bytes of the member, so the member is
                // collected whole before the checksum sees part of it.
                if (h->os == 'm') {
                    deziza::lha::VectorSink member;
                    reader.extract(member);
                    crc.write(macBinaryDataFork(member.bytes));
                } else {
                    reader.extract(crc);
                }
                // Behind offset 0 a wrong length means that another member is tried. At offset 0
                // it is not excused and fails the check below.
                if (h->headerOffset > 0 && crc.length != length) continue;
                EXPECT_EQ(crc.length, length);
                EXPECT_EQ(crc.value(), std::stoul(crcText, nullptr, 16));
                ++checked;
                found = true;
                break;
            }
        } catch (const deziza::lha::Error& error) {
            ADD_FAILURE() << deziza::lha::errorName(error.code()) << ": " << error.what();
            // Passes over the check of found, so that one fault is not reported twice.
            continue;
        }
        EXPECT_TRUE(found);
    }
    std::cout << checked << " archives decoded, " << unsupported << " with an unsupported method\n";
    // Fails when the list was empty or unreadable, where the loop alone would compare nothing and
    // pass.
    EXPECT_GT(checked, 100);
}

TEST(Corpus, EveryMemberDecodesOrIsUnsupported) {
    skipWithoutCorpus();
    int members = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus / "archives")) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        FileSource source(entry.path());
        deziza::lha::ArchiveReader reader(source, corpusOptions());
        try {
            while (const deziza::lha::MemberHeader* h = reader.next()) {
                ++members;
                // Caught per member, so the loop goes on to the next one; an error from next()
                // reaches the outer handler and ends this archive.
                try {
                    reader.test();
                } catch (const deziza::lha::Error& error) {
                    EXPECT_EQ(error.code(), deziza::lha::ErrorCode::UnsupportedMethod)
                        << h->name << ": " << deziza::lha::errorName(error.code()) << ": " << error.what();
                    EXPECT_EQ(h->method, deziza::lha::Method::Unsupported);
                }
            }
        } catch (const deziza::lha::Error& error) {
            ADD_FAILURE() << deziza::lha::errorName(error.code()) << ": " << error.what();
        }
    }
    EXPECT_GT(members, 200);
}

}  // namespace
