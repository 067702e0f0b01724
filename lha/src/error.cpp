/*
 * Maps error codes to fixed names and sorts them into two groups. Neither switch has a default, so
 * each function ends in a return for values outside the listed enumerators, and a new code needs a
 * case in both.
 */
#include "lha/error.hpp"

namespace deziza::lha {

// The result is a string literal, valid for the program's whole run; callers must not free it.
const char* errorName(ErrorCode code) noexcept {
    switch (code) {
    case ErrorCode::TruncatedHeader:
        return "TruncatedHeader";
    case ErrorCode::BadHeaderChecksum:
        return "BadHeaderChecksum";
    case ErrorCode::BadHeaderCrc:
        return "BadHeaderCrc";
    case ErrorCode::BadHeader:
        return "BadHeader";
    case ErrorCode::HeaderTooLarge:
        return "HeaderTooLarge";
    case ErrorCode::BadExtendedHeader:
        return "BadExtendedHeader";
    case ErrorCode::UnsupportedLevel:
        return "UnsupportedLevel";
    case ErrorCode::UnsupportedMethod:
        return "UnsupportedMethod";
    case ErrorCode::TruncatedData:
        return "TruncatedData";
    case ErrorCode::BadBlockSize:
        return "BadBlockSize";
    case ErrorCode::BadHuffmanTable:
        return "BadHuffmanTable";
    case ErrorCode::BadDistance:
        return "BadDistance";
    case ErrorCode::OutputOverrun:
        return "OutputOverrun";
    case ErrorCode::CrcMismatch:
        return "CrcMismatch";
    case ErrorCode::InvalidName:
        return "InvalidName";
    case ErrorCode::InvalidState:
        return "InvalidState";
    case ErrorCode::InvalidOption:
        return "InvalidOption";
    case ErrorCode::InputChanged:
        return "InputChanged";
    }
    return "Unknown";
}

bool endsWalk(ErrorCode code) noexcept {
    switch (code) {
    case ErrorCode::TruncatedHeader:
    case ErrorCode::BadHeaderChecksum:
    case ErrorCode::BadHeaderCrc:
    case ErrorCode::BadHeader:
    case ErrorCode::HeaderTooLarge:
    case ErrorCode::BadExtendedHeader:
    case ErrorCode::UnsupportedLevel:
        return true;
    // readMemberHeader does not throw this one: it returns a header marked Unsupported with its
    // sizes filled in, and the error is raised later, as in makeDecoder.
    case ErrorCode::UnsupportedMethod:
    case ErrorCode::TruncatedData:
    case ErrorCode::BadBlockSize:
    case ErrorCode::BadHuffmanTable:
    case ErrorCode::BadDistance:
    case ErrorCode::OutputOverrun:
    case ErrorCode::CrcMismatch:
    case ErrorCode::InvalidName:
    case ErrorCode::InvalidState:
    case ErrorCode::InvalidOption:
    case ErrorCode::InputChanged:
        return false;
    }
    // A value outside the enumeration counts as ending the walk, the more cautious answer.
    return true;
}

}  // namespace deziza::lha
