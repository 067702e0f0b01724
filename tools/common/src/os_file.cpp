/*
 * Loops over the system's write call until the whole span is out, and closes handles with the
 * result passed back, hiding the difference between POSIX and Windows.
 */
#include "os_file.hpp"

#include <algorithm>
#include <cerrno>

#include "tools/error.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace deziza::tools::os_file {

void WriteAll(std::intptr_t handle, std::span<const std::uint8_t> data, const std::filesystem::path& shown) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t left = data.size() - done;
#ifdef _WIN32
    DWORD put = 0;
    // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), data.data() + done, chunk, &put, nullptr) || put == 0)
      ThrowLastError("cannot write", shown);
#else
    const ssize_t put = ::write(static_cast<int>(handle), data.data() + done, left);
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure too, as the loop would otherwise never end.
    if (put <= 0) ThrowLastError("cannot write", shown);
#endif
    done += static_cast<std::size_t>(put);
  }
}

bool Close(std::intptr_t handle) noexcept {
#ifdef _WIN32
  return CloseHandle(reinterpret_cast<HANDLE>(handle)) != FALSE;
#else
  return close(static_cast<int>(handle)) == 0;
#endif
}

}  // namespace deziza::tools::os_file
