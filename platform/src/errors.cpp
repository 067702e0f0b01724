// The platform errors.  Platform-free: the mapping of Windows error codes is
// in os_errors.cpp, the texts in messages.cpp.
#include "platform/errors.hpp"

#include <utility>

#include "messages.hpp"

namespace deziza::platform {
FileError::FileError(Cause cause, std::string path, unsigned long os_error)
    : Error(messages::FileErrorText(cause, path)),
      cause_(cause),
      path_(std::move(path)),
      os_error_(os_error) {}

InvalidArgumentError::InvalidArgumentError() : Error(messages::kInvalidArgument) {}

}  // namespace deziza::platform
