/*
 * Draws a one-line progress bar on standard error, rewriting it in place after a carriage return.
 * Advance() adds to the byte count under the mutex and has Draw() repaint while the lock is held;
 * Finish(), which the destructor also calls, wipes the line once.
 */
#include "progress.hpp"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define DEZIZA_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define DEZIZA_ISATTY(fd) isatty(fd)
#endif

namespace deziza::tools {

Progress::Progress(std::string label, std::uint64_t total, std::uint64_t threshold)
    : label_(std::move(label)), total_(total), enabled_(total >= threshold && DEZIZA_ISATTY(2)) {}

Progress::~Progress() { Finish(); }

void Progress::Advance(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  done_ += bytes;
  if (enabled_) Draw();
}

void Progress::Finish() {
  std::lock_guard lock(mutex_);
  if (!enabled_ || finished_) return;
  finished_ = true;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

void Progress::Draw() {
  // Clamped so that more bytes than announced still show 100.0% and the bar index stays within its
  // width.
  const std::uint64_t done = done_ > total_ ? total_ : done_;
  // 3 of 8 MiB gives 375, shown as 37.5% with 11 of 30 cells filled.
  const int permille = total_ ? static_cast<int>(done * 1000 / total_) : 1000;
  if (permille == last_permille_) return;
  last_permille_ = permille;
  constexpr int kWidth = 30;
  const int filled = permille * kWidth / 1000;
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d.%d%%  %llu/%llu MiB", label_.c_str(), bar, permille / 10, permille % 10,
               static_cast<unsigned long long>(done >> 20), static_cast<unsigned long long>(total_ >> 20));
  std::fflush(stderr);
}

}  // namespace deziza::tools
