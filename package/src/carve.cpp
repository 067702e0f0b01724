#include "package/carve.hpp"

#include <windows.h>

#include <array>
#include <vector>

#include "package/signature.hpp"
#include "package/trailer.hpp"
#include "platform/errors.hpp"
#include "platform/file.hpp"
#include "platform/suite_names.hpp"
#include "platform/win32.hpp"

namespace deziza::package {
namespace {

using platform::File;
using platform::kArchiveFileName;
using platform::kLibraryFileName;

// Both copies move the package in chunks of this size through one fixed
// buffer (on the stack: nothing is allocated).  What is written does not
// depend on it; each chunk is a read and a write, a system call each, so a
// package of 33 MiB costs 1,000 of them rather than the 68,000 of 1 KiB chunks.
constexpr std::size_t kChunkSize = 64 << 10;

std::string CurrentFolder() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return {};
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

std::string TemporaryFolder() {
  std::array<char, MAX_PATH + 1> buffer{};
  const DWORD n = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0 || n >= buffer.size()) return {};
  return std::string(buffer.data(), n);
}

// Copies `size` bytes from the package's current position to `to`.  The
// trailer was checked against the file's length, so a short read means the
// file changed under us: that is a file error, never silently missing bytes.
void CopyChunks(File& from, File& to, std::int32_t size) {
  std::array<char, kChunkSize> buffer;
  std::int64_t remaining = size;
  do {
    const std::size_t count =
        remaining < static_cast<std::int64_t>(kChunkSize) ? static_cast<std::size_t>(remaining) : kChunkSize;
    const std::size_t got = from.Read(buffer.data(), count);
    if (got != count)
      throw platform::FileError(platform::FileError::Cause::kEndOfFile, from.GetFilePath(), ERROR_HANDLE_EOF);
    to.Write(buffer.data(), count);
    remaining -= static_cast<std::int64_t>(count);
  } while (remaining > 0);
}

bool NothingAt(const std::string& path) { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; }

// Copies the library image from the package's current position to path;
// false when it could not be written (a start folder on a CD, a read-only
// share or stick): the built-in expander never loads it, so that costs the
// run nothing, and a partial copy is removed again.  A package that cannot
// be read is a file error as ever.
bool CopyLibrary(File& package, const std::string& path, std::int32_t size) {
  File library;
  if (!library.Open(path, File::kCreate | File::kWrite | File::kShareDenyNone)) return false;
  try {
    CopyChunks(package, library, size);
  } catch (const platform::FileError& e) {
    if (e.Path() != path) throw;
    library.Close();
    DeleteFileA(path.c_str());
    return false;
  }
  library.Close();
  return true;
}

}  // namespace

platform::StepResult CarvePayload(RunFiles& run) {
  run.start_folder = CurrentFolder();
  run.library_path = run.start_folder + "\\" + kLibraryFileName;
  // A start folder too deep for a full library path gets no library copy;
  // the built-in expander does not need it.
  if (run.start_folder.empty() || run.library_path.size() >= MAX_PATH) run.library_path.clear();
  run.library_written = false;
  run.temporary_folder = TemporaryFolder();
  SetCurrentDirectoryA(run.temporary_folder.c_str());
  run.own_path = platform::ModuleFilePath();

  // Every open throws with the path and the system's cause when it fails: a
  // copy into a file that is not open would report neither.
  File package(run.own_path, File::kRead | File::kShareDenyNone);
  const std::uint64_t length = package.GetLength();
  // A signed package ends in its certificate table; the trailer lies in
  // front of it.  Numbers that point outside the file would make the copies
  // write bytes that are not in the package: refuse before anything is written.
  const LocatedPackage located = LocatePackage(
      [&package](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
        package.Seek(static_cast<std::int64_t>(offset), File::SeekFrom::kBegin);
        return package.Read(buffer, size);
      },
      length);
  if (located.status != LocateStatus::kFound) {
    package.Close();
    return platform::Refusal{located.status == LocateStatus::kNotPacked ? platform::RefusalReason::kNotPacked
                                                                        : platform::RefusalReason::kDamagedPackage,
                             {}};
  }
  const PackageTrailer* trailer = &located.trailer;

  File archive(kArchiveFileName, File::kCreate | File::kWrite | File::kShareDenyNone);
  package.Seek(trailer->archive_offset, File::SeekFrom::kBegin);
  CopyChunks(package, archive, trailer->archive_size);

  if (trailer->library_size != 0 && !run.library_path.empty() && NothingAt(run.library_path))
    run.library_written = CopyLibrary(package, run.library_path, trailer->library_size);
  archive.Close();
  package.Close();
  return std::nullopt;
}

}  // namespace deziza::package
