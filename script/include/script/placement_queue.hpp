// The moves of a stretch of the script, carried out by a few threads while
// the reader goes on to the next line.
//
// Placing a file is a rename and a grant, each a handful of waits on the
// file system (calls into the wineserver under Wine); one after another they
// are most of what a package of many files costs.  Files that have nothing
// to do with one another may be placed at the same time; what the script
// sees and what the operator reads stay those of one line after another:
//
// - A move whose file or destination is, holds or lies in that of a move
//   still queued waits for it (and for the whole queue) first.  Names are
//   compared as the file system finds them: the full path, "/" as "\\", "."
//   and ".." resolved, upper case.  A name that could be a short (8.3) name
//   of another file (a "~" in it), or whose full path cannot be told, is
//   placed alone, after the whole queue.
// - Every line of the script other than a move sees the queue settled
//   (RunCommandScript calls Settle()), and so does the end of the script.
// - The reports come in the order of the lines, each as soon as the
//   placements of all earlier lines have ended.
// - A move to another volume (a copy) is done by the reader's thread when
//   its turn comes, one at a time, as ever.
// - The grants of a stretch share a GrantMemo; Settle() starts a new one, so
//   that no folder's list changes under one (dir grants folders).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/reporter.hpp"
#include "script/grant.hpp"

namespace deziza::script {

// A placement's outcome, reported in the operator's words by Report.
struct PlacementOutcome {
  bool moved = false;
  GrantResult grant = kGrantWritten;  // when moved
};

// Moves file (relative to the current folder) onto destination, replacing
// a file there (platform::MoveFileReplacing), and grants the destination to
// Everyone; memo may be null.
PlacementOutcome PlaceFile(const std::string& file, const std::string& destination, GrantMemo* memo);
// "【エラー】更新失敗->" + file when it was not moved, "【エラー】アクセス権追加失敗->"
// + destination when it was not granted, else nothing.
void ReportPlacement(platform::Reporter& reporter, const std::string& file, const std::string& destination,
                     const PlacementOutcome& outcome);

class PlacementQueue {
 public:
  // Enough to keep the file system busy under Wine (its server takes no
  // more) and to hide the waits of Windows' per-file work.
  static constexpr std::size_t kWorkers = 4;

  explicit PlacementQueue(platform::Reporter& reporter, std::size_t workers = kWorkers);
  // Waits for the placements under way and drops those not begun (an error
  // left the run); reports nothing more.
  ~PlacementQueue();
  PlacementQueue(const PlacementQueue&) = delete;
  PlacementQueue& operator=(const PlacementQueue&) = delete;

  // Before a move looks at file or destination (or deletes file): settles
  // the queue when a queued placement concerns either.
  void Clear(const std::string& file, const std::string& destination);
  // Queues the placement of file onto destination, as PlaceFile and
  // ReportPlacement do; reports what has ended in line order.
  void Place(const std::string& file, const std::string& destination);
  // Waits for every queued placement and reports them all; the next
  // placement starts a new stretch (a new memo).  A failure of the machine
  // in a placement (std::bad_alloc) is thrown here, in its turn.
  void Settle();

 private:
  enum class State { kQueued, kRunning, kDone, kOtherVolume };
  struct Item {
    std::string file, destination;
    std::vector<std::wstring> keys;  // file's and destination's
    State state = State::kQueued;
    PlacementOutcome outcome;
    std::exception_ptr failure;
  };

  void Work();
  // Reports the items at the front that have ended; waits for them all when
  // all is set, else only while more than kWindow are queued.
  void Retire(bool all);
  bool ReaderMayGoOn() const;                                  // under mutex_, with items queued
  bool Touches(const std::vector<std::wstring>& keys) const;   // under mutex_
  void Add(const std::vector<std::wstring>& keys, int count);  // under mutex_

  static constexpr std::size_t kWindow = 256;

  platform::Reporter& reporter_;
  std::unique_ptr<GrantMemo> memo_;
  std::mutex mutex_;
  std::condition_variable work_, ended_;
  std::deque<std::unique_ptr<Item>> items_;  // in line order, not yet reported
  std::deque<Item*> jobs_;                   // not yet taken by a worker
  // The compared names of the items not yet reported: themselves, and the
  // folders above them.
  std::unordered_map<std::wstring, int> names_, above_;
  std::size_t unfinished_ = 0;  // items queued or under way
  std::size_t idle_ = 0;        // workers waiting for a job
  bool reader_waits_ = false, reader_waits_all_ = false;
  bool used_ = false;  // memo_ has been handed to a grant
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace deziza::script
