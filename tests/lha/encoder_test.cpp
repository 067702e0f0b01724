// The compressor's output: sizes pinned for fixed inputs (a change that
// makes output larger passes every round trip, so it is caught here), and
// the match finder across its node renumbering.
#include <gtest/gtest.h>

#include <stdexcept>

#include "hash_chain.hpp"
#include "match_finder.hpp"
#include "test_support.hpp"

namespace {

using namespace deziza::lha::test;

std::size_t compressedSize(const Bytes& data, deziza::lha::Method method, int level) {
    deziza::lha::VectorSink sink;
    deziza::lha::EncoderOptions options;
    options.method = method;
    options.level = level;
    deziza::lha::compress(data, sink, options);
    return sink.bytes.size();
}

// Fixed inputs: text, binary records, and text with noise inside.
Bytes pinnedInput(int which) {
    switch (which) {
    case 0:
        return textBytes(100000, 1);
    case 1: {
        // 16-byte records: a counter, a small code, a byte of noise, a name.
        static const char* const kNames[] = {"lane", "heat", "final", "relay", "split"};
        Bytes records;
        const Bytes noise = randomBytes(6250, 6);
        for (std::uint32_t i = 0; i < 6250; ++i) {
            deziza::lha::appendLe(records, i * 3, 4);
            deziza::lha::appendLe(records, i % 97, 2);
            records.push_back(noise[i]);
            const std::string name = kNames[(i * 7) % 5];
            records.insert(records.end(), name.begin(), name.end());
            records.resize(records.size() + 9 - name.size(), 0);
        }
        return records;
    }
    default: {
        Bytes mixed = textBytes(60000, 2);
        const Bytes noise = randomBytes(10000, 3);
        mixed.insert(mixed.begin() + 20000, noise.begin(), noise.end());
        return mixed;
    }
    }
}

TEST(EncoderSizes, PinnedPerLevelAndMethod) {
    // Update only for a change that is meant to alter the output; a larger
    // number is a regression.
    const struct {
        deziza::lha::Method method;
        int level;
        std::size_t sizes[3];
    } pinned[] = {
        {deziza::lha::Method::Lh5, 1, {17670, 36186, 21438}}, {deziza::lha::Method::Lh5, 2, {16927, 36186, 20945}},
        {deziza::lha::Method::Lh5, 3, {15680, 36291, 20450}}, {deziza::lha::Method::Lh5, 4, {12245, 35947, 18126}},
        {deziza::lha::Method::Lh5, 5, {12254, 35947, 18126}}, {deziza::lha::Method::Lh5, 6, {12254, 35947, 18126}},
        {deziza::lha::Method::Lh5, 7, {12254, 35947, 18126}}, {deziza::lha::Method::Lh5, 8, {12254, 35947, 18126}},
        {deziza::lha::Method::Lh5, 9, {12214, 35947, 18104}}, {deziza::lha::Method::Lh6, 6, {11547, 34695, 17577}},
        {deziza::lha::Method::Lh7, 6, {11400, 34455, 17544}}, {deziza::lha::Method::Lh7, 9, {11378, 34448, 17509}},
        {deziza::lha::Method::Lh6, 1, {17672, 35358, 21352}}, {deziza::lha::Method::Lh6, 9, {11525, 34687, 17556}},
        {deziza::lha::Method::Lh7, 1, {17672, 35036, 21352}}, {deziza::lha::Method::Lh7, 3, {15688, 34987, 20445}},
        {deziza::lha::Method::Lh7, 4, {11400, 34643, 17544}},
    };
    const Bytes inputs[] = {pinnedInput(0), pinnedInput(1), pinnedInput(2)};
    for (const auto& row : pinned) {
        for (int input = 0; input < 3; ++input) {
            SCOPED_TRACE(std::string(deziza::lha::methodInfo(row.method).id) + " level " + std::to_string(row.level) +
                         " input " + std::to_string(input));
            EXPECT_EQ(compressedSize(inputs[input], row.method, row.level), row.sizes[input]);
        }
    }
}

TEST(EncoderSizes, ReusedEncoderWritesWhatAFreshOneWrites) {
    // One Encoder through streams of every kind, larger after smaller and
    // back, across methods and levels: its kept tables and buffers must not
    // carry anything from one stream into the next.
    const Bytes inputs[] = {pinnedInput(0), pinnedInput(1), bytesOf("abcabcabcabc"), pinnedInput(2), {}};
    deziza::lha::Encoder encoder;
    for (const deziza::lha::Method method :
         {deziza::lha::Method::Lh7, deziza::lha::Method::Lh5, deziza::lha::Method::Lh6}) {
        for (const int level : {6, 1, 9, 7, 4}) {
            for (std::size_t input = 0; input < std::size(inputs); ++input) {
                SCOPED_TRACE(std::string(deziza::lha::methodInfo(method).id) + " level " + std::to_string(level) +
                             " input " + std::to_string(input));
                deziza::lha::EncoderOptions options;
                options.method = method;
                options.level = level;
                deziza::lha::VectorSink fresh;
                deziza::lha::compress(inputs[input], fresh, options);
                deziza::lha::MemorySource source(inputs[input]);
                deziza::lha::VectorSink reused;
                encoder.compress(source, reused, options);
                ASSERT_EQ(reused.bytes, fresh.bytes);
            }
        }
    }
    // A stream cut short by a failing read leaves the encoder as good as new.
    struct FailingSource final : deziza::lha::Source {
        deziza::lha::MemorySource inner;
        std::size_t left;
        FailingSource(const Bytes& data, std::size_t failAfter) : inner(data), left(failAfter) {}
        std::size_t read(std::span<std::uint8_t> buffer) override {
            if (left == 0) throw std::runtime_error("read failed");
            const std::size_t got = inner.read(buffer.first(std::min(buffer.size(), left)));
            left -= got;
            return got;
        }
    };
    const Bytes cut = pinnedInput(2);  // outlives the source that reads it
    for (const int level : {6, 9}) {
        deziza::lha::EncoderOptions options;
        options.level = level;
        FailingSource failing(cut, 50000);
        deziza::lha::VectorSink lost;
        EXPECT_THROW(encoder.compress(failing, lost, options), std::runtime_error);
        deziza::lha::VectorSink fresh;
        deziza::lha::compress(inputs[0], fresh, options);
        deziza::lha::MemorySource source(inputs[0]);
        deziza::lha::VectorSink reused;
        encoder.compress(source, reused, options);
        EXPECT_EQ(reused.bytes, fresh.bytes) << "level " << level;
    }
}

TEST(EncoderSizes, BestLevelsRoundTripInEveryWindow) {
    // Runs longer than a match crossing the parser's 16 KiB segment ends,
    // matches reaching the last bytes, inputs too short for a 4-byte hash,
    // in each window.
    Bytes mixed = textBytes(90000, 7);
    const Bytes run(70000, 0x55);
    mixed.insert(mixed.begin() + 16000, run.begin(), run.end());
    const Bytes noise = randomBytes(5000, 8);
    mixed.insert(mixed.begin() + 40000, noise.begin(), noise.end());
    const Bytes inputs[] = {mixed, bytesOf("abcdabc"), bytesOf("abc"), bytesOf("aaaa"), Bytes(300, 'z')};
    for (const deziza::lha::Method method :
         {deziza::lha::Method::Lh5, deziza::lha::Method::Lh6, deziza::lha::Method::Lh7}) {
        for (const int level : {4, 7, 8, 9}) {
            for (std::size_t input = 0; input < std::size(inputs); ++input) {
                SCOPED_TRACE(std::string(deziza::lha::methodInfo(method).id) + " level " + std::to_string(level) +
                             " input " + std::to_string(input));
                deziza::lha::VectorSink packed;
                deziza::lha::EncoderOptions options;
                options.method = method;
                options.level = level;
                deziza::lha::compress(inputs[input], packed, options);
                deziza::lha::MemorySource source(packed.bytes);
                auto decoder = deziza::lha::makeDecoder(method, source, packed.bytes.size(), inputs[input].size());
                Bytes out(inputs[input].size() + 1);
                std::size_t got = 0;
                while (const std::size_t n = decoder->read(std::span(out).subspan(got))) got += n;
                out.resize(got);
                EXPECT_EQ(out, inputs[input]);
            }
        }
    }
}

// A match a finder reported at position: inside the data and the window,
// and the same bytes as at position.
testing::AssertionResult IsTrueMatch(const Bytes& data, std::size_t position, unsigned length, std::uint32_t distance,
                                     std::uint32_t window) {
    if (length < deziza::lha::kMinMatch ||
        length > std::min<std::size_t>(deziza::lha::kMaxMatch, data.size() - position)) {
        return testing::AssertionFailure() << "length " << length << " at " << position;
    }
    if (distance < 1 || distance > std::min<std::size_t>(window, position)) {
        return testing::AssertionFailure() << "distance " << distance << " at " << position;
    }
    if (!std::equal(data.begin() + position, data.begin() + position + length, data.begin() + (position - distance))) {
        return testing::AssertionFailure() << "other bytes at " << position;
    }
    return testing::AssertionSuccess();
}

TEST(MatchFinder, MatchesStayTrueAcrossRenumbering) {
    // Several renumberings inside a window's reach of each other; every
    // reported match must be real, and matches must keep being found.
    Bytes data = textBytes(200000, 4);
    const Bytes noise = randomBytes(3000, 5);
    data.insert(data.begin() + 70000, noise.begin(), noise.end());
    constexpr std::uint32_t kWindow = 8192;
    for (std::uint64_t interval :
         {std::uint64_t{20000}, std::uint64_t{16384}, deziza::lha::detail::MatchFinder::kRebaseInterval}) {
        SCOPED_TRACE(interval);
        // A small buffer, so that it slides many times too.
        deziza::lha::MemorySource source(data);
        std::vector<std::uint8_t> buffer(3 * kWindow);
        deziza::lha::detail::InputWindow input(source, kWindow, buffer);
        deziza::lha::detail::EncoderMemory memory;
        deziza::lha::detail::MatchFinder finder(input, kWindow, 48, 48, memory, interval);
        std::size_t matched = 0;
        deziza::lha::detail::MatchCandidate found[16];
        for (std::size_t position = 0; position < data.size(); ++position) {
            input.require(position, deziza::lha::kMaxMatch);
            const std::size_t count = finder.find(position, found, 16);
            unsigned previous = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const auto& m = found[k];
                ASSERT_GT(m.length, previous);
                ASSERT_TRUE(IsTrueMatch(data, position, m.length, m.distance, kWindow));
                previous = m.length;
            }
            if (count != 0) ++matched;
        }
        // Text matches almost everywhere; losing the history at each
        // renumbering costs a few positions only.
        EXPECT_GT(matched, data.size() * 9 / 10);
    }
}

TEST(HashChain, MatchesStayTrueAcrossRenumberingAndStreams) {
    // The chains' tables are kept from stream to stream and never cleared
    // in between (numbers carry on), and are emptied at a renumbering inside
    // a stream.  Streams of different windows follow each other; every match
    // must lie inside its own stream's history, and matches must keep being
    // found.
    Bytes text = textBytes(120000, 7);
    const Bytes noise = randomBytes(3000, 8);
    text.insert(text.begin() + 50000, noise.begin(), noise.end());
    const Bytes other = textBytes(90000, 9);
    deziza::lha::detail::EncoderMemory memory;
    for (std::uint64_t interval : {deziza::lha::detail::HashChain::kRebaseInterval, std::uint64_t{20000}}) {
        for (const std::uint32_t window : {8192u, 65536u, 8192u, 32768u}) {
            const Bytes& data = window == 65536u ? other : text;
            SCOPED_TRACE(std::to_string(interval) + " window " + std::to_string(window));
            deziza::lha::MemorySource source(data);
            std::vector<std::uint8_t> buffer(3 * window);
            deziza::lha::detail::InputWindow input(source, window, buffer);
            deziza::lha::detail::HashChain chain(input, window, memory, interval);
            std::size_t matched = 0;
            for (std::size_t position = 0; position < data.size(); ++position) {
                input.require(position, deziza::lha::kMaxMatch + 8);
                const deziza::lha::detail::Match m = chain.longest(position, 0, 16, 256);
                chain.insert(position);
                if (m.length == 0) continue;
                ASSERT_TRUE(IsTrueMatch(data, position, m.length, m.distance, window));
                ++matched;
            }
            EXPECT_GT(matched, data.size() * 8 / 10);
        }
    }
}

}  // namespace
