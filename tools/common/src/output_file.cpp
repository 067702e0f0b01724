/*
 * Writes an output under a temporary name and renames it to the final one at the very end, so a
 * command that fails or is interrupted leaves an older file as it was. CheckOutputPath is meant to
 * run first; OutputFile then buffers what is written, can patch or take back earlier bytes, and
 * needs Commit to keep the result, since its destructor discards the partial file otherwise.
 * Meanwhile the partial path sits in a global slot, from which a signal or console handler can
 * delete it. Between calls, written_ counts the buffered bytes too, and the file position is
 * written_ minus the buffer size.
 */
#include "tools/output_file.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <cwctype>

#include "lha/path.hpp"
#include "os_file.hpp"
#include "tools/command_line.hpp"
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

constexpr std::size_t kBufferSize = 1 << 16;

#ifdef _WIN32
constexpr UINT kInterruptedExit = static_cast<UINT>(ExitStatus::kInterrupted);
#endif

// The partial files a signal must remove: fixed storage, so that the handler
// touches nothing that could be half-built.
constexpr int kSlots = 8;
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
constexpr std::size_t kSlotLength = 4096;
PathChar g_partials[kSlots][kSlotLength];
// Set only after the path in the same slot is complete, so a handler that sees a nonzero flag can
// use the path as it stands.
volatile std::sig_atomic_t g_in_use[kSlots];

// Called from a signal handler on POSIX, so it may use only async-signal-safe calls; unlink is
// one, while anything that allocates or locks is not.
void RemovePartials() {
  for (int i = 0; i < kSlots; ++i) {
    if (!g_in_use[i]) continue;
#ifdef _WIN32
    DeleteFileW(g_partials[i]);
#else
    unlink(g_partials[i]);
#endif
  }
}

#ifdef _WIN32
// Runs on a thread of its own while the command goes on writing: the
// partial file is opened with FILE_SHARE_DELETE, so deleting it here leaves
// it to vanish when the process ends and closes it.  Ctrl-C and Ctrl-Break
// end the process with 130, the status a shell gives an interrupted command
// (as on Linux); closing the console, logging off and shutting down end it
// as Windows does.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  RemovePartials();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) TerminateProcess(GetCurrentProcess(), kInterruptedExit);
  return FALSE;
}
#else
// With the default action restored, the signal is raised again so that the process ends by it and
// the parent sees the true cause. The signal is blocked while this handler runs and takes effect
// when it returns.
extern "C" void OnSignal(int signal_number) {
  RemovePartials();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}
#endif

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
#ifdef _WIN32
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
  // SIGXFSZ (past the file size limit) ends the process too, unless ignored.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) {
    struct sigaction old {};
    // If the signal is ignored, a write past the limit fails with an error instead, which reaches
    // the user as a ToolError; installing the handler would turn that into a sudden end.
    if (signal_number == SIGXFSZ && sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
#endif
}

// Returns the slot index, or -1 when the path is too long or all slots are taken. The path needs
// room for its terminator, so at most 4095 characters fit. Handlers are installed with the first
// slot taken, before its file exists.
int TakeSlot(const fs::path& partial) {
  const auto& native = partial.native();
  if (native.size() >= kSlotLength) return -1;  // too long to remember; removed on errors only
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i]) continue;
    std::copy(native.begin(), native.end(), g_partials[i]);
    g_partials[i][native.size()] = 0;
    g_in_use[i] = 1;
    InstallHandlers();
    return i;
  }
  return -1;
}

void ReleaseSlot(int slot) {
  if (slot >= 0) g_in_use[slot] = 0;
}

#ifdef _WIN32
bool IsDeviceName(const fs::path& path) {
  // Device names are ASCII.
  const fs::path file_name = path.filename();
  std::string name;
  for (const wchar_t c : file_name.native()) {
    // A name with any character outside ASCII cannot be a device name, and the narrowing cast
    // below relies on this check.
    if (c > 0x7F) return false;
    name += static_cast<char>(c);
  }
  return lha::isReservedName(name);
}
#endif

// The absolute, link-free spelling of a path whose last parts may not exist.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) resolved = fs::absolute(path).lexically_normal();
  return resolved;
}

// Windows treats names that differ only in case as the same, so the comparison there folds each
// character; elsewhere the names must match exactly.
bool SameComponent(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
  const auto& x = a.native();
  const auto& y = b.native();
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
                                            [](wchar_t p, wchar_t q) { return std::towupper(p) == std::towupper(q); });
#else
  return a == b;
#endif
}

// Compares whole components, not text: /a/src2 is not inside /a/src, though the strings share a
// prefix. A path equal to the folder counts as inside.
bool IsInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the empty last part of "dir/"
    if (p == path.end() || !SameComponent(*p, *f)) return false;
  }
  return true;
}

}  // namespace

// Throws ToolError if out must not be written; returning means that it is either new or a regular
// file that may be replaced. Nothing is created or changed here.
void CheckOutputPath(const fs::path& out, const OutputRules& rules) {
  const std::string name = DisplayName(out);
  if (out == "-") throw ToolError("-: the output must be a file; standard output is not supported");
  if (out.empty()) throw ToolError("the output file name is empty");
#ifdef _WIN32
  if (IsDeviceName(out)) throw ToolError(name + ": is a device name, not a file");
#endif
  std::error_code ec;
  // symlink_status looks at the link itself, so a link is refused below whatever it points to. A
  // missing file may be reported through ec and is no error here.
  const fs::file_status status = fs::symlink_status(out, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) ThrowSystemError("cannot examine", out, ec);
  switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
      break;
    case fs::file_type::symlink:
      throw ToolError(name + ": is a symbolic link; name the file itself");
    case fs::file_type::directory:
      throw ToolError(name + ": is a folder");
    case fs::file_type::block:
    case fs::file_type::character:
      throw ToolError(name + ": is a device, not a file");
    case fs::file_type::fifo:
      throw ToolError(name + ": is a FIFO, not a file");
    default:
      throw ToolError(name + ": is not a regular file");
  }
  const fs::path resolved = Resolved(out);
  for (const fs::path& tree : rules.source_trees) {
    if (IsInside(resolved, Resolved(tree)))
      throw ToolError(name + ": lies inside the folder being packed (" + DisplayName(tree) +
                      "); the next run would pack it too");
  }
  for (const fs::path& input : rules.inputs) {
    // An existing output is compared by file identity, which also finds a hard link or another
    // spelling of an input. A new one has no identity yet, so its resolved path is compared
    // instead.
    const bool same =
        status.type() == fs::file_type::regular ? fs::equivalent(out, input, ec) : resolved == Resolved(input);
    if (same) throw ToolError(name + ": is also an input of this command (" + DisplayName(input) + ")");
  }
  // A file the command did not make (a forgotten output name takes the
  // first input's place) is an author's work: it is kept.
  if (status.type() == fs::file_type::regular && rules.is_kind && !rules.force) {
    // An empty file holds nothing to lose and may be replaced. If the size cannot be read, the
    // file counts as not empty and is_kind decides.
    const bool empty = fs::file_size(out, ec) == 0 && !ec;
    if (!empty && !rules.is_kind(out))
      throw ToolError(name + ": exists and is not " + rules.kind + "; name a new file, or give --force to replace it");
  }
}

OutputFile::OutputFile(fs::path final_path) : final_(std::move(final_path)), partial_(final_) {
  partial_ += kPartialSuffix;
  std::error_code ec;
  // A regular file under the partial name is taken as a leftover of an earlier run and removed. If
  // the removal fails, the exclusive creation below fails in turn and reports it.
  const fs::file_status stale = fs::symlink_status(partial_, ec);
  if (stale.type() == fs::file_type::regular) {
    fs::remove(partial_, ec);
  } else if (stale.type() != fs::file_type::not_found) {
    throw ToolError(DisplayName(partial_) + ": is in the way and not a regular file; remove it");
  }
#ifdef _WIN32
  slot_ = TakeSlot(partial_);
  HANDLE h = CreateFileW(partial_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    ReleaseSlot(slot_);
    SetLastError(error);
    ThrowLastError("cannot create", partial_);
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
#else
  // The slot first: a signal between creating the file and taking the slot
  // would leave the file behind.
  slot_ = TakeSlot(partial_);
  // O_EXCL and O_NOFOLLOW make this fail if something, even a link, has appeared under the name
  // since the check above.
  const int fd = open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    // The slot is given back by hand because the destructor does not run when a constructor
    // throws. The error code is saved first so that the message gives the reason of the failed
    // open.
    const int error = errno;
    ReleaseSlot(slot_);
    errno = error;
    ThrowLastError("cannot create", partial_);
  }
  handle_ = fd;
#endif
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

void OutputFile::write(std::span<const std::uint8_t> data) {
  if (handle_ == -1) throw ToolError(DisplayName(final_) + ": written after it was closed");
  // Flushes when the new data would not fit: with 60000 bytes buffered, 10000 more exceed 65536,
  // so the 60000 go out first.
  if (buffer_.size() + data.size() > kBufferSize) Flush();
  // The buffer is empty at this point: any byte in it plus a block of this size would have passed
  // the limit above. So assign loses nothing.
  if (data.size() >= kBufferSize) {
    buffer_.assign(data.begin(), data.end());
    Flush();
  } else {
    buffer_.insert(buffer_.end(), data.begin(), data.end());
  }
  written_ += data.size();
}

void OutputFile::Flush() {
  os_file::WriteAll(handle_, buffer_, partial_);
  buffer_.clear();
}

// Bytes still in the buffer are patched there; older ones in the file.
void OutputFile::overwrite(std::uint64_t position, std::span<const std::uint8_t> data) {
  // Written as a subtraction so that a large position plus size cannot overflow; the first test
  // keeps the subtraction from wrapping.
  if (position > written_ || data.size() > written_ - position)
    throw ToolError(DisplayName(final_) + ": overwrite past the end of what was written");
  // File offset of the first buffered byte. With 70000 written and 4464 buffered it is 65536, so
  // position 65540 is patched at buffer offset 4.
  const std::uint64_t buffered_from = written_ - buffer_.size();
  if (position >= buffered_from) {
    std::copy(data.begin(), data.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(position - buffered_from));
    return;
  }
  // The range may begin in the file and end in the buffer, so the buffer goes out first and the
  // whole range is then patched in the file.
  Flush();
  WriteAt(position, data);
}

// Takes back everything after position, so that the next write continues from there.
void OutputFile::rewind(std::uint64_t position) {
  if (position > written_) throw ToolError(DisplayName(final_) + ": rewind past the end of what was written");
  const std::uint64_t buffered_from = written_ - buffer_.size();
  if (position >= buffered_from) {
    buffer_.resize(static_cast<std::size_t>(position - buffered_from));
  } else {
    Flush();
    SeekTo(position);
    // The old bytes past position are still in the file, and later writes may not cover them all;
    // Commit cuts the file to written_ for this reason.
    shortened_ = true;
  }
  written_ = position;
}

void OutputFile::WriteAt(std::uint64_t position, std::span<const std::uint8_t> data) {
#ifdef _WIN32
  SeekTo(position);
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data.data() + done, chunk, &put, nullptr) || put == 0)
      ThrowLastError("cannot write", partial_);
    done += put;
  }
  // WriteFile moved the file pointer, and Flush writes wherever it stands, so it goes back to the
  // end. pwrite below leaves the position alone.
  SeekTo(written_);
#else
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = ::pwrite(static_cast<int>(handle_), data.data() + done, data.size() - done,
                                 static_cast<off_t>(position + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) ThrowLastError("cannot write", partial_);
    done += static_cast<std::size_t>(put);
  }
#endif
}

void OutputFile::SeekTo(std::uint64_t position) {
#ifdef _WIN32
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN))
    ThrowLastError("cannot write", partial_);
#else
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(position), SEEK_SET) < 0)
    ThrowLastError("cannot write", partial_);
#endif
}

// The order matters: buffered bytes go out, leftovers are cut off, the file is closed, and only
// then does it take the final name. If a step throws, committed_ stays false and the destructor
// removes the partial file.
void OutputFile::Commit() {
  Flush();
  if (shortened_) {
#ifdef _WIN32
    // SetEndOfFile cuts at the current file pointer, which stands at written_ after the flush.
    if (!SetEndOfFile(reinterpret_cast<HANDLE>(handle_))) ThrowLastError("cannot write", partial_);
#else
    if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(written_)) != 0)
      ThrowLastError("cannot write", partial_);
#endif
  }
  const bool closed = os_file::Close(handle_);
  // Cleared before the result is tested, so that Discard does not close the handle a second time
  // after a failure.
  handle_ = -1;
  if (!closed) ThrowLastError("cannot write", partial_);
  std::error_code ec;
  fs::rename(partial_, final_, ec);
  if (ec) ThrowSystemError("cannot create", final_, ec);
  // Given back only after the rename; a signal just before this line finds no file under the
  // partial name any more.
  ReleaseSlot(slot_);
  slot_ = -1;
  committed_ = true;
}

// Closes before removing, and ignores errors because it runs from the destructor, often while
// another error is on its way.
void OutputFile::Discard() noexcept {
  if (handle_ != -1) {
    os_file::Close(handle_);
    handle_ = -1;
  }
  std::error_code ec;
  fs::remove(partial_, ec);
  ReleaseSlot(slot_);
  slot_ = -1;
}

}  // namespace deziza::tools
