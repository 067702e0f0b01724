// Writing to and closing a file the host system has opened for a tool: a
// descriptor on POSIX, a HANDLE on Windows, held as an integer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace deziza::tools::os_file {

// Writes all of data (short writes and interruptions retried); throws
// ToolError "cannot write SHOWN: reason".
void WriteAll(std::intptr_t handle, std::span<const std::uint8_t> data, const std::filesystem::path& shown);

// Closes the file; false when the system reports that buffered data was lost.
bool Close(std::intptr_t handle) noexcept;

}  // namespace deziza::tools::os_file
