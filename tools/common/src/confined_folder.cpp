/*
 * Creates folders and files below one root folder and refuses links met on the way down. Paths
 * arrive as lists of components, and OpenFolder walks them one at a time, creating what is
 * missing; making folders, setting their times and creating files all go through it. On POSIX each
 * step is relative to an open descriptor, while Windows looks at the full path of each component
 * in turn. NewFile returns a ConfinedFile that owns its handles, and the file is deleted again
 * unless Close is called on it.
 */
#include "tools/confined_folder.hpp"

#include <cerrno>
#include <utility>

#include "os_file.hpp"
#include "tools/error.hpp"
#include "tools/host_text.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace deziza::tools {
namespace {

// Joins only the first count components, so a count of 0 gives the root itself. On POSIX the
// result serves messages, not file access.
fs::path Joined(const fs::path& root, const std::vector<fs::path>& components, std::size_t count) {
  fs::path path = root;
  for (std::size_t i = 0; i < count; ++i) path /= components[i];
  return path;
}

[[noreturn]] void ThrowLink(const fs::path& shown) {
  throw ToolError(DisplayName(shown) + ": is a link; extraction does not follow links below the target folder");
}

[[noreturn]] void ThrowNotFolder(const fs::path& shown) {
  throw ToolError(DisplayName(shown) + ": is in the way and not a folder");
}

#ifdef _WIN32

// What is at path, without following a reparse point there.
DWORD AttributesOf(const fs::path& path) { return GetFileAttributesW(path.c_str()); }

bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

#else

void CloseQuietly(int fd) {
  if (fd >= 0) close(fd);
}

#endif

}  // namespace

// Links in the root path itself are followed, since the caller chose it; only the components below
// it are held to the no-links rule.
ConfinedFolder::ConfinedFolder(fs::path root) : root_(std::move(root)) {
  std::error_code ec;
  fs::create_directories(root_, ec);
  std::error_code ignored;
  if (!fs::is_directory(root_, ignored)) {
    // The reason the creation gave, not that of the look afterwards.
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    ThrowSystemError("cannot create the folder", root_, ec);
  }
#ifndef _WIN32
  // The root stays open for the object's lifetime. Later steps start from this descriptor, so they
  // stay in the same folder even if its path is renamed meanwhile.
  const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowLastError("cannot open the folder", root_);
  root_handle_ = fd;
#endif
}

ConfinedFolder::~ConfinedFolder() {
#ifndef _WIN32
  CloseQuietly(static_cast<int>(root_handle_));
#endif
}

// Returns -1 on Windows and elsewhere a descriptor that the caller must close. With components a,
// b, c and a count of 2, it opens a below the root, then b below a, and returns the one for b.
std::intptr_t ConfinedFolder::OpenFolder(const std::vector<fs::path>& components, std::size_t count) {
#ifdef _WIN32
  // Windows cannot open a folder relative to a handle through this API, so
  // each component is looked at before it is used: a reparse point anywhere
  // below the root is refused.
  for (std::size_t i = 1; i <= count; ++i) {
    const fs::path path = Joined(root_, components, i);
    DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // Something else may have created the folder since the look above. That is accepted, and the
      // attributes are read again so that the checks below judge what is there now.
      if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        ThrowLastError("cannot create the folder", path);
      attributes = AttributesOf(path);
    }
    if (IsReparsePoint(attributes)) ThrowLink(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ThrowNotFolder(path);
  }
  return -1;
#else
  // A duplicate lets the loop close fd at each step without ever closing the root's own
  // descriptor; it is also what a count of 0 returns.
  int fd = dup(static_cast<int>(root_handle_));
  if (fd < 0) ThrowLastError("cannot open the folder", root_);
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = components[i].c_str();
    // O_NOFOLLOW makes a link at this name fail to open instead of leading elsewhere, and the same
    // flags are needed after mkdirat, as another process may have put something there first.
    int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      if (mkdirat(fd, name, 0777) != 0 && errno != EEXIST) {
        // Closing a descriptor can overwrite errno, so the reason is kept aside and put back
        // before it is reported.
        const int saved = errno;
        CloseQuietly(fd);
        errno = saved;
        ThrowLastError("cannot create the folder", Joined(root_, components, i + 1));
      }
      next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      const int saved = errno;
      struct stat st {};
      // The error code alone does not tell a link from a plain file, because with these flags a
      // link may give ENOTDIR as well as ELOOP. The entry itself is therefore examined, before fd
      // is closed.
      const bool is_link = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      CloseQuietly(fd);
      const fs::path shown = Joined(root_, components, i + 1);
      if (is_link || saved == ELOOP) ThrowLink(shown);
      if (saved == ENOTDIR) ThrowNotFolder(shown);
      errno = saved;
      ThrowLastError("cannot open the folder", shown);
    }
    CloseQuietly(fd);
    fd = next;
  }
  return fd;
#endif
}

void ConfinedFolder::MakeFolder(const std::vector<fs::path>& components) {
  const std::intptr_t fd = OpenFolder(components, components.size());
#ifndef _WIN32
  CloseQuietly(static_cast<int>(fd));
#else
  (void)fd;
#endif
}

#ifdef _WIN32
namespace {

// Seconds since 1970 as 100-nanosecond steps since 1601.
FILETIME FileTimeOf(std::time_t time) {
  // 11644473600 seconds lie between the two starting years, so time 0 becomes 116444736000000000
  // steps, and each further second adds 10000000.
  const std::int64_t ticks = (static_cast<std::int64_t>(time) + 11644473600LL) * 10000000LL;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return written;
}

}  // namespace
#endif

// Creates the folder if it is missing. Call it after the folder's contents are in place, since
// adding entries changes the modification time again. A time that cannot be set is not reported.
void ConfinedFolder::SetFolderTime(const std::vector<fs::path>& components, std::time_t time) {
  const std::intptr_t fd = OpenFolder(components, components.size());
#ifdef _WIN32
  (void)fd;
  const fs::path path = Joined(root_, components, components.size());
  // Windows opens a folder this way only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const FILETIME written = FileTimeOf(time);
  SetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
#else
  // UTIME_OMIT leaves the access time alone; only the modification time is set.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time, 0}};
  futimens(static_cast<int>(fd), times);
  CloseQuietly(static_cast<int>(fd));
#endif
}

// Makes the parent folders, removes a regular file already there and creates a new one in its
// place. Links, folders and other special entries are refused, not replaced. On success the
// returned object owns the file's handle and, on POSIX, the parent's descriptor.
ConfinedFile ConfinedFolder::NewFile(const std::vector<fs::path>& components) {
  if (components.empty()) throw ToolError(DisplayName(root_) + ": a file cannot take the target folder's place");
  const fs::path shown = Joined(root_, components, components.size());
  const fs::path& name = components.back();
  const std::intptr_t parent = OpenFolder(components, components.size() - 1);
#ifdef _WIN32
  const DWORD attributes = AttributesOf(shown);
  if (IsReparsePoint(attributes)) ThrowLink(shown);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw ToolError(DisplayName(shown) + ": is in the way and not a file");
  // Replaced, not written through: a hard link elsewhere keeps its content.
  if (attributes != INVALID_FILE_ATTRIBUTES && !DeleteFileW(shown.c_str())) ThrowLastError("cannot replace", shown);
  HANDLE h = CreateFileW(shown.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowLastError("cannot create", shown);
  return ConfinedFile(shown, reinterpret_cast<std::intptr_t>(h), parent, name);
#else
  const int dir = static_cast<int>(parent);
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      CloseQuietly(dir);
      ThrowLink(shown);
    }
    if (!S_ISREG(st.st_mode)) {
      CloseQuietly(dir);
      throw ToolError(DisplayName(shown) + ": is in the way and not a file");
    }
    // Replaced, not written through: a hard link elsewhere keeps its content.
    if (unlinkat(dir, name.c_str(), 0) != 0) {
      const int saved = errno;
      CloseQuietly(dir);
      errno = saved;
      ThrowLastError("cannot replace", shown);
    }
  }
  // O_EXCL insists on a new entry, so anything that took the name after the removal makes this
  // fail instead of being opened.
  const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int saved = errno;
    CloseQuietly(dir);
    errno = saved;
    ThrowLastError("cannot create", shown);
  }
  return ConfinedFile(shown, fd, dir, name);
#endif
}

ConfinedFile::ConfinedFile(fs::path shown, std::intptr_t handle, std::intptr_t parent, fs::path name)
    : shown_(std::move(shown)), handle_(handle), parent_(parent), name_(std::move(name)) {}

// Leaves -1 in both handles of the source, so that its destructor neither closes them nor deletes
// the file now owned here.
ConfinedFile::ConfinedFile(ConfinedFile&& other) noexcept
    : shown_(std::move(other.shown_)),
      handle_(std::exchange(other.handle_, -1)),
      parent_(std::exchange(other.parent_, -1)),
      name_(std::move(other.name_)) {}

ConfinedFile::~ConfinedFile() { Discard(); }

void ConfinedFile::write(std::span<const std::uint8_t> data) {
  if (handle_ == -1) throw ToolError(DisplayName(shown_) + ": written after it was closed");
  os_file::WriteAll(handle_, data, shown_);
}

// Works on the open handle, so it belongs after the last write, which would change the time again,
// and before Close.
void ConfinedFile::SetTime(std::time_t time) {
#ifdef _WIN32
  const FILETIME written = FileTimeOf(time);
  SetFileTime(reinterpret_cast<HANDLE>(handle_), nullptr, nullptr, &written);
#else
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time, 0}};
  futimens(static_cast<int>(handle_), times);
#endif
}

// Clearing handle_ is what keeps the file, because Discard deletes only while a handle is held. It
// happens before the throw, so the destructor does not close the handle a second time.
void ConfinedFile::Close() {
  const bool closed = os_file::Close(handle_);
#ifndef _WIN32
  CloseQuietly(static_cast<int>(parent_));
  parent_ = -1;
#endif
  handle_ = -1;
  if (!closed) ThrowLastError("cannot write", shown_);
}

// May run repeatedly, and after Close it does nothing. The file is closed before it is deleted
// because Windows opened it without sharing and would refuse the deletion.
void ConfinedFile::Discard() noexcept {
  if (handle_ != -1) {
    os_file::Close(handle_);
#ifdef _WIN32
    DeleteFileW(shown_.c_str());
#else
    unlinkat(static_cast<int>(parent_), name_.c_str(), 0);
#endif
    handle_ = -1;
  }
#ifndef _WIN32
  CloseQuietly(static_cast<int>(parent_));
#endif
  parent_ = -1;
}

}  // namespace deziza::tools
