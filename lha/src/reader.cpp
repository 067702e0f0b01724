/*
 * Walks an archive's members in one forward pass and delivers their decoded bytes, checking length
 * and CRC at the end of each. next() skips what is left of the current member's packed data and
 * reads the following header; after that, open() or extract() may be called once for the member.
 * Data run from the ByteInput through a LimitedSource, capped at the packed size, into the decoder
 * and out through CheckedSource. With a prefix search limit, the start of the source is kept in
 * memory, searched for headers, and replayed by a ChainSource ahead of the rest. The Source from
 * open() lives until next() or skip() destroys it.
 */
#include "lha/reader.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "byte_input.hpp"
#include "header_parser.hpp"
#include "lh_decoder.hpp"
#include "lha/crc16.hpp"
#include "lha/decoder.hpp"

namespace deziza::lha {
namespace {

// Serves the bytes kept from a prefix search, then the rest of the source.
class ChainSource final : public Source {
public:
    ChainSource(std::vector<std::uint8_t> head, Source& tail) : head_(std::move(head)), tail_(tail) {}
    // A read doesn't cross from the kept bytes into the tail: it comes back short at the border,
    // and the following call goes on with the tail.
    std::size_t read(std::span<std::uint8_t> buffer) override {
        if (position_ < head_.size()) {
            const std::size_t count = std::min(buffer.size(), head_.size() - position_);
            std::memcpy(buffer.data(), head_.data() + position_, count);
            position_ += count;
            return count;
        }
        const std::size_t got = tail_.read(buffer);
        // Bytes taken from the tail are not kept, so from here on the search can't be restarted
        // from the head.
        if (got != 0) tailUsed_ = true;
        return got;
    }
    bool tailUsed() const { return tailUsed_; }

private:
    std::vector<std::uint8_t> head_;
    std::size_t position_ = 0;
    Source& tail_;
    bool tailUsed_ = false;
};

// Decoded member contents; checks length and CRC-16 at the end.
class CheckedSource final : public Source {
public:
    // lender_ is taken from decoder_, not from the moved-from parameter, so decoder_ must stay
    // declared before it. It is null when the decoder has no buffer to lend. The header is held by
    // reference and must outlive this object.
    CheckedSource(std::unique_ptr<Source> decoder, const MemberHeader& header)
        : decoder_(std::move(decoder)), lender_(dynamic_cast<detail::ViewSource*>(decoder_.get())), header_(header) {}

    std::size_t read(std::span<std::uint8_t> buffer) override {
        // An empty buffer must not reach count(), which would take the zero bytes for the end of
        // the data and run the checks early.
        if (buffer.empty() || done_) return 0;
        const std::size_t got = decoder_->read(buffer);
        count(buffer.first(got));
        return got;
    }

    // The next decoded bytes, lent by the decoder where it keeps them (no
    // copy), else read into scratch; empty at the end, after the checks.
    std::span<const std::uint8_t> next(std::span<std::uint8_t> scratch) {
        if (done_) return {};
        const std::span<const std::uint8_t> got =
            lender_ ? lender_->view(scratch.size()) : scratch.first(decoder_->read(scratch));
        count(got);
        return got;
    }

private:
    // The checks run only when a read yields nothing. A caller that stops once it has the expected
    // number of bytes never sees a CRC error.
    void count(std::span<const std::uint8_t> got) {
        if (!got.empty()) {
            crc_.update(got);
            produced_ += got.size();
            return;
        }
        // Set before the checks can throw, so the error is raised once and later reads return 0.
        done_ = true;
        if (produced_ != header_.originalSize) {
            throw Error(ErrorCode::TruncatedData, "member data ends after " + std::to_string(produced_) + " of " +
                                                      std::to_string(header_.originalSize) + " bytes");
        }
        if (header_.hasCrc && crc_.value() != header_.crc) {
            throw Error(ErrorCode::CrcMismatch, "CRC mismatch");
        }
    }

    std::unique_ptr<Source> decoder_;
    detail::ViewSource* const lender_;
    const MemberHeader& header_;
    Crc16 crc_;
    std::uint64_t produced_ = 0;
    bool done_ = false;
};

}  // namespace

struct ArchiveReader::State {
    State(Source& s, ReaderOptions opts) : source(s), options(opts) {
        if (options.prefixSearchLimit == 0) {
            input = std::make_unique<detail::ByteInput>(source);
            return;
        }
        // The extra 64 KiB let a header that starts just below the limit be parsed beyond it.
        head.resize(std::size_t{options.prefixSearchLimit} + 64 * 1024);
        std::size_t size = 0;
        // A source may return short counts; only 0 means its end.
        while (size < head.size()) {
            const std::size_t got = source.read(std::span(head).subspan(size));
            if (got == 0) break;
            size += got;
        }
        head.resize(size);
        // If no header is found, reading starts at offset 0 and the ordinary header read in next()
        // judges the input.
        startAt(findHeader(0).value_or(0));
    }

    // The first offset from `from` where a sound header starts.
    std::optional<std::uint64_t> findHeader(std::size_t from) const {
        const std::size_t last = std::min<std::size_t>(head.size(), options.prefixSearchLimit);
        for (std::size_t at = from; at < last; ++at) {
            const std::span<const std::uint8_t> rest(head.data() + at, head.size() - at);
            if (!detail::looksLikeHeader(rest)) continue;
            MemorySource probe(rest);
            detail::ByteInput probeInput(probe);
            try {
                if (detail::readMemberHeader(probeInput, options)) return at;
            } catch (const Error&) {
            }
        }
        return std::nullopt;
    }

    void startAt(std::uint64_t offset) {
        // The input reads from the chain, so it goes before the chain is replaced. The head is
        // copied, not moved, because a later search needs it again. Passing the offset keeps input
        // positions equal to indexes into head.
        input.reset();
        chain = std::make_unique<ChainSource>(
            std::vector<std::uint8_t>(head.begin() + static_cast<std::ptrdiff_t>(offset), head.end()), source);
        input = std::make_unique<detail::ByteInput>(*chain, offset);
    }

    // A self-extractor's stub may hold small archives of its own: after an
    // end marker inside the searched prefix, look for a further archive.
    bool continueSearch() {
        // The limit is tested first because chain is null without a prefix search.
        if (options.prefixSearchLimit == 0 || chain->tailUsed()) return false;
        const std::uint64_t position = input->position();
        // With a limit of 1000 and the input at 400, offsets 400 to 999 are tried; at 1000 or
        // later there is nothing left to search.
        if (position >= std::min<std::size_t>(head.size(), options.prefixSearchLimit)) return false;
        const auto next = findHeader(static_cast<std::size_t>(position));
        if (!next) return false;
        startAt(*next);
        return true;
    }

    // Moves the input to the end of the current member's data.
    void skipData() {
        if (!current) return;
        // Makes open() refuse a member that has been skipped, as its data are gone.
        opened = true;
        // Released from the consumer down, each before the object it reads from.
        member.reset();
        decoded.reset();
        packed.reset();
        // Works from any point in the data: with dataStart 100, a packed size of 50 and the input
        // at 120, 30 bytes are skipped.
        const std::uint64_t end = dataStart + current->packedSize;
        const std::uint64_t position = input->position();
        if (position < end && input->skip(end - position) != end - position) {
            // Clearing the member and marking the end before the throw makes a later next() return
            // null instead of failing again.
            current.reset();
            ended = true;
            throw Error(ErrorCode::TruncatedData, "archive ends inside member data");
        }
    }

    Source& source;
    ReaderOptions options;
    std::vector<std::uint8_t> head;  // bytes kept for the prefix search
    std::unique_ptr<ChainSource> chain;
    std::unique_ptr<detail::ByteInput> input;
    std::optional<MemberHeader> current;
    std::uint64_t dataStart = 0;
    bool opened = false;
    bool ended = false;
    // The members from here on read from or borrow what is declared above them, so destruction in
    // reverse order takes the users first.
    std::unique_ptr<detail::LimitedSource> packed;
    std::vector<std::uint8_t> history;  // lent to each member's decoder
    // Filled only briefly: open() moves the decoder on into member.
    std::unique_ptr<Source> decoded;
    std::unique_ptr<CheckedSource> member;
    std::vector<std::uint8_t> scratch;  // for decoders that do not lend their buffer
};

ArchiveReader::ArchiveReader(Source& source, ReaderOptions options)
    : state_(std::make_unique<State>(source, options)) {}

ArchiveReader::~ArchiveReader() = default;

const MemberHeader* ArchiveReader::next() {
    State& s = *state_;
    // Must precede current.reset(), since it needs the packed size and destroys the CheckedSource
    // that refers to the header.
    s.skipData();
    s.current.reset();
    if (s.ended) return nullptr;
    std::optional<MemberHeader> header;
    try {
        header = detail::readMemberHeader(*s.input, s.options);
        // No header means the archive's end, unless the searched prefix holds another archive to
        // go on with.
        if (!header && s.continueSearch()) {
            header = detail::readMemberHeader(*s.input, s.options);
        }
    } catch (const Error&) {
        // After a bad header the position of the next one is unknown, so the walk ends here.
        s.ended = true;
        throw;
    }
    if (!header) {
        s.ended = true;
        return nullptr;
    }
    s.current = std::move(header);
    s.dataStart = s.input->position();
    s.opened = false;
    // Points into the state; the following next() invalidates it.
    return &*s.current;
}

const MemberHeader& ArchiveReader::header() const {
    if (!state_->current) throw Error(ErrorCode::InvalidState, "no current member");
    return *state_->current;
}

Source& ArchiveReader::open() {
    State& s = *state_;
    if (!s.current) throw Error(ErrorCode::InvalidState, "no current member");
    if (s.opened) throw Error(ErrorCode::InvalidState, "member data already read");
    // Set before the method check, so a failed open() can't be repeated; next() can still step
    // over the data by its packed size.
    s.opened = true;
    const MemberHeader& h = *s.current;
    if (h.method == Method::Unsupported) {
        throw Error(ErrorCode::UnsupportedMethod, "unsupported method " + h.methodId);
    }
    s.packed = std::make_unique<detail::LimitedSource>(*s.input, h.packedSize);
    // The history buffer belongs to the state and is passed to one decoder after another.
    s.decoded = makeDecoder(h.method, *s.packed, h.packedSize, h.originalSize, &s.history);
    s.member = std::make_unique<CheckedSource>(std::move(s.decoded), h);
    return *s.member;
}

// Takes the data through CheckedSource::next() rather than read(), so a lending decoder's bytes
// reach the sink without a copy. Length and CRC are checked on the last, empty part, when the sink
// already has all the data: on an exception the caller must discard the output.
void ArchiveReader::extract(Sink& sink) {
    open();
    State& s = *state_;
    if (s.scratch.empty()) s.scratch.resize(32 * 1024);
    while (true) {
        const std::span<const std::uint8_t> part = s.member->next(s.scratch);
        if (part.empty()) break;
        sink.write(part);
    }
}

void ArchiveReader::test() {
    NullSink sink;
    extract(sink);
}

void ArchiveReader::skip() { state_->skipData(); }

}  // namespace deziza::lha
