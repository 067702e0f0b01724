// The writer: header rules strict readers enforce, member layout, names.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "test_support.hpp"

namespace {

using namespace deziza::lha::test;

// Walks the header size past 256 and 512 by growing the name one byte at a time, for files and
// folders alike. A size whose low byte is zero would put a zero first in the header, and a zero
// there is how the archive's end is marked.
TEST(Writer, HeaderLengthsAreNeverMultiplesOf256) {
    for (std::size_t length = 1; length <= 600; ++length) {
        const std::string name(length, 'n');
        for (bool directory : {false, true}) {
            deziza::lha::VectorSink sink;
            deziza::lha::ArchiveWriter writer(sink);
            if (directory) {
                writer.addFolder({name}, 1700000000);
            } else {
                writer.addFile({name}, 1700000000, bytesOf("data"));
            }
            writer.finish();
            const auto members = readAll(sink.bytes);
            ASSERT_EQ(members.size(), 1u);
            const auto& h = members[0].header;
            EXPECT_NE(h.headerSize % 256, 0u) << length;
            // The header opens with its own size, low byte first: bytes 29 00 mean 41. This ties
            // the parsed size to the raw bytes that the rule is about.
            EXPECT_EQ(sink.bytes[0] | (sink.bytes[1] << 8), h.headerSize);
            // A folder entry has no file name of its own; its name comes back as the last
            // component of the folder path.
            EXPECT_EQ(directory ? h.folder.back() : h.name, name);
        }
    }
}

// Five calls give six members. The first file brings in entries for "a" and "a/b", later calls
// under those folders reuse them, and the four files make up the rest.
TEST(Writer, MemberLayout) {
    deziza::lha::VectorSink sink;
    deziza::lha::ArchiveWriter writer(sink);
    const Bytes text = textBytes(10000, 3);
    const Bytes noise = randomBytes(5000, 8);
    writer.addFile({"a", "b", "text.txt"}, 1700000001, text);
    writer.addFile({"a", "noise.bin"}, 1700000002, noise);
    writer.addFile({"empty"}, 1700000003, {});
    writer.addFile({"one"}, 1700000004, bytesOf("x"));
    writer.addFolder({"a", "b"}, 5);  // already present: no second entry
    writer.finish();
    EXPECT_EQ(sink.bytes.back(), 0);

    const auto members = readAll(sink.bytes);
    ASSERT_EQ(members.size(), 6u);
    // Archive order: each parent folder stands before its contents. Noise does not shrink, and the
    // empty and one-byte files have nothing to gain, so all three are stored although the default
    // method is -lh5-.
    const struct {
        std::vector<std::string> folder;
        std::string name;
        std::string method;
    } expected[] = {
        {{"a"}, "", "-lhd-"},          {{"a", "b"}, "", "-lhd-"}, {{"a", "b"}, "text.txt", "-lh5-"},
        {{"a"}, "noise.bin", "-lh0-"}, {{}, "empty", "-lh0-"},    {{}, "one", "-lh0-"},
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& h = members[i].header;
        SCOPED_TRACE(i);
        EXPECT_EQ(h.folder, expected[i].folder);
        EXPECT_EQ(h.name, expected[i].name);
        EXPECT_EQ(h.methodId, expected[i].method);
        EXPECT_EQ(h.level, 2);
        EXPECT_EQ(h.os, 'M');
        EXPECT_EQ(h.codePage, 932u);
        ASSERT_TRUE(h.fileTimes.has_value());
        if (h.isDirectory()) {
            EXPECT_EQ(h.attributes, 0x10);
            EXPECT_EQ(h.packedSize, 0u);
            EXPECT_EQ(h.crc, 0);
        }
    }
    EXPECT_EQ(members[2].data, text);
    EXPECT_EQ(members[2].header.unixTime, 1700000001);
    // File times count 100 ns units from 1601, Unix times count seconds from 1970, and 11644473600
    // seconds lie between. Here the sum is 13344473601 seconds, or 133444736010000000 units.
    EXPECT_EQ((*members[2].header.fileTimes)[1], (1700000001ull + 11644473600ull) * 10000000ull);
    EXPECT_EQ(members[3].data, noise);
    EXPECT_EQ(members[4].header.originalSize, 0u);
    EXPECT_EQ(members[5].data, bytesOf("x"));
}

TEST(Writer, RefusesNamesItCannotStoreSafely) {
    // No components, empty components, separators, dot names, a device name, colons, a byte that
    // is no CP932 character, an embedded NUL and a name too long for a 16-bit size. The NUL case
    // passes its length explicitly, since a plain literal would end at the NUL.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {""},
        {"a", ""},
        {"a/b"},
        {"a\\b"},
        {".."},
        {"."},
        {"CON"},
        {"c:"},
        {"x:y"},
        {"a\xFF"},
        {std::string("a\0", 2)},
        {std::string(70000, 'a')},
    };
    for (const auto& components : bad) {
        deziza::lha::VectorSink sink;
        deziza::lha::ArchiveWriter writer(sink);
        // The refusal has to come from addFile itself, before finish. Each name gets a fresh
        // writer, so one refusal cannot influence the next.
        EXPECT_EQ(errorOf([&] { writer.addFile(components, 0, bytesOf("x")); }), deziza::lha::ErrorCode::InvalidName);
    }
    // A CP932 trail byte 5C is part of the name, not a separator.
    deziza::lha::VectorSink sink;
    deziza::lha::ArchiveWriter writer(sink);
    writer.addFile({"\x83\x5C\x83\x74\x83\x67"}, 0, bytesOf("soft"));
    writer.finish();
    // All six bytes must come back in the name field. Splitting at 5C would leave only the tail
    // here and move the rest into the folder.
    EXPECT_EQ(readAll(sink.bytes)[0].header.name, "\x83\x5C\x83\x74\x83\x67");
}

TEST(Writer, NothingAfterFinish) {
    deziza::lha::VectorSink sink;
    deziza::lha::ArchiveWriter writer(sink);
    writer.finish();
    // Braces make a vector holding one zero, the end mark alone. Parentheses would make an empty
    // vector.
    EXPECT_EQ(sink.bytes, Bytes{0});
    EXPECT_EQ(errorOf([&] { writer.addFile({"a"}, 0, bytesOf("x")); }), deziza::lha::ErrorCode::InvalidState);
}

TEST(Writer, SourceInputAndOtherMethods) {
    // Longer than the 64 KiB window of -lh7-, the largest of the methods tried, so matching has to
    // work with a full window.
    const Bytes text = textBytes(100000, 6);
    for (deziza::lha::Method method :
         {deziza::lha::Method::Lh5, deziza::lha::Method::Lh6, deziza::lha::Method::Lh7, deziza::lha::Method::Stored}) {
        deziza::lha::VectorSink sink;
        deziza::lha::WriterOptions options;
        options.method = method;
        deziza::lha::ArchiveWriter writer(sink, options);
        // The opener returns a new source over text on each call and holds text by reference, so
        // text must outlive finish. The size is passed separately because a source only delivers
        // bytes.
        writer.addFile(
            {"t.txt"}, 0, [&] { return std::make_unique<deziza::lha::MemorySource>(text); }, text.size());
        writer.finish();
        const auto members = readAll(sink.bytes);
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members[0].header.method, method);
        EXPECT_EQ(members[0].data, text);
    }
}

}  // namespace

namespace {

using namespace deziza::lha::test;

// A member's contents as an Opener that counts its opens; `second`, when
// given, is what every open after the first delivers.
struct CountedFile {
    Bytes data;
    std::optional<Bytes> second;
    // Shared, so that every copy of an opener counts in the same place and the test can read the
    // total afterwards; atomic, because opens may happen on worker threads.
    std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>>(0);

    deziza::lha::ArchiveWriter::Opener opener() const {
        // Captures copies, and the source owns its bytes, so neither depends on this object
        // staying alive.
        return [data = data, second = second, opens = opens] {
            const int n = ++*opens;
            return std::make_unique<VectorSource>(n > 1 && second ? *second : data);
        };
    }
};

// The members of the thread tests: text, noise (stored), an empty file, a
// member larger than the buffer limit, folders, one more text at the end.
Bytes writeSample(unsigned threads, std::size_t bufferLimit, int level) {
    deziza::lha::VectorSink sink;
    deziza::lha::WriterOptions options;
    options.threads = threads;
    options.bufferLimit = bufferLimit;
    options.level = level;
    deziza::lha::ArchiveWriter writer(sink, options);
    // The opener for big.txt refers to this buffer, which therefore has to live until finish has
    // returned.
    const Bytes big = textBytes(300000, 21);
    const Bytes noise = randomBytes(50000, 22);
    writer.addFile({"a", "text.txt"}, 1700000000, textBytes(40000, 23));
    writer.addFile({"a", "noise.bin"}, 1700000001, noise);
    writer.addFile({"empty"}, 1700000002, {});
    writer.addFile(
        {"b", "c", "big.txt"}, 1700000003, [&big] { return std::make_unique<deziza::lha::MemorySource>(big); },
        big.size());
    writer.addFolder({"d"}, 1700000004);
    for (int i = 0; i < 8; ++i) {
        writer.addFile({"d", "f" + std::to_string(i)}, 1700000005, textBytes(5000 + 3000 * i, 30 + i));
    }
    writer.finish();
    return sink.bytes;
}

TEST(WriterThreads, SameBytesWhateverTheThreadsAndTheBufferLimit) {
    for (int level : {1, 6, 9}) {
        SCOPED_TRACE(level);
        // One thread and a 4 MiB limit give the bytes that the other combinations must reproduce
        // exactly, at the same level.
        const Bytes reference = writeSample(1, 4 << 20, level);
        for (unsigned threads : {2u, 3u, 8u}) {
            // Under 4 MiB each member fits, the largest being 300000 bytes. Under 1024 bytes no
            // non-empty file fits, so the path for oversized members is taken throughout.
            for (std::size_t limit : {std::size_t{4} << 20, std::size_t{1024}}) {
                EXPECT_EQ(writeSample(threads, limit, level), reference) << threads << " threads, limit " << limit;
            }
        }
        const auto members = readAll(reference);
        // Eight entries up to folder "d" (a, text, noise, empty, b, b/c, big, d) and then f0 to
        // f7. That puts noise at index 2 and big.txt at index 6.
        ASSERT_EQ(members.size(), 16u);
        EXPECT_EQ(members[6].data, textBytes(300000, 21));
        EXPECT_EQ(members[2].header.methodId, "-lh0-");  // noise is stored
    }
}

// Text that shrinks is opened once. Noise is opened a second time to be stored as it is, and that
// second reading must match the first or the writer reports InputChanged.
TEST(WriterThreads, StoredMembersAreReadTwiceAndChecked) {
    CountedFile text{textBytes(20000, 40), std::nullopt};
    CountedFile noise{randomBytes(20000, 41), std::nullopt};
    // Same length but other bytes on the second open, so comparing sizes alone would miss the
    // change.
    CountedFile changed{randomBytes(20000, 42), randomBytes(20000, 43)};
    // The same seed gives the same first 19999 bytes, so the second open differs only in ending
    // one byte early.
    CountedFile shorter{randomBytes(20000, 44), randomBytes(19999, 44)};
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        // The counters outlive a round, so without this reset the second thread count would start
        // from the first one's opens.
        for (const CountedFile* file : {&text, &noise, &changed, &shorter}) *file->opens = 0;
        deziza::lha::VectorSink sink;
        deziza::lha::WriterOptions options;
        options.threads = threads;
        deziza::lha::ArchiveWriter writer(sink, options);
        writer.addFile({"text"}, 0, text.opener(), text.data.size());
        writer.addFile({"noise"}, 0, noise.opener(), noise.data.size());
        EXPECT_NO_THROW(writer.finish());
        EXPECT_EQ(*text.opens, 1);
        EXPECT_EQ(*noise.opens, 2);
        const auto members = readAll(sink.bytes);
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[1].header.methodId, "-lh0-");
        EXPECT_EQ(members[1].data, noise.data);

        for (const CountedFile* file : {&changed, &shorter}) {
            deziza::lha::VectorSink out;
            deziza::lha::ArchiveWriter failing(out, options);
            // Both calls sit inside the lambda, so the error counts whether it surfaces while
            // adding or only in finish.
            const auto code = errorOf([&] {
                failing.addFile({"x"}, 0, file->opener(), file->data.size());
                failing.finish();
            });
            EXPECT_EQ(code, deziza::lha::ErrorCode::InputChanged);
        }
    }
}

// With several threads bad2 may fail before bad1 does. The caller must still see bad1, the earlier
// in the archive, even with twenty good files queued behind them.
TEST(WriterThreads, TheFirstFailureInArchiveOrderIsReported) {
    for (unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        deziza::lha::VectorSink sink;
        deziza::lha::WriterOptions options;
        options.threads = threads;
        std::string caught;
        std::uint64_t writtenBefore = 0;
        {
            // The inner block destroys the writer before the sink is read back, so its threads can
            // no longer add to the bytes being checked.
            deziza::lha::ArchiveWriter writer(sink, options);
            try {
                writer.addFile({"one"}, 0, textBytes(100000, 50));
                writer.addFile({"two"}, 0, textBytes(1000, 51));
                writer.addFile(
                    {"bad1"}, 0,
                    []() -> std::unique_ptr<deziza::lha::Source> { throw std::runtime_error("cannot open bad1"); }, 10);
                writer.addFile(
                    {"bad2"}, 0,
                    []() -> std::unique_ptr<deziza::lha::Source> { throw std::runtime_error("cannot open bad2"); }, 10);
                for (int i = 0; i < 20; ++i) writer.addFile({"f" + std::to_string(i)}, 0, textBytes(20000, 60 + i));
                writer.finish();
            } catch (const std::runtime_error& error) {
                caught = error.what();
                writtenBefore = sink.bytes.size();
            }
        }
        EXPECT_EQ(caught, "cannot open bad1");
        // The members before the failure are in the archive, whole.
        deziza::lha::MemorySource source(sink.bytes);
        deziza::lha::ArchiveReader reader(source);
        for (const char* name : {"one", "two"}) {
            const deziza::lha::MemberHeader* member = reader.next();
            ASSERT_NE(member, nullptr);
            EXPECT_EQ(member->name, name);
            reader.test();
        }
        // The reader now stands on "two", whose header starts where "one" ends. So "one" at least
        // must have been written in full by the time the exception was caught.
        EXPECT_GE(writtenBefore, reader.header().headerOffset);
    }
}

TEST(Writer, OptionsAndSizesOutOfRange) {
    deziza::lha::VectorSink sink;
    deziza::lha::WriterOptions options;
    options.level = 10;
    deziza::lha::ArchiveWriter writer(sink, options);
    // The constructor takes level 10 without complaint; the error appears when the first file is
    // added.
    EXPECT_EQ(errorOf([&] { writer.addFile({"a"}, 0, textBytes(100, 1)); }), deziza::lha::ErrorCode::InvalidOption);

    // A file expected at 4 GiB or more gets 64-bit sizes in its header; the
    // readers take them when it turns out small.
    deziza::lha::VectorSink large;
    deziza::lha::ArchiveWriter expecting(large);
    const Bytes text = textBytes(5000, 2);
    // The promised size is 5 * 2^32 bytes, 20 GiB, while the source delivers 5000. The mismatch is
    // no error, and the data must still read back whole.
    expecting.addFile(
        {"t"}, 0, [&] { return std::make_unique<deziza::lha::MemorySource>(text); }, std::uint64_t{5} << 32);
    expecting.finish();
    const auto members = readAll(large.bytes);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].data, text);
}

}  // namespace
