// Errors of the LHA codec: every failure has a name (ErrorCode) and a message
// that says what was wrong and where.
#pragma once

#include <stdexcept>
#include <string>

namespace deziza::lha {

enum class ErrorCode {
    TruncatedHeader,    // the input ends inside a member header
    BadHeaderChecksum,  // level 0/1 byte sum does not match
    BadHeaderCrc,       // extended header 0x00 CRC does not match
    BadHeader,          // a header field is impossible (length, level, sizes)
    HeaderTooLarge,     // a header exceeds the reader's size cap
    BadExtendedHeader,  // an extension size is impossible or the chain runs away
    UnsupportedLevel,   // header level other than 0..3
    UnsupportedMethod,  // the member's method is not decoded here
    TruncatedData,      // the compressed data ends early
    BadBlockSize,       // a block of 0 symbols
    BadHuffmanTable,    // incomplete, over-full or over-long code, bad counts
    BadDistance,        // a match before the start of the data or past the window
    OutputOverrun,      // a match runs past the member's original size
    CrcMismatch,        // data CRC-16 does not match the header
    InvalidName,        // the writer was given a name it cannot store
    InvalidState,       // an operation was called at the wrong time
    InvalidOption,      // an option the encoder does not have (a level out of range)
    InputChanged,       // a file read twice gave different bytes, or outgrew its expected size
};

// Stable identifier of the code, e.g. "CrcMismatch".
const char* errorName(ErrorCode code) noexcept;

// True for the faults of a member header (the first seven above): the
// reader cannot tell where the next member starts, so the walk ends there.
// After any other fault of a member, next() goes on with the next member.
bool endsWalk(ErrorCode code) noexcept;

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ErrorCode code() const noexcept { return code_; }

private:
    ErrorCode code_;
};

}  // namespace deziza::lha
