// The tools' one error type: a message for the user that names what failed
// and why (the system's reason where the system refused).  The command line
// prints it after the tool's name and exits 1.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace deziza::tools {

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "WHAT PATH: REASON", e.g. "cannot open src/a.txt: Permission denied".
[[noreturn]] void ThrowSystemError(const std::string& what, const std::filesystem::path& path, std::error_code ec);
// The same with the calling thread's last error (errno, GetLastError()).
[[noreturn]] void ThrowLastError(const std::string& what, const std::filesystem::path& path);

}  // namespace deziza::tools
