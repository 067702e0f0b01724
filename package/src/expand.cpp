#include "package/expand.hpp"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "lha/format.hpp"
#include "lha/path.hpp"
#include "lha/reader.hpp"
#include "package/member_path.hpp"
#include "platform/errors.hpp"
#include "platform/file.hpp"
#include "platform/suite_names.hpp"

namespace deziza::package {
namespace {

using platform::File;
using platform::kArchiveFileName;
using platform::kScratchFolderName;
using platform::Refusal;
using platform::RefusalReason;
using platform::StepResult;

class FileSource final : public lha::Source {
 public:
  explicit FileSource(File& file) : file_(file) {}
  std::size_t read(std::span<std::uint8_t> buffer) override { return file_.Read(buffer.data(), buffer.size()); }

 private:
  File& file_;
};

// The writing pass runs in two threads: a reading thread decodes the archive
// and hands each member's header and bytes over this queue; the calling
// thread makes the folders and writes the files.  Decoding then costs no
// time of its own where a second core is free, and the queue holds at most
// a few MiB whatever the archive holds.
class MemberQueue {
 public:
  struct Item {
    enum class Kind { kMember, kBytes, kEnd } kind = Kind::kEnd;
    lha::MemberHeader header;             // kMember
    std::vector<std::string> components;  // kMember: its checked path
    std::vector<std::uint8_t> bytes;      // kBytes
    // kEnd: how the reading ended.
    std::optional<Refusal> refused;
    std::exception_ptr failure;
    bool any_member = false;
    std::string subject;  // the last member read
  };

  // Adds an item to the batch being filled; a full batch is handed over,
  // waiting for room.  False once the writer has given up (the reader stops).
  bool Push(Item item) {
    const bool last = item.kind == Item::Kind::kEnd;
    filling_bytes_ += item.bytes.size();
    filling_.push_back(std::move(item));
    if (!last && filling_bytes_ < kBatchBytes && filling_.size() < kBatchItems) return true;
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return abandoned_ || batches_.size() < kBatches; });
    if (abandoned_) return false;
    batches_.push_back(std::move(filling_));
    filling_.clear();
    filling_bytes_ = 0;
    filled_.notify_one();
    return true;
  }
  // The next item, waiting for the next batch when this one is used up.
  Item Pop() {
    if (taken_ == taking_.size()) {
      std::unique_lock lock(mutex_);
      filled_.wait(lock, [&] { return !batches_.empty(); });
      taking_ = std::move(batches_.front());
      batches_.pop_front();
      taken_ = 0;
      room_.notify_one();
    }
    return std::move(taking_[taken_++]);
  }
  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    room_.notify_all();
  }

 private:
  // Handing over is a wait on the system's objects (a call into the
  // wineserver under Wine): items go over a few hundred or a MiB at a time.
  static constexpr std::size_t kBatchBytes = 1 << 20, kBatchItems = 256, kBatches = 4;
  std::mutex mutex_;
  std::condition_variable room_, filled_;
  std::deque<std::vector<Item>> batches_;
  bool abandoned_ = false;
  std::vector<Item> filling_;  // the reading thread's own
  std::size_t filling_bytes_ = 0;
  std::vector<Item> taking_;  // the writing thread's own
  std::size_t taken_ = 0;
};

// Thrown through the decoder when the writer has given up.
struct WriterGaveUp {};

class QueueSink final : public lha::Sink {
 public:
  explicit QueueSink(MemberQueue& queue) : queue_(queue) {}
  void write(std::span<const std::uint8_t> data) override {
    MemberQueue::Item item;
    item.kind = MemberQueue::Item::Kind::kBytes;
    item.bytes.assign(data.begin(), data.end());
    if (!queue_.Push(std::move(item))) throw WriterGaveUp{};
  }

 private:
  MemberQueue& queue_;
};

// Why a member cannot be expanded (named by subject), or nothing; the path's
// folders and name into *components when it can.
std::optional<Refusal> RefusalOf(const lha::MemberHeader& member, const std::string& subject,
                                 std::vector<std::string>* components) {
  lha::PathCheck path = lha::checkMemberPath(member);
  if (!path.ok()) return Refusal{RefusalReason::kUnsafeMember, subject};
  if (member.method == lha::Method::Unsupported) return Refusal{RefusalReason::kExpanderUnavailable, subject};
  if (components) *components = std::move(path.components);
  return std::nullopt;
}

// The reading thread: every member's header, then its bytes, then the end.
void ReadMembers(const std::string& archive_name, MemberQueue& queue) {
  MemberQueue::Item end;
  try {
    File file;
    if (!file.Open(archive_name, File::kRead | File::kShareDenyNone)) {
      end.refused = Refusal{RefusalReason::kExpanderUnavailable, archive_name};
    } else {
      FileSource source(file);
      lha::ArchiveReader reader(source);
      while (const lha::MemberHeader* member = reader.next()) {
        end.any_member = true;
        end.subject = MemberPath(*member);
        MemberQueue::Item item;
        end.refused = RefusalOf(*member, end.subject, &item.components);
        if (end.refused) break;
        item.kind = MemberQueue::Item::Kind::kMember;
        item.header = *member;
        if (!queue.Push(std::move(item))) return;
        if (member->isDirectory()) continue;
        QueueSink sink(queue);
        reader.extract(sink);
      }
    }
  } catch (const WriterGaveUp&) {
    return;
  } catch (...) {
    end.failure = std::current_exception();
  }
  queue.Push(std::move(end));
}

// The refusal for an archive error met at `subject` (empty: before any member).
Refusal ArchiveRefusal(const lha::Error& e, bool any_member, const std::string& subject,
                       const std::string& archive_name) {
  if (!any_member && lha::endsWalk(e.code())) return Refusal{RefusalReason::kExpanderUnavailable, archive_name};
  return Refusal{RefusalReason::kDamagedMember, subject.empty() ? archive_name : subject};
}

// Creates every folder of a relative chain; true when the last one exists.
// The folders it created are added to *made.
bool MakeFolderChain(const std::string& base, const std::vector<std::string>& components, std::size_t count,
                     std::vector<std::string>* made) {
  std::string path = base;
  for (std::size_t i = 0; i < count; ++i) {
    path += '\\';
    path += components[i];
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      if (made) made->push_back(path);
    } else {
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    }
  }
  return true;
}

// The member's time as FILETIME ticks (UTC), when it carries one.
std::optional<std::uint64_t> MemberTime(const lha::MemberHeader& member) {
  if (member.unixTime) return lha::unixTimeToFileTime(*member.unixTime);
  if (member.dosTime) {
    FILETIME local{}, time{};
    if (!DosDateTimeToFileTime(static_cast<WORD>(*member.dosTime >> 16), static_cast<WORD>(*member.dosTime), &local) ||
        !LocalFileTimeToFileTime(&local, &time))
      return std::nullopt;
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  }
  return std::nullopt;
}

// Opens target for writing, replacing a file an earlier run left there,
// read-only or not.
bool CreateOutput(File& out, const std::string& target) {
  if (out.Open(target, File::kCreate | File::kWrite)) return true;
  if (out.LastOpenError() != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
  SetFileAttributesA(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return out.Open(target, File::kCreate | File::kWrite);
}

}  // namespace

StepResult LhaExpander::Extract(const std::string& archive_name, const std::string& destination) {
  // The headers first: a member that would land outside the folder, or one
  // the expander cannot read, refuses the archive before anything is written.
  if (StepResult refused = CheckHeaders(archive_name)) return refused;
  made_folder_.clear();
  made_.clear();
  if (!MakeFolderChain(".", {destination}, 1, &made_)) return Refusal{RefusalReason::kCannotWrite, destination};
  // Whatever ends the writing short, a refusal or an error of the machine
  // (a read error of the archive, no memory), removes what it wrote.
  StepResult refused;
  try {
    refused = Write(archive_name, destination);
  } catch (...) {
    RemoveWhatWasMade();
    throw;
  }
  if (refused) RemoveWhatWasMade();
  return refused;
}

// A member found damaged (its CRC is checked as it is written) or one that
// cannot be written refuses the archive, and an error of the machine ends
// it: the files and folders this expansion made are removed again, latest
// first, so an archive that was not expanded whole places nothing.
void LhaExpander::RemoveWhatWasMade() {
  for (auto path = made_.rbegin(); path != made_.rend(); ++path) {
    if (!DeleteFileA(path->c_str())) RemoveDirectoryA(path->c_str());
  }
  made_.clear();
}

StepResult LhaExpander::CheckHeaders(const std::string& archive_name) {
  File file;
  if (!file.Open(archive_name, File::kRead | File::kShareDenyNone))
    return Refusal{RefusalReason::kExpanderUnavailable, archive_name};
  FileSource source(file);
  lha::ArchiveReader reader(source);
  bool any_member = false;
  std::string subject;  // the last member read
  try {
    while (const lha::MemberHeader* member = reader.next()) {
      any_member = true;
      subject = MemberPath(*member);
      if (std::optional<Refusal> refused = RefusalOf(*member, subject, nullptr)) return refused;
    }
  } catch (const lha::Error& e) {
    return ArchiveRefusal(e, any_member, subject, archive_name);
  }
  return std::nullopt;
}

StepResult LhaExpander::Write(const std::string& archive_name, const std::string& destination) {
  MemberQueue queue;
  std::thread reading([&] { ReadMembers(archive_name, queue); });
  // Whatever ends the writing, the reading thread is stopped and joined.
  struct Join {
    MemberQueue& queue;
    std::thread& thread;
    ~Join() {
      queue.Abandon();
      thread.join();
    }
  } join{queue, reading};

  File out;
  std::optional<std::uint64_t> time;  // of the file being written
  std::string subject;
  auto finish = [&] {
    if (!out.IsOpen()) return;
    if (time) out.SetModifiedTime(*time);
    out.Close();
  };
  for (;;) {
    MemberQueue::Item item = queue.Pop();
    switch (item.kind) {
      case MemberQueue::Item::Kind::kMember:
        finish();
        subject = MemberPath(item.header);
        time = MemberTime(item.header);
        if (!Begin(item.header, item.components, destination, out))
          return Refusal{RefusalReason::kCannotWrite, subject};
        break;
      case MemberQueue::Item::Kind::kBytes:
        try {
          out.Write(item.bytes.data(), item.bytes.size());
        } catch (const platform::FileError&) {
          return Refusal{RefusalReason::kCannotWrite, subject};
        }
        break;
      case MemberQueue::Item::Kind::kEnd:
        if (item.failure) {
          try {
            std::rethrow_exception(item.failure);
          } catch (const lha::Error& e) {
            return ArchiveRefusal(e, item.any_member, item.subject, archive_name);
          }
        }
        if (item.refused) return item.refused;
        finish();
        return std::nullopt;
    }
  }
}

bool LhaExpander::Begin(const lha::MemberHeader& member, const std::vector<std::string>& parts,
                        const std::string& destination, File& out) {
  const std::size_t folders = member.isDirectory() ? parts.size() : parts.size() - 1;
  // Members come folder by folder: a folder made once need not be asked for again.
  std::string folder = destination;
  for (std::size_t i = 0; i < folders; ++i) folder += "\\" + parts[i];
  if (folder != made_folder_) {
    if (!MakeFolderChain(destination, parts, folders, &made_)) return false;
    made_folder_ = folder;
  }
  if (member.isDirectory()) return true;
  const std::string target = folder + "\\" + parts.back();
  if (!CreateOutput(out, target)) return false;
  made_.push_back(target);
  return true;
}

StepResult ExpandArchive() {
  LhaExpander expander;
  if (StepResult refused = expander.Extract(kArchiveFileName, kScratchFolderName)) return refused;
  DeleteFileA(kArchiveFileName);
  SetCurrentDirectoryA(kScratchFolderName);
  return std::nullopt;
}

}  // namespace deziza::package
