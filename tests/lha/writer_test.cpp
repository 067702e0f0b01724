// The writer: header rules strict readers enforce, member layout, names.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using namespace lha_test;

TEST(Writer, HeaderLengthsAreNeverMultiplesOf256) {
    for (std::size_t length = 1; length <= 600; ++length) {
        const std::string name(length, 'n');
        for (bool directory : {false, true}) {
            lha::VectorSink sink;
            lha::ArchiveWriter writer(sink);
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
            EXPECT_EQ(sink.bytes[0] | (sink.bytes[1] << 8), h.headerSize);
            EXPECT_EQ(directory ? h.folder.back() : h.name, name);
        }
    }
}

TEST(Writer, MemberLayout) {
    lha::VectorSink sink;
    lha::ArchiveWriter writer(sink);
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
    const struct {
        std::vector<std::string> folder;
        std::string name;
        std::string method;
    } expected[] = {
        {{"a"}, "", "-lhd-"},           {{"a", "b"}, "", "-lhd-"}, {{"a", "b"}, "text.txt", "-lh5-"},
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
    EXPECT_EQ((*members[2].header.fileTimes)[1], (1700000001ull + 11644473600ull) * 10000000ull);
    EXPECT_EQ(members[3].data, noise);
    EXPECT_EQ(members[4].header.originalSize, 0u);
    EXPECT_EQ(members[5].data, bytesOf("x"));
}

TEST(Writer, RefusesNamesItCannotStoreSafely) {
    const std::vector<std::vector<std::string>> bad = {
        {}, {""}, {"a", ""}, {"a/b"}, {"a\\b"}, {".."}, {"."}, {"CON"}, {"c:"}, {"x:y"}, {"a\xFF"},
        {std::string("a\0", 2)}, {std::string(70000, 'a')},
    };
    for (const auto& components : bad) {
        lha::VectorSink sink;
        lha::ArchiveWriter writer(sink);
        EXPECT_EQ(errorOf([&] { writer.addFile(components, 0, bytesOf("x")); }), lha::ErrorCode::InvalidName);
    }
    // A CP932 trail byte 5C is part of the name, not a separator.
    lha::VectorSink sink;
    lha::ArchiveWriter writer(sink);
    writer.addFile({"\x83\x5C\x83\x74\x83\x67"}, 0, bytesOf("soft"));
    writer.finish();
    EXPECT_EQ(readAll(sink.bytes)[0].header.name, "\x83\x5C\x83\x74\x83\x67");
}

TEST(Writer, NothingAfterFinish) {
    lha::VectorSink sink;
    lha::ArchiveWriter writer(sink);
    writer.finish();
    EXPECT_EQ(sink.bytes, Bytes{0});
    EXPECT_EQ(errorOf([&] { writer.addFile({"a"}, 0, bytesOf("x")); }), lha::ErrorCode::InvalidState);
}

TEST(Writer, SourceInputAndOtherMethods) {
    const Bytes text = textBytes(100000, 6);
    for (lha::Method method : {lha::Method::Lh5, lha::Method::Lh6, lha::Method::Lh7, lha::Method::Stored}) {
        lha::VectorSink sink;
        lha::WriterOptions options;
        options.method = method;
        lha::ArchiveWriter writer(sink, options);
        lha::MemorySource source(text);
        writer.addFile({"t.txt"}, 0, source);
        writer.finish();
        const auto members = readAll(sink.bytes);
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members[0].header.method, method);
        EXPECT_EQ(members[0].data, text);
    }
}

}  // namespace
