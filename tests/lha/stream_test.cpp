// The compressed stream: the worked example byte for byte, special trees,
// zero runs, odd chunk sizes, and every fault class of the decoder.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using namespace deziza::lha::test;

// Checks the compressed stream in memory, from encoder to decoder and back. decode() and
// compress() are the two halves of the round trips, where decode() reads until it gets zero bytes.
// Fixed reference bytes pin down what the encoder writes, since a round trip alone would accept
// any stream that decodes. Streams spelled out as bit strings reach tree shapes and errors
// directly, without relying on the encoder to produce them.
Bytes decode(deziza::lha::Method method, const Bytes& packed, std::uint64_t originalSize, std::size_t chunk = 4096) {
    deziza::lha::MemorySource source(packed);
    auto decoder = deziza::lha::makeDecoder(method, source, packed.size(), originalSize);
    Bytes out;
    // The chunk size sets how much one call may return; the pieces are joined, so it must not
    // affect the result.
    Bytes buffer(chunk);
    while (const std::size_t got = decoder->read(buffer)) out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    return out;
}

Bytes compress(const Bytes& data, deziza::lha::Method method = deziza::lha::Method::Lh5) {
    deziza::lha::VectorSink sink;
    deziza::lha::EncoderOptions options;
    options.method = method;
    deziza::lha::compress(data, sink, options);
    return sink.bytes;
}

// The first value is the well-known check value of CRC-16/ARC. The empty input gives 0, so no
// bytes leave the CRC at zero.
TEST(Crc16, KnownVectors) {
    const struct {
        Bytes input;
        std::uint16_t crc;
    } cases[] = {
        {bytesOf("123456789"), 0xBB3D},
        {{}, 0x0000},
        {bytesOf("a"), 0xE8C1},
        {bytesOf("abc"), 0x9738},
        {Bytes(16, 0xFF), 0x7040},
        {{0xe5, 0x8a, 0xa7, 0x73, 0x01, 0xec, 0x50, 0xe2, 0x3e, 0x0e, 0x02, 0x9e, 0x38, 0xe0, 0xc3, 0x78}, 0xBF43},
    };
    for (const auto& c : cases) EXPECT_EQ(deziza::lha::Crc16::of(c.input), c.crc);
}

TEST(WorkedExample, EncoderProducesTheReferenceStream) {
    // Equality of bytes is stricter than a round trip: another valid choice of matches or code
    // lengths would fail here.
    EXPECT_EQ(compress(bytesOf("abcabcabcabc")), workedExampleStream());
}

TEST(WorkedExample, WriterProducesTheReferenceArchives) {
    deziza::lha::WriterOptions options;
    // Both options must be off, because their extra header data would make the archive differ from
    // the reference bytes.
    options.writeCodePage = false;
    options.writeFileTimes = false;
    {
        deziza::lha::VectorSink sink;
        deziza::lha::ArchiveWriter writer(sink, options);
        // The time is fixed, as it is part of the header and a current time would change the bytes
        // from run to run.
        writer.addFile({"abc.txt"}, 0x65000000, bytesOf("abcabcabcabc"));
        // The sink is compared only after finish(), which completes the archive.
        writer.finish();
        EXPECT_EQ(sink.bytes, workedExampleArchive());
    }
    {
        deziza::lha::VectorSink sink;
        deziza::lha::ArchiveWriter writer(sink, options);
        writer.addFile({"a.txt"}, 0x65000000, bytesOf("hello\n"));
        writer.finish();
        EXPECT_EQ(sink.bytes, storedExampleArchive());
    }
}

TEST(WorkedExample, ReaderDecodesBothArchives) {
    const auto lh5 = readAll(workedExampleArchive());
    ASSERT_EQ(lh5.size(), 1u);
    EXPECT_EQ(lh5[0].header.method, deziza::lha::Method::Lh5);
    EXPECT_EQ(lh5[0].header.name, "abc.txt");
    EXPECT_EQ(lh5[0].header.unixTime, 0x65000000);
    EXPECT_EQ(lh5[0].header.os, 'M');
    EXPECT_EQ(lh5[0].data, bytesOf("abcabcabcabc"));
    const auto stored = readAll(storedExampleArchive());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].data, bytesOf("hello\n"));
}

// Streams written by hand: block size 16 bits, pre-tree, literal tree,
// position tree, symbols.
TEST(DecoderTrees, SingleSymbolTreesUseNoBits) {
    // 5 symbols; pre-tree single 0; literal tree single 'a'; position single 0.
    const Bytes packed = bits("0000000000000101 00000 00000 000000000 001100001 0000 0000");
    // A count of 0 followed by a symbol means that this symbol is the whole tree and costs no
    // bits. The header takes 16 + 10 + 18 + 8 = 52 bits, and all five letters come out with no
    // symbol bits after it.
    EXPECT_EQ(decode(deziza::lha::Method::Lh5, packed, 5), bytesOf("aaaaa"));
}

TEST(DecoderTrees, SingleSymbolTreesAcrossMethods) {
    // The two position fields are 4 bits wide for -lh4- and -lh5- but 5 bits for -lh6- and -lh7-;
    // the rest of the stream is the same. 001100010 is 98, the letter 'b'.
    for (const auto& [method, pbit] : {std::pair{deziza::lha::Method::Lh4, "0000 0000"},
                                       {deziza::lha::Method::Lh5, "0000 0000"},
                                       {deziza::lha::Method::Lh6, "00000 00000"},
                                       {deziza::lha::Method::Lh7, "00000 00000"}}) {
        const Bytes packed = bits(std::string("0000000000000011 00000 00000 000000000 001100010 ") + pbit);
        EXPECT_EQ(decode(method, packed, 3), bytesOf("bbb"));
    }
}

TEST(EncoderTrees, OneDistinctByteRoundTrips) {
    // Matches run from 3 to 256 bytes, so 1 and 2 are too short for one, 300 is too long for a
    // single one, and 70,000 goes far past the 8 KiB window.
    for (std::size_t size : {1u, 2u, 3u, 300u, 70000u}) {
        const Bytes data(size, 'x');
        EXPECT_EQ(decode(deziza::lha::Method::Lh5, compress(data), size), data) << size;
    }
}

TEST(EncoderTrees, NineteenZeroLengthRunRoundTrips) {
    // Literals 'A' and 'U' only: 19 unused symbols lie between them.
    Bytes data = randomBytes(5000, 3);
    // Only the lowest bit of the random byte decides. 'A' is 65 and 'U' is 85, which leaves 66 to
    // 84 unused. One run code covers 3 to 18 zeros and the other starts at 20, so 19 has to be
    // split.
    for (auto& b : data) b = (b & 1) ? 'A' : 'U';
    const Bytes packed = compress(data);
    EXPECT_EQ(decode(deziza::lha::Method::Lh5, packed, data.size()), data);
}

TEST(DecoderTrees, NineteenZerosAsZeroThenShortRun) {
    // Literal lengths: 'A'..: symbols 0..64 zero (run 45+20), 65 len 1,
    // 66..84 zero (19 = t0 + t1/15), 85 len 1.  Pre-tree: t0,t1,t2 and t3
    // (length 1) -> lengths 2,2,2,... need a complete code: use 0:2 1:2 2:2 3:2.
    const std::string pre = "00100 010 010 010 00 010";  // n=4, lengths 2,2,2 skip 0, 2
    // codes: t0=00 t1=01 t2=10 t3=11
    const std::string lit = "001010110 10 000101101 11 00 01 1111 11";  // n=86: run 65, len1, 0, run 18, len1
    // A single position symbol without bits; this stream has no matches, but the tree must still
    // be present.
    const std::string pos = "0000 0000";
    // Both letters have length 1, and the lower symbol gets the lower code: 'A' is 0 and 'U' is 1.
    const std::string symbols = "0 1 1 0";  // A U U A
    const Bytes packed = bits("0000000000000100 " + pre + " " + lit + " " + pos + " " + symbols);
    EXPECT_EQ(decode(deziza::lha::Method::Lh5, packed, 4), bytesOf("AUUA"));
}

TEST(DecoderChunks, OneByteInputAndOutput) {
    const Bytes data = textBytes(200000, 5);
    // Asking for one byte at a time cuts matches apart, so the decoder must remember between calls
    // how much of a match is still to be copied.
    for (deziza::lha::Method method : {deziza::lha::Method::Lh5, deziza::lha::Method::Lh6, deziza::lha::Method::Lh7}) {
        const Bytes packed = compress(data, method);
        OneByteSource source(packed);
        auto decoder = deziza::lha::makeDecoder(method, source, packed.size(), data.size());
        Bytes out;
        std::uint8_t byte = 0;
        while (decoder->read(std::span(&byte, 1)) == 1) out.push_back(byte);
        EXPECT_EQ(out, data);
    }
}

TEST(DecoderChunks, ArchiveThroughOneByteSource) {
    deziza::lha::VectorSink sink;
    deziza::lha::ArchiveWriter writer(sink);
    const Bytes text = textBytes(30000, 9);
    writer.addFile({"dir", "a.txt"}, 1700000000, text);
    writer.addFile({"b.bin"}, 1700000000, randomBytes(1000, 1));
    writer.finish();
    OneByteSource source(sink.bytes);
    deziza::lha::ArchiveReader reader(source);
    int files = 0;
    // A null pointer ends the archive; open() then applies to the member that next() has just
    // returned.
    while (const deziza::lha::MemberHeader* h = reader.next()) {
        if (h->isDirectory()) continue;
        deziza::lha::Source& data = reader.open();
        Bytes out;
        std::uint8_t byte = 0;
        while (data.read(std::span(&byte, 1)) == 1) out.push_back(byte);
        // Members come back in the order they were added, and the same arguments to randomBytes
        // give the same bytes again.
        EXPECT_EQ(out, files == 0 ? text : randomBytes(1000, 1));
        ++files;
    }
    // Without this count the test would pass if the loop found no files at all.
    EXPECT_EQ(files, 2);
}

TEST(EncoderBlocks, MoreThan65535SymbolsAndLongInputs) {
    // Incompressible data yields one symbol per byte: several blocks.
    const Bytes data = randomBytes(300000, 11);
    // A block holds at most 65,535 symbols, as its size field has 16 bits. Four blocks cover
    // 262,140 symbols, so 300,000 need at least five.
    EXPECT_EQ(decode(deziza::lha::Method::Lh5, compress(data), data.size()), data);
    Bytes mixed = textBytes(1 << 20, 2);
    const Bytes noise = randomBytes(100000, 4);
    // The 100,000 bytes of noise are wider than even the 64 KiB window, so the text behind them
    // cannot refer back to the text before them.
    mixed.insert(mixed.begin() + 5000, noise.begin(), noise.end());
    for (deziza::lha::Method method : {deziza::lha::Method::Lh5, deziza::lha::Method::Lh6, deziza::lha::Method::Lh7}) {
        EXPECT_EQ(decode(method, compress(mixed, method), mixed.size()), mixed);
    }
}

struct StreamFault {
    const char* name;
    deziza::lha::Method method;
    Bytes packed;
    // The size the decoder is told to produce. For the stored row it also serves as the packed
    // size.
    std::uint64_t originalSize;
    deziza::lha::ErrorCode expected;
};

TEST(DecoderFaults, EachFaultHasItsError) {
    const Bytes example = workedExampleStream();
    // The numbers lie just past a limit where there is one: 20 pre-tree symbols where 19 exist, 15
    // position symbols where -lh5- has 14. In the zero run row the literal count is 5 and the run
    // 5 + 3 = 8. In the over-long code row, 7 and twelve more one bits give length 19. Literal
    // symbol 256 is a match of 3 bytes, which has nothing to copy from at the start of the output.
    const StreamFault faults[] = {
        {"block size 0", deziza::lha::Method::Lh5, bits("0000000000000000 00000 00000 000000000 001100001 0000 0000"),
         5, deziza::lha::ErrorCode::BadBlockSize},
        {"incomplete pre-tree", deziza::lha::Method::Lh5, bits("0000000000000001 00011 001 000 000 00 000000000"), 1,
         deziza::lha::ErrorCode::BadHuffmanTable},
        {"over-full pre-tree", deziza::lha::Method::Lh5, bits("0000000000000001 00011 001 001 001 00 000000000"), 1,
         deziza::lha::ErrorCode::BadHuffmanTable},
        {"pre-tree code over 16 bits", deziza::lha::Method::Lh5, bits("0000000000000001 00001 1111111111111110"), 1,
         deziza::lha::ErrorCode::BadHuffmanTable},
        {"too many pre-tree symbols", deziza::lha::Method::Lh5, bits("0000000000000001 10100 000"), 1,
         deziza::lha::ErrorCode::BadHuffmanTable},
        {"zero run past the literal count", deziza::lha::Method::Lh5,
         bits("0000000000000001 00011 001 001 000 00 000000101 1 0101"), 1, deziza::lha::ErrorCode::BadHuffmanTable},
        {"single literal symbol out of range", deziza::lha::Method::Lh5,
         bits("0000000000000001 00000 00000 000000000 111111111"), 1, deziza::lha::ErrorCode::BadHuffmanTable},
        {"too many position symbols", deziza::lha::Method::Lh5,
         bits("0000000000000001 00000 00000 000000000 001100001 1111"), 1, deziza::lha::ErrorCode::BadHuffmanTable},
        {"distance before the start", deziza::lha::Method::Lh5,
         bits("0000000000000001 00000 00000 000000000 100000000 0000 0000"), 3, deziza::lha::ErrorCode::BadDistance},
        {"distance past the -lh4- window", deziza::lha::Method::Lh4,
         bits("0000000000000001 00000 00000 000000000 100000000 0000 1101 111111111111"), 3,
         deziza::lha::ErrorCode::BadDistance},
        {"match overshoots the original size", deziza::lha::Method::Lh5, example, 5,
         deziza::lha::ErrorCode::OutputOverrun},
        {"stream cut short", deziza::lha::Method::Lh5, Bytes(example.begin(), example.begin() + 6), 12,
         deziza::lha::ErrorCode::TruncatedData},
        {"original size beyond the stream", deziza::lha::Method::Lh5, example, 0xFFFFFFFFull,
         deziza::lha::ErrorCode::TruncatedData},
        {"stored data short", deziza::lha::Method::Stored, bytesOf("abc"), 10, deziza::lha::ErrorCode::TruncatedData},
    };
    for (const StreamFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        Bytes packed = fault.packed;
        // The stored row claims 10 packed bytes while the source holds 3, so the data ends too
        // early. The other rows pass the real length.
        const std::uint64_t packedSize =
            fault.method == deziza::lha::Method::Stored ? fault.originalSize : packed.size();
        deziza::lha::MemorySource source(packed);
        // Creating the decoder and reading are both inside the call, so an error counts whichever
        // step raises it.
        const auto code = errorOf([&] {
            auto decoder = deziza::lha::makeDecoder(fault.method, source, packedSize, fault.originalSize);
            Bytes buffer(4096);
            // Reading goes on to the end, because an error may lie behind data that was already
            // delivered.
            while (decoder->read(buffer) != 0) {
            }
        });
        EXPECT_EQ(code, fault.expected);
    }
}

}  // namespace
