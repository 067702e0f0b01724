#include "lha/error.hpp"

namespace lha {

const char* errorName(ErrorCode code) noexcept {
    switch (code) {
    case ErrorCode::TruncatedHeader: return "TruncatedHeader";
    case ErrorCode::BadHeaderChecksum: return "BadHeaderChecksum";
    case ErrorCode::BadHeaderCrc: return "BadHeaderCrc";
    case ErrorCode::BadHeader: return "BadHeader";
    case ErrorCode::HeaderTooLarge: return "HeaderTooLarge";
    case ErrorCode::BadExtendedHeader: return "BadExtendedHeader";
    case ErrorCode::UnsupportedLevel: return "UnsupportedLevel";
    case ErrorCode::UnsupportedMethod: return "UnsupportedMethod";
    case ErrorCode::TruncatedData: return "TruncatedData";
    case ErrorCode::BadBlockSize: return "BadBlockSize";
    case ErrorCode::BadHuffmanTable: return "BadHuffmanTable";
    case ErrorCode::BadDistance: return "BadDistance";
    case ErrorCode::OutputOverrun: return "OutputOverrun";
    case ErrorCode::CrcMismatch: return "CrcMismatch";
    case ErrorCode::InvalidName: return "InvalidName";
    case ErrorCode::UnsafePath: return "UnsafePath";
    case ErrorCode::InvalidState: return "InvalidState";
    case ErrorCode::TooLarge: return "TooLarge";
    }
    return "Unknown";
}

}  // namespace lha
