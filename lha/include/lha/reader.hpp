// Walks an archive member by member from a Source.
//
//   lha::ArchiveReader reader(source);
//   while (const lha::MemberHeader* member = reader.next()) {
//       if (member->isDirectory()) continue;
//       reader.extract(sink);      // decodes, checks length and CRC-16
//   }
//
// next() skips whatever of the previous member was not read.  Errors are
// thrown as lha::Error.  After an error in a member's data (bad table, CRC
// mismatch, unsupported method) the walk may go on with next(); after a
// header error or truncated input the archive cannot be walked further.
// Memory stays bounded by the largest window (64 KiB, twice) and
// ReaderOptions::maxHeaderSize, whatever sizes an archive claims.
#pragma once

#include <cstdint>
#include <memory>

#include "lha/error.hpp"
#include "lha/header.hpp"
#include "lha/stream.hpp"

namespace deziza::lha {

struct ReaderOptions {
    // Upper bound of one member header including all extensions.
    std::uint32_t maxHeaderSize = 256 * 1024;
    // When not 0, the first header may lie up to this many bytes into the
    // input (self-extracting archives); otherwise it must start at byte 0.
    std::uint32_t prefixSearchLimit = 0;
};

class ArchiveReader {
public:
    explicit ArchiveReader(Source& source, ReaderOptions options = {});
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The next member's header, or nullptr at the end of the archive (an 0x00
    // byte where a header would start, or the end of the input).
    const MemberHeader* next();

    // The current member (valid after next() returned non-null).
    const MemberHeader& header() const;

    // Decodes the current member to sink and checks its length and data
    // CRC-16.  Directory entries write nothing.  Once per member.
    void extract(Sink& sink);

    // Decodes and checks the current member without keeping the output.
    void test();

    // Leaves the current member's data unread (next() also does this).
    void skip();

    // The decoded contents of the current member as a Source, read in any
    // chunk sizes.  The length and CRC-16 are checked when its end is read
    // (the final read throws on a mismatch).  Valid until next().
    Source& open();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace deziza::lha
