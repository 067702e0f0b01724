/*
 * Picks the Source that yields a member's unpacked bytes. makeDecoder first checks the sizes of
 * stored and directory members, so inconsistent ones fail before any packed byte is read; the
 * compressed methods go to LhDecoder. StoredDecoder only borrows packed, which must outlive it.
 */
#include "lha/decoder.hpp"

#include <algorithm>

#include "lh_decoder.hpp"
#include "lha/error.hpp"

namespace deziza::lha {
namespace {

// -lh0-: the packed data are the contents.
class StoredDecoder final : public Source {
public:
    StoredDecoder(Source& packed, std::uint64_t size) : packed_(packed), remaining_(size) {}

    std::size_t read(std::span<std::uint8_t> buffer) override {
        if (buffer.empty() || remaining_ == 0) return 0;
        // Compared in 64 bits, so a large remainder is not cut before the minimum is taken: a
        // 4096-byte buffer with 100 bytes left asks for 100.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), remaining_));
        const std::size_t got = packed_.read(buffer.first(want));
        // Contents are still owed here, so an empty read means missing data, not a normal end.
        if (got == 0) {
            throw Error(ErrorCode::TruncatedData, "stored data ends early");
        }
        remaining_ -= got;
        return got;
    }

private:
    Source& packed_;
    std::uint64_t remaining_;
};

class EmptyDecoder final : public Source {
public:
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
};

}  // namespace

std::unique_ptr<Source> makeDecoder(Method method, Source& packed, std::uint64_t packedSize, std::uint64_t originalSize,
                                    std::vector<std::uint8_t>* history) {
    switch (method) {
    case Method::Directory:
        if (originalSize != 0) {
            throw Error(ErrorCode::BadHeader, "directory entry with a non-zero size");
        }
        return std::make_unique<EmptyDecoder>();
    case Method::Stored:
        if (packedSize != originalSize) {
            throw Error(ErrorCode::BadHeader, "stored member with packed size " + std::to_string(packedSize) +
                                                  " but original size " + std::to_string(originalSize));
        }
        return std::make_unique<StoredDecoder>(packed, originalSize);
    case Method::Lh4:
    case Method::Lh5:
    case Method::Lh6:
    case Method::Lh7:
        // Nothing to produce, so packed stays unread and history unused, whatever packedSize says.
        if (originalSize == 0) {
            return std::make_unique<EmptyDecoder>();
        }
        return std::make_unique<detail::LhDecoder>(methodInfo(method), packed, packedSize, originalSize, history);
    case Method::Unsupported:
        break;
    }
    throw Error(ErrorCode::UnsupportedMethod, "unsupported method");
}

}  // namespace deziza::lha
