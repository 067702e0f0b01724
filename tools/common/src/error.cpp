/*
 * Turns system error codes into ToolError messages of the form "what path: reason", leaving out
 * the reason when the code is zero.
 */
#include "tools/error.hpp"

#include <cerrno>

#include "tools/host_text.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace deziza::tools {

void ThrowSystemError(const std::string& what, const std::filesystem::path& path, std::error_code ec) {
  std::string message = what + " " + DisplayName(path);
  if (ec) message += ": " + ec.message();
  throw ToolError(message);
}

// Must be called straight after the failure, as any system call in between may replace the code.
void ThrowLastError(const std::string& what, const std::filesystem::path& path) {
#ifdef _WIN32
  const std::error_code ec(static_cast<int>(GetLastError()), std::system_category());
#else
  const std::error_code ec(errno, std::generic_category());
#endif
  ThrowSystemError(what, path, ec);
}

}  // namespace deziza::tools
