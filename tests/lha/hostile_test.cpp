// Malformed archives: every fault class gets its named error, never a
// crash, a hang or a read outside the input.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using namespace deziza::lha::test;

// Walks the archive and tests every member; the first error's code.
std::optional<deziza::lha::ErrorCode> walkError(const Bytes& archive, deziza::lha::ReaderOptions options = {}) {
    // test() decodes each member in turn, so faults in the data surface as well as faults in
    // headers. The first throw leaves the loop: members behind it are not looked at, and nullopt
    // means that the whole walk went through.
    return errorOf([&] {
        deziza::lha::MemorySource source(archive);
        deziza::lha::ArchiveReader reader(source, options);
        while (reader.next()) reader.test();
    });
}

// A stored member with a level-0 or level-1 header.  Level 0 keeps the
// whole path in its name; level 1 has one extension, the folder "dir".
Bytes summedMember(int level, const std::string& name, const Bytes& data, bool goodChecksum = true,
                   std::uint32_t extraSkip = 0) {
    // One extension of 7 bytes: type 0x02, "dir", the separator 0xFF, and a two-byte next size of
    // 0 that ends the chain. Its size counts all of them.
    const Bytes ext = level == 1 ? Bytes{0x02, 'd', 'i', 'r', 0xFF, 0x00, 0x00} : Bytes{};
    Bytes h = {0, 0};
    const std::string method = "-lh0-";
    h.insert(h.end(), method.begin(), method.end());
    // In level 1 this field covers extensions and data together: "level one" gives 9 + 7 = 16.
    // extraSkip makes it claim more than is there.
    deziza::lha::appendLe(h, data.size() + ext.size() + extraSkip, 4);  // level 1: the skip size
    deziza::lha::appendLe(h, data.size(), 4);
    deziza::lha::appendLe(h, 0x3C210800, 4);
    h.push_back(0x20);
    h.push_back(static_cast<std::uint8_t>(level));
    h.push_back(static_cast<std::uint8_t>(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    deziza::lha::appendLe(h, deziza::lha::Crc16::of(data), 2);
    if (level == 1) {
        h.push_back('M');
        deziza::lha::appendLe(h, ext.size(), 2);
    }
    // Counts the bytes after the first two. Level 0 with "a.txt" makes 29 bytes, so 27 here. The
    // field is one byte, so names must be short.
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
    // Only the low eight bits are stored, and sum + 1 always differs from sum in them, so the bad
    // variant is wrong for every input.
    h[1] = static_cast<std::uint8_t>(goodChecksum ? sum : sum + 1);
    h.insert(h.end(), ext.begin(), ext.end());
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

Bytes withEnd(Bytes archive) {
    archive.push_back(0);
    return archive;
}

TEST(HostileHeaders, LevelZeroAndOneReadWhenSound) {
    const auto l0 = readAll(withEnd(summedMember(0, "dir\\sub\\a.txt", bytesOf("hello"))));
    ASSERT_EQ(l0.size(), 1u);
    EXPECT_EQ(l0[0].header.folder, (std::vector<std::string>{"dir", "sub"}));
    EXPECT_EQ(l0[0].header.name, "a.txt");
    EXPECT_EQ(l0[0].header.dosTime, 0x3C210800u);
    EXPECT_EQ(l0[0].data, bytesOf("hello"));
    // CP932 "so" (83 5C) is one character, not a separator.
    const auto kana = readAll(withEnd(summedMember(0, "\x83\x5C\\b", bytesOf("x"))));
    EXPECT_EQ(kana[0].header.folder, (std::vector<std::string>{"\x83\x5C"}));
    const auto l1 = readAll(withEnd(summedMember(1, "b.txt", bytesOf("level one"))));
    ASSERT_EQ(l1.size(), 1u);
    EXPECT_EQ(l1[0].header.folder, (std::vector<std::string>{"dir"}));
    EXPECT_EQ(l1[0].header.packedSize, 9u);
    EXPECT_EQ(l1[0].data, bytesOf("level one"));
}

struct HeaderFault {
    const char* name;
    Bytes archive;
    deziza::lha::ErrorCode expected;
};

// With fixCrc the header CRC is made to fit the changed byte, so that a check behind the CRC has
// to find the fault. at() throws on an offset outside the archive instead of writing there.
Bytes mutated(Bytes archive, std::size_t at, std::uint8_t value, bool fixCrc) {
    archive.at(at) = value;
    if (fixCrc) fixHeaderCrc(archive);
    return archive;
}

// These 32 bytes are all there is, while total claims the header's full length. The reader must
// refuse the claim itself: waiting for the bytes would end in a truncation error instead.
Bytes level3Header(std::uint32_t total) {
    Bytes h;
    deziza::lha::appendLe(h, 4, 2);
    const std::string method = "-lh0-";
    h.insert(h.end(), method.begin(), method.end());
    deziza::lha::appendLe(h, 0, 4);
    deziza::lha::appendLe(h, 0, 4);
    deziza::lha::appendLe(h, 0, 4);
    h.push_back(0x20);
    h.push_back(3);
    deziza::lha::appendLe(h, 0, 2);
    h.push_back('M');
    deziza::lha::appendLe(h, total, 4);
    deziza::lha::appendLe(h, 0, 4);
    return h;
}

TEST(HostileHeaders, EachFaultHasItsError) {
    const Bytes good = workedExampleArchive();
    const RawMember stored = storedMember("a", "abc");
    RawMember lying = stored;
    lying.originalSize = 2;
    RawMember unknown = stored;
    unknown.method = "-lh9-";

    // Offsets into the worked example follow the level-2 layout, with little-endian numbers:
    // header length at 0, packed size at 7 to 10, original size at 11 to 14, level at 20, data CRC
    // at 21, first extension size at 24. So 0x7F at 14 is the top byte of the original size and
    // claims more than two billion bytes. Rows with fixCrc must be stopped by something other than
    // the header CRC; a header change without it has to be caught by that CRC or ahead of it.
    const HeaderFault faults[] = {
        {"level-0 checksum", withEnd(summedMember(0, "a.txt", bytesOf("x"), false)),
         deziza::lha::ErrorCode::BadHeaderChecksum},
        {"level-1 checksum", withEnd(summedMember(1, "a.txt", bytesOf("x"), false)),
         deziza::lha::ErrorCode::BadHeaderChecksum},
        {"level-2 header CRC", mutated(good, 33, 'X', false), deziza::lha::ErrorCode::BadHeaderCrc},
        {"data CRC", mutated(good, 21, 0x00, true), deziza::lha::ErrorCode::CrcMismatch},
        {"level-1 extensions larger than the skip size",
         [] {
             Bytes a = summedMember(1, "a.txt", {});
             a[7] = 2;  // skip size 2 < ext size 7
             unsigned sum = 0;
             // The sum runs to the end of the base header, at a[0] + 2, and leaves out the
             // extension. Without the new sum the reader would stop at BadHeaderChecksum and never
             // reach the sizes.
             for (std::size_t i = 2; i < a[0] + 2u; ++i) sum += a[i];
             a[1] = static_cast<std::uint8_t>(sum);
             return withEnd(a);
         }(),
         deziza::lha::ErrorCode::BadHeader},
        {"extension chain past the header", mutated(good, 30, 0x40, true), deziza::lha::ErrorCode::BadExtendedHeader},
        {"extension size below 3", mutated(good, 24, 0x02, true), deziza::lha::ErrorCode::BadExtendedHeader},
        {"header length shorter than its chain", mutated(good, 0, 0x20, false),
         deziza::lha::ErrorCode::BadExtendedHeader},
        {"header length longer than its chain",
         [&] {
             Bytes a = good;
             // 45 instead of 41: the chain reaches its closing 0 with four bytes of the header
             // unaccounted for.
             a[0] = 0x2D;
             return a;
         }(),
         deziza::lha::ErrorCode::BadHeader},
        {"header length below the base", mutated(good, 0, 0x10, false), deziza::lha::ErrorCode::BadHeader},
        {"level-3 header over the size cap", level3Header(0x7FFFFFF0), deziza::lha::ErrorCode::HeaderTooLarge},
        {"level 7", mutated(good, 20, 7, false), deziza::lha::ErrorCode::UnsupportedLevel},
        {"stored sizes disagree", withEnd(rawLevel2(lying)), deziza::lha::ErrorCode::BadHeader},
        {"unknown method", withEnd(rawLevel2(unknown)), deziza::lha::ErrorCode::UnsupportedMethod},
        {"huge original size", mutated(good, 14, 0x7F, true), deziza::lha::ErrorCode::TruncatedData},
        {"huge packed size", mutated(good, 10, 0x7F, true), deziza::lha::ErrorCode::TruncatedData},
        {"block size 0",
         [&] {
             Bytes a = good;
             // The data starts at 41 with the two-byte size of the first block. The header CRC
             // does not cover it, so it needs no fixing here.
             a[41] = 0;
             a[42] = 0;
             return a;
         }(),
         deziza::lha::ErrorCode::BadBlockSize},
    };
    for (const HeaderFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        EXPECT_EQ(walkError(fault.archive), fault.expected);
    }
}

TEST(HostileHeaders, RunawayLevelOneChainStopsAtTheCap) {
    // Every extension announces another one; the skip size allows it all.
    Bytes a = summedMember(1, "a.txt", {}, true, 0x7FFFFFF0);
    // From here on each group of four bytes supplies the size that the one before it lacks: size
    // 4, type 0x7E, one byte of content. The size counts type, content and the next size, 1 + 1 +
    // 2.
    a.resize(a.size() - 2);  // drop the chain's final 0
    while (a.size() < 300000) a.insert(a.end(), {0x04, 0x00, 0x7E, 'x'});
    deziza::lha::ReaderOptions options;
    // 65536 is far below the 300000 bytes supplied, so the cap is reached before the input runs
    // out, and a truncation error would be wrong.
    options.maxHeaderSize = 64 * 1024;
    const auto code = walkError(a, options);
    EXPECT_TRUE(code == deziza::lha::ErrorCode::HeaderTooLarge || code == deziza::lha::ErrorCode::BadExtendedHeader);
}

TEST(HostileTruncation, EveryCutOfASmallArchive) {
    deziza::lha::VectorSink sink;
    deziza::lha::ArchiveWriter writer(sink);
    writer.addFile({"dir", "a.txt"}, 1700000000, textBytes(3000, 1));
    writer.addFile({"b.bin"}, 1700000000, randomBytes(200, 2));
    writer.addFile({"c"}, 1700000000, {});
    writer.finish();
    const Bytes archive = sink.bytes;

    // Offsets where a member ends (a cut there is a shorter, sound archive).
    std::vector<std::size_t> boundaries{0};
    {
        deziza::lha::MemorySource source(archive);
        deziza::lha::ArchiveReader reader(source);
        while (const deziza::lha::MemberHeader* h = reader.next()) {
            // The sum is where the next header would begin. The list starts with 0 because an
            // empty input also reads as an archive without members.
            boundaries.push_back(static_cast<std::size_t>(h->headerOffset + h->headerSize + h->packedSize));
        }
    }
    for (std::size_t cut = 0; cut < archive.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes part(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto code = walkError(part);
        if (std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end()) {
            EXPECT_EQ(code, std::nullopt);
        } else {
            // Any other code, a CRC mismatch for one, would mean that the missing bytes had been
            // taken as present.
            EXPECT_TRUE(code == deziza::lha::ErrorCode::TruncatedHeader ||
                        code == deziza::lha::ErrorCode::TruncatedData)
                << (code ? deziza::lha::errorName(*code) : "no error");
        }
    }
}

TEST(HostileHeaders, WalkGoesOnAfterAMemberDataError) {
    RawMember bad;
    bad.method = "-lh5-";
    bad.name = "bad";
    // Sixteen zero bits are read as a block size of 0. The claimed 10 bytes of output make the
    // decoder ask for that block.
    bad.data = bits("0000000000000000");
    bad.originalSize = 10;
    RawMember unsupported = bad;
    unsupported.method = "-lh1-";
    unsupported.name = "old";
    const RawMember fine = storedMember("fine", "ok");
    Bytes archive = rawLevel2(bad);
    const Bytes second = rawLevel2(unsupported);
    const Bytes third = rawLevel2(fine);
    archive.insert(archive.end(), second.begin(), second.end());
    archive.insert(archive.end(), third.begin(), third.end());
    archive.push_back(0);

    deziza::lha::MemorySource source(archive);
    deziza::lha::ArchiveReader reader(source);
    ASSERT_NE(reader.next(), nullptr);
    // The decoder gives up inside the member, yet the following next() must land on the next
    // header, which it can find from the packed size.
    EXPECT_EQ(errorOf([&] { reader.test(); }), deziza::lha::ErrorCode::BadBlockSize);
    ASSERT_NE(reader.next(), nullptr);
    EXPECT_EQ(errorOf([&] { reader.test(); }), deziza::lha::ErrorCode::UnsupportedMethod);
    ASSERT_NE(reader.next(), nullptr);
    deziza::lha::VectorSink out;
    reader.extract(out);
    EXPECT_EQ(out.bytes, bytesOf("ok"));
    EXPECT_EQ(reader.next(), nullptr);
}

TEST(HostileHeaders, PrefixSearchFindsTheFirstHeader) {
    Bytes archive = bytesOf("MZ stub with -lh5- text and a decoy");
    const Bytes example = workedExampleArchive();
    archive.insert(archive.end(), example.begin(), example.end());
    deziza::lha::ReaderOptions options;
    options.prefixSearchLimit = 1024;
    // The decoy has a method id at 13, so its header would begin at 11; the real one begins at 35,
    // behind the stub. Matching the id alone would stop at the decoy.
    const auto members = readAll(archive, options);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].data, bytesOf("abcabcabcabc"));
    EXPECT_NE(walkError(archive), std::nullopt);  // without the search the stub is an error
}

}  // namespace

namespace {

TEST(ErrorCodes, WhichEndTheWalk) {
    // Header faults end the walk, since the place of the next header is no longer known; faults in
    // a member's data or method do not. A new code needs a row by hand, as nothing here notices a
    // missing one.
    const struct {
        deziza::lha::ErrorCode code;
        const char* name;
        bool endsWalk;
    } table[] = {
        {deziza::lha::ErrorCode::TruncatedHeader, "TruncatedHeader", true},
        {deziza::lha::ErrorCode::BadHeaderChecksum, "BadHeaderChecksum", true},
        {deziza::lha::ErrorCode::BadHeaderCrc, "BadHeaderCrc", true},
        {deziza::lha::ErrorCode::BadHeader, "BadHeader", true},
        {deziza::lha::ErrorCode::HeaderTooLarge, "HeaderTooLarge", true},
        {deziza::lha::ErrorCode::BadExtendedHeader, "BadExtendedHeader", true},
        {deziza::lha::ErrorCode::UnsupportedLevel, "UnsupportedLevel", true},
        {deziza::lha::ErrorCode::UnsupportedMethod, "UnsupportedMethod", false},
        {deziza::lha::ErrorCode::TruncatedData, "TruncatedData", false},
        {deziza::lha::ErrorCode::BadBlockSize, "BadBlockSize", false},
        {deziza::lha::ErrorCode::BadHuffmanTable, "BadHuffmanTable", false},
        {deziza::lha::ErrorCode::BadDistance, "BadDistance", false},
        {deziza::lha::ErrorCode::OutputOverrun, "OutputOverrun", false},
        {deziza::lha::ErrorCode::CrcMismatch, "CrcMismatch", false},
        {deziza::lha::ErrorCode::InvalidName, "InvalidName", false},
        {deziza::lha::ErrorCode::InvalidState, "InvalidState", false},
        {deziza::lha::ErrorCode::InvalidOption, "InvalidOption", false},
        {deziza::lha::ErrorCode::InputChanged, "InputChanged", false},
    };
    for (const auto& row : table) {
        EXPECT_STREQ(deziza::lha::errorName(row.code), row.name);
        EXPECT_EQ(deziza::lha::endsWalk(row.code), row.endsWalk) << row.name;
    }
}

// What endsWalk says is what the reader does: after a fault that does not
// end the walk, the member behind the faulty one is read.
TEST(ErrorCodes, ReaderGoesOnExactlyWhenTheWalkDoesNotEnd) {
    const Bytes sound = rawLevel2(storedMember("after", "ok"));
    RawMember badCrc = storedMember("bad", "abc");
    // Flipped before rawLevel2 builds the header, so the header stays sound and test() fails at
    // the data's CRC.
    badCrc.crc ^= 1;
    RawMember unknown = storedMember("old", "abc");
    unknown.method = "-lh9-";
    Bytes badHeaderCrc = rawLevel2(storedMember("hdr", "abc"));
    // Flipped after the header was built, so its CRC no longer fits.
    badHeaderCrc[deziza::lha::kLevel2BaseSize + 1] ^= 1;
    const Bytes members[] = {rawLevel2(badCrc), rawLevel2(unknown), badHeaderCrc};
    for (const Bytes& faulty : members) {
        Bytes archive = faulty;
        archive.insert(archive.end(), sound.begin(), sound.end());
        archive.push_back(deziza::lha::kEndOfArchive);
        deziza::lha::MemorySource source(archive);
        deziza::lha::ArchiveReader reader(source);
        std::optional<deziza::lha::ErrorCode> fault;
        std::vector<std::string> read;
        for (;;) {
            // The handler is inside the loop, so a fault is followed by another next() unless
            // endsWalk says otherwise. A name is noted only after test() has returned, which keeps
            // the faulty member out of read.
            try {
                const deziza::lha::MemberHeader* member = reader.next();
                if (!member) break;
                reader.test();
                read.push_back(member->name);
            } catch (const deziza::lha::Error& error) {
                fault = error.code();
            }
            if (fault && deziza::lha::endsWalk(*fault)) break;
        }
        ASSERT_TRUE(fault.has_value());
        SCOPED_TRACE(deziza::lha::errorName(*fault));
        EXPECT_EQ(read, deziza::lha::endsWalk(*fault) ? std::vector<std::string>{} : std::vector<std::string>{"after"});
    }
}

// The fuzz seed read/regress_directory_with_size: a directory entry that
// claims contents is a header fault, in the decoder as in the reader.
TEST(HostileHeaders, DirectoryWithASize) {
    const Bytes packed = {0x3D, 0x12, 0xD6, 0xF8, 0x15, 0xA2};
    deziza::lha::MemorySource source(packed);
    // No read() of a decoder is needed: makeDecoder itself must throw when a directory is given
    // 16384 bytes to produce.
    EXPECT_EQ(errorOf([&] { deziza::lha::makeDecoder(deziza::lha::Method::Directory, source, packed.size(), 16384); }),
              deziza::lha::ErrorCode::BadHeader);
    RawMember folder;
    folder.method = "-lhd-";
    folder.name = "dir";
    folder.originalSize = 5;
    EXPECT_EQ(walkError(withEnd(rawLevel2(folder))), deziza::lha::ErrorCode::BadHeader);
}

}  // namespace
