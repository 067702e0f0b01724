#include "script/placement_queue.hpp"

#include <windows.h>

#include <system_error>
#include <utility>

#include "platform/move_file.hpp"

namespace deziza::script {
namespace {

// The name the file system finds path by, for comparing: its full path
// (the current folder, "." and ".." resolved, "\\" between pieces), each
// piece without the dots and spaces Windows drops at its end, in upper
// case.  Empty when that cannot be told for sure: the full path cannot be
// made or does not fit MAX_PATH, a piece could be a short name ("~"), names
// a stream (":" past the drive) or is only dots and spaces, or the path is
// one of the "\\\\.\\" and "\\\\?\\" forms.
std::wstring CompareKey(const std::string& path) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return {};
  wchar_t wide[MAX_PATH];
  const int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, full, static_cast<int>(length), wide, MAX_PATH);
  if (count <= 0) return {};
  std::wstring in(wide, static_cast<std::size_t>(count));
  for (wchar_t& c : in) {
    if (c == L'/') c = L'\\';
  }

  std::wstring key;
  std::size_t at = 0;
  if (in.size() >= 2 && in[1] == L':') {  // C:
    key = in.substr(0, 2);
    at = 2;
  } else if (in.compare(0, 2, L"\\\\") == 0) {  // \\server\share
    if (in.size() > 2 && (in[2] == L'.' || in[2] == L'?')) return {};
    key = L"\\";
    at = 1;
  } else {
    return {};
  }
  while (at < in.size()) {
    if (in[at] != L'\\') return {};
    std::size_t end = in.find(L'\\', at + 1);
    if (end == std::wstring::npos) end = in.size();
    std::wstring piece = in.substr(at + 1, end - at - 1);
    at = end;
    if (piece.empty() && at == in.size()) break;  // a final "\\"
    while (!piece.empty() && (piece.back() == L'.' || piece.back() == L' ')) piece.pop_back();
    if (piece.empty() || piece.find_first_of(L"~:") != std::wstring::npos) return {};
    key += L'\\';
    key += piece;
  }
  CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

// The folders above key, nearest first (not the drive or the server).
template <typename Visit>
void ForEachFolderAbove(const std::wstring& key, Visit visit) {
  const std::size_t root = key.compare(0, 2, L"\\\\") == 0 ? key.find(L'\\', 2) : key.find(L'\\');
  for (std::size_t end = key.rfind(L'\\'); end != std::wstring::npos && end > root; end = key.rfind(L'\\', end - 1)) {
    visit(key.substr(0, end));
  }
}

}  // namespace

PlacementQueue::PlacementQueue(platform::Reporter& reporter, std::size_t workers)
    : reporter_(reporter), memo_(std::make_unique<GrantMemo>()) {
  try {
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones there do the work, and with none
    // every placement is made in its line.
  }
}

PlacementQueue::~PlacementQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PlacementQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty() && !stopping_) {
      ++idle_;
      work_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      --idle_;
    }
    if (stopping_) return;
    Item* item = jobs_.front();
    jobs_.pop_front();
    item->state = State::kRunning;
    GrantMemo* memo = memo_.get();
    lock.unlock();

    State state = State::kDone;
    PlacementOutcome outcome;
    std::exception_ptr failure;
    try {
      // One open for the move and, when the folder's memo knows the list,
      // for the grant; otherwise as Move places a file.
      platform::FileToMove moving(item->file);
      if (moving.RenameReplacing(item->destination)) {
        outcome.moved = true;
        if (!GrantFromMemo(moving.Handle(), item->destination, *memo, &outcome.grant)) {
          moving.Close();
          outcome.grant = GrantEveryoneAccess(item->destination, *memo);
        }
      } else {
        moving.Close();
        if (platform::RenameReplacing(item->file, item->destination)) {
          outcome.moved = true;
          outcome.grant = GrantEveryoneAccess(item->destination, *memo);
        } else if (GetLastError() == ERROR_NOT_SAME_DEVICE) {
          state = State::kOtherVolume;
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }

    lock.lock();
    item->state = state;
    item->outcome = outcome;
    item->failure = failure;
    --unfinished_;
    // Waking a thread is a call into the system of its own: only the reader
    // waiting for what it waits for is woken.
    if (reader_waits_ && ReaderMayGoOn()) ended_.notify_one();
  }
}

bool PlacementQueue::ReaderMayGoOn() const {
  if (reader_waits_all_) return unfinished_ == 0;
  const State front = items_.front()->state;
  return (front == State::kDone || front == State::kOtherVolume) && unfinished_ <= kWindow / 2;
}

bool PlacementQueue::Touches(const std::vector<std::wstring>& keys) const {
  if (items_.empty()) return false;
  for (const std::wstring& key : keys) {
    if (key.empty() || names_.count(key) != 0 || above_.count(key) != 0) return true;
    bool below = false;
    ForEachFolderAbove(key, [&](const std::wstring& folder) { below = below || names_.count(folder) != 0; });
    if (below) return true;
  }
  return false;
}

void PlacementQueue::Add(const std::vector<std::wstring>& keys, int count) {
  auto add = [count](std::unordered_map<std::wstring, int>& names, const std::wstring& name) {
    auto found = names.try_emplace(name, 0).first;
    found->second += count;
    if (found->second == 0) names.erase(found);
  };
  for (const std::wstring& key : keys) {
    add(names_, key);
    ForEachFolderAbove(key, [&](const std::wstring& folder) { add(above_, folder); });
  }
}

void PlacementQueue::Clear(const std::string& file, const std::string& destination) {
  {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return;
  }
  const std::vector<std::wstring> keys{CompareKey(file), CompareKey(destination)};
  bool touched;
  {
    std::lock_guard lock(mutex_);
    touched = Touches(keys);
  }
  if (touched) Retire(true);
}

void PlacementQueue::Place(const std::string& file, const std::string& destination) {
  auto item = std::make_unique<Item>();
  item->file = file;
  item->destination = destination;
  item->keys = {CompareKey(file), CompareKey(destination)};
  bool alone = workers_.empty();
  for (const std::wstring& key : item->keys) alone = alone || key.empty();
  bool touched;
  {
    std::lock_guard lock(mutex_);
    touched = Touches(item->keys);
    used_ = true;
  }
  if (alone || touched) Retire(true);
  if (alone) {
    ReportPlacement(reporter_, file, destination, PlaceFile(file, destination, memo_.get()));
    return;
  }
  bool wake;
  {
    std::lock_guard lock(mutex_);
    Add(item->keys, 1);
    jobs_.push_back(item.get());
    items_.push_back(std::move(item));
    ++unfinished_;
    wake = idle_ > 0;
  }
  if (wake) work_.notify_one();
  Retire(false);
}

void PlacementQueue::Settle() {
  Retire(true);
  std::lock_guard lock(mutex_);
  // Nothing is queued or under way: a new memo for the next stretch.
  if (std::exchange(used_, false)) memo_ = std::make_unique<GrantMemo>();
}

void PlacementQueue::Retire(bool all) {
  for (;;) {
    std::unique_ptr<Item> item;
    {
      std::unique_lock lock(mutex_);
      if (items_.empty()) return;
      const State front = items_.front()->state;
      if (front != State::kDone && front != State::kOtherVolume) {
        if (!all && items_.size() <= kWindow) return;
        // Waits for all, or, with the window full, until the front has ended
        // and half the window has: then many are reported at a time.
        reader_waits_ = true;
        reader_waits_all_ = all;
        ended_.wait(lock, [&] { return ReaderMayGoOn(); });
        reader_waits_ = false;
      }
      item = std::move(items_.front());
      items_.pop_front();
    }
    struct Forget {
      PlacementQueue& queue;
      const Item& item;
      ~Forget() {
        std::lock_guard lock(queue.mutex_);
        queue.Add(item.keys, -1);
      }
    } forget{*this, *item};
    if (item->failure) std::rethrow_exception(item->failure);
    // Across volumes the file is copied, in its turn, as ever.
    if (item->state == State::kOtherVolume) item->outcome = PlaceFile(item->file, item->destination, memo_.get());
    ReportPlacement(reporter_, item->file, item->destination, item->outcome);
  }
}

}  // namespace deziza::script
