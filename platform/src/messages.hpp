// The operator's texts of the platform layer, code page 932 bytes (defined in
// messages.cpp, the one unit of this folder compiled to that code page).
// Arrays, not strings: the out-of-memory text is shown without allocating.
#pragma once

#include <string>

#include "platform/errors.hpp"

namespace deziza::platform::messages {

// The message of a file error: what happened to path, in a sentence.
std::string FileErrorText(FileError::Cause cause, const std::string& path);

extern const char kInvalidArgument[];   // a script line lacks a token
extern const char kOutOfMemory[];       // memory exhausted during a handler
extern const char kUnexpectedError[];   // any other exception out of a handler

}  // namespace deziza::platform::messages
