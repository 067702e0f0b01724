// A progress bar on standard error, drawn only when it is a terminal.
// Advance() may be called from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace deziza::tools {

class Progress {
 public:
  // Shows nothing for totals below `threshold` bytes or when standard error
  // is not a terminal.
  Progress(std::string label, std::uint64_t total, std::uint64_t threshold = 8u << 20);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Advance(std::uint64_t bytes);
  void Finish();

 private:
  void Draw();

  std::mutex mutex_;
  std::string label_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  int last_permille_ = -1;
  bool enabled_;
  bool finished_ = false;
};

}  // namespace deziza::tools
