#include "package/expand.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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

// The writing pass: a reading thread decodes the archive and deals its
// members out, in archive order, to several writing threads (the calling
// thread is one of them), each of which makes a member's folders, creates
// its file, writes, dates and closes it.  Under Wine a file costs a few calls
// into the one wineserver, and a writer waits on each in turn; several
// writers keep it busy.  On Windows they hide the file system's and the
// scanners' own time for each file.
//
// What it makes is what one writer taking the members one after another
// makes:
// - The folders and files of each member are made in archive order: a writer
//   waits for its member's turn (turn_) before it makes anything.  So every
//   name meets the same folders and files as before (a file where a later
//   member needs a folder, a folder where a later file goes, two members of
//   one name in any spelling the file system takes as one), made_ lists a
//   folder before what lies in it, and the later of two members of one name
//   is the one that stays.  What a file is then written with, dated and
//   closed with goes on in parallel.
// - A file still open by another writer refuses to be opened again; a member
//   that meets that waits, its turn held, until no other file is open, then
//   tries once more, as one writer would have after closing the earlier one.
// - The failure reported is that of the earliest member that failed, as one
//   writer would have met it first, and nothing after it is written.  At one
//   member a writer's failure (creating the file, writing a byte handed over)
//   comes before the reader's (bad data, bad CRC, a read error of the
//   archive), which it meets only after the bytes it handed over.  Which of
//   several members meets a full disk first can differ from one writer: the
//   one reported is the earliest of those that met it.
// - Memory stays bounded: a member is held whole only up to kWholeBytes;
//   the rest of a bigger one follows through a bounded stream of its own, and
//   the members waiting for a writer hold at most kQueueBytes.
constexpr std::size_t kWholeBytes = 512 << 10;
constexpr std::size_t kQueueBytes = 4 << 20, kQueueMembers = 512;
constexpr std::size_t kChunkBytes = 256 << 10, kStreamBytes = 2 << 20;

// The bytes of a member bigger than kWholeBytes after the first ones: the
// reader pushes, the member's writer pops.  Handing over is a wait on the
// system's objects (a call into the wineserver under Wine): a waiting side is
// woken only when there is something for it, the reader only once the
// stream is half empty.
class ByteStream {
 public:
  // Adds a chunk, waiting while the stream is full; false once the writer
  // gave up.
  bool Push(std::vector<std::uint8_t> chunk) {
    std::unique_lock lock(mutex_);
    if (bytes_ >= kStreamBytes) {
      reader_waits_ = true;
      room_.wait(lock, [&] { return abandoned_ || bytes_ <= kStreamBytes / 2; });
      reader_waits_ = false;
    }
    if (abandoned_) return false;
    bytes_ += chunk.size();
    chunks_.push_back(std::move(chunk));
    if (writer_waits_) filled_.notify_one();
    return true;
  }
  // No more chunks: the member was read whole, or reading it failed or
  // stopped (the pass's failure says which).
  void End() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    if (writer_waits_) filled_.notify_one();
  }
  // The next chunk, waiting for it; nothing at the end.
  std::optional<std::vector<std::uint8_t>> Pop() {
    std::unique_lock lock(mutex_);
    if (chunks_.empty() && !ended_) {
      writer_waits_ = true;
      filled_.wait(lock, [&] { return !chunks_.empty() || ended_; });
      writer_waits_ = false;
    }
    if (chunks_.empty()) return std::nullopt;
    std::vector<std::uint8_t> chunk = std::move(chunks_.front());
    chunks_.pop_front();
    bytes_ -= chunk.size();
    if (reader_waits_ && bytes_ <= kStreamBytes / 2) room_.notify_one();
    return chunk;
  }
  // The writer gives up: what is held is dropped, the reader's pushes fail.
  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    chunks_.clear();
    bytes_ = 0;
    room_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_, filled_;
  std::deque<std::vector<std::uint8_t>> chunks_;
  std::size_t bytes_ = 0;
  bool ended_ = false, abandoned_ = false;
  bool reader_waits_ = false, writer_waits_ = false;
};

// A member handed to a writer.
struct Job {
  std::size_t index = 0;  // in archive order, from 0
  lha::MemberHeader header;
  std::vector<std::string> components;  // its checked path
  std::vector<std::uint8_t> bytes;      // the first bytes decoded, or all of them
  std::shared_ptr<ByteStream> rest;     // the rest of a big member; null when bytes is all
};

// The members decoded and not yet taken by a writer, in archive order.
class JobQueue {
 public:
  // Adds a member, waiting while the queue is full; false once the pass is
  // stopped.
  bool Push(Job job) {
    std::unique_lock lock(mutex_);
    if (Full()) {
      reader_waits_ = true;
      room_.wait(lock, [&] { return abandoned_ || HalfEmpty(); });
      reader_waits_ = false;
    }
    if (abandoned_) return false;
    bytes_ += job.bytes.size();
    jobs_.push_back(std::move(job));
    if (writers_waiting_ > 0) filled_.notify_one();
    return true;
  }
  // No more members.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    filled_.notify_all();
  }
  // The next member, waiting for it; nothing once the queue is closed and
  // empty, or the pass is stopped.
  std::optional<Job> Pop() {
    std::unique_lock lock(mutex_);
    if (jobs_.empty() && !closed_ && !abandoned_) {
      ++writers_waiting_;
      filled_.wait(lock, [&] { return !jobs_.empty() || closed_ || abandoned_; });
      --writers_waiting_;
    }
    if (abandoned_ || jobs_.empty()) return std::nullopt;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    bytes_ -= job.bytes.size();
    if (reader_waits_ && HalfEmpty()) room_.notify_one();
    return job;
  }
  // Stops the pass: what is held is dropped, every wait ends.
  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    jobs_.clear();
    bytes_ = 0;
    filled_.notify_all();
    room_.notify_all();
  }

 private:
  bool Full() const { return bytes_ >= kQueueBytes || jobs_.size() >= kQueueMembers; }
  bool HalfEmpty() const { return bytes_ <= kQueueBytes / 2 && jobs_.size() <= kQueueMembers / 2; }

  std::mutex mutex_;
  std::condition_variable room_, filled_;
  std::deque<Job> jobs_;
  std::size_t bytes_ = 0;
  bool closed_ = false, abandoned_ = false;
  bool reader_waits_ = false;
  int writers_waiting_ = 0;
};

// Thrown through the decoder when the pass no longer takes its bytes.
struct ReadingStopped {};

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

// How many threads write the files.  Under Wine the one wineserver sets the
// pace: the package benchmark's 3,000 files took 1.0 s with one writer and
// 0.5 s with two, no less with four (the turns then wait on each other).  On
// Windows the part of a file's time outside its turn (writing, closing, a
// scanner looking at the file as it is closed) is the larger one, and more
// writers hide more of it.  Two at least, even on one core: a writer mostly
// waits on the system.  Four at most: more would only wait for their turns.
unsigned WriterCount() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return std::min(4u, std::max(2u, hardware));
}

// Writes the bytes; false when the system refuses them (a full disk).
bool Put(File& out, const std::vector<std::uint8_t>& bytes) {
  try {
    out.Write(bytes.data(), bytes.size());
  } catch (const platform::FileError&) {
    return false;
  }
  return true;
}

// One writing pass (see the top of this file): the reading thread, the
// writers, and what they share.  Run() returns with every thread joined.
class WritingPass {
 public:
  WritingPass(const std::string& archive_name, const std::string& destination, std::vector<std::string>& made,
              std::string& made_folder)
      : archive_name_(archive_name), destination_(destination), made_(made), made_folder_(made_folder) {}
  WritingPass(const WritingPass&) = delete;
  WritingPass& operator=(const WritingPass&) = delete;

  // Writes every member with this thread and writers - 1 more; the refusal,
  // or the error of the machine rethrown, of the earliest member that failed.
  StepResult Run(unsigned writers);

 private:
  // Who met a failure; at one member the writer's comes first.
  enum class Met { kByWriter, kByReader };
  struct Failure {
    std::size_t index;
    Met met;
    std::optional<Refusal> refusal;
    std::exception_ptr error;
  };
  // What the reading thread holds of the member it reads.
  struct Reading {
    std::size_t index = 0;  // of the member being read
    bool any_member = false;
    std::string subject;               // the last member read
    std::optional<Job> job;            // until it is handed over
    std::shared_ptr<ByteStream> rest;  // of a big member handed over
    std::vector<std::uint8_t> chunk;   // of rest, not yet pushed
  };
  class ReadingSink;
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t kTurnSlots = 8;  // more than writers

  void Read();
  void ReadArchive(Reading& reading);
  bool StartStream(Reading& reading);
  void PushChunk(Reading& reading);
  void WriteMembers();
  void WriteMember(Job& job);
  bool MakePlace(const Job& job, File& out);

  bool AwaitTurn(std::size_t index);
  void PassTurn(std::size_t index);
  bool AwaitNoOpenFile(std::size_t index);
  void FileClosed();

  void Fail(std::size_t index, Met met, std::optional<Refusal> refusal, std::exception_ptr error);
  void Stop();
  void WakeWriters();
  // Whether the member is still to be written: no failure before it.
  bool Goes(std::size_t index) const { return index < limit_.load(); }
  bool Failed() const { return limit_.load() != kNone; }

  const std::string& archive_name_;
  const std::string& destination_;
  // Touched only by the writer whose turn it is (the turns pass from one
  // writer to the next through turn_) until every thread is joined.
  std::vector<std::string>& made_;
  std::string& made_folder_;

  JobQueue jobs_;
  std::mutex stream_mutex_;
  std::shared_ptr<ByteStream> filling_;  // the stream the reader fills, for Stop()

  std::mutex failure_mutex_;
  std::optional<Failure> failure_;
  std::atomic<std::size_t> limit_{kNone};  // no member from this one on is written

  // The member whose folders and file are made next, and the files made and
  // not yet closed.
  std::atomic<std::size_t> turn_{0};
  std::atomic<int> open_files_{0};
  std::mutex turn_mutex_;
  std::atomic<int> parked_{0};                     // writers waiting on turn_came_ or files_closed_
  std::condition_variable turn_came_[kTurnSlots];  // for the member index % kTurnSlots
  std::condition_variable files_closed_;
};

// Collects a member's bytes into its job, up to kWholeBytes; beyond that hands
// the job over and pushes the rest through a stream.
class WritingPass::ReadingSink final : public lha::Sink {
 public:
  ReadingSink(WritingPass& pass, Reading& reading) : pass_(pass), reading_(reading) {}
  void write(std::span<const std::uint8_t> data) override {
    // Once anything failed, no member after it is written.
    if (pass_.Failed()) throw ReadingStopped{};
    if (!reading_.rest) {
      std::vector<std::uint8_t>& bytes = reading_.job->bytes;
      if (bytes.size() + data.size() <= kWholeBytes) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return;
      }
      if (!pass_.StartStream(reading_)) throw ReadingStopped{};
    }
    reading_.chunk.insert(reading_.chunk.end(), data.begin(), data.end());
    if (reading_.chunk.size() >= kChunkBytes) pass_.PushChunk(reading_);
  }

 private:
  WritingPass& pass_;
  Reading& reading_;
};

StepResult WritingPass::Run(unsigned writers) {
  {
    // Whatever ends this, no thread outlives it: a thread that could not be
    // started stops the others.
    std::vector<std::thread> threads;
    struct Joining {
      WritingPass& pass;
      std::vector<std::thread>& threads;
      bool whole = false;
      ~Joining() {
        if (!whole) pass.Stop();
        for (std::thread& thread : threads) thread.join();
      }
    } joining{*this, threads};
    threads.reserve(writers);
    threads.emplace_back([this] { Read(); });
    for (unsigned i = 1; i < writers; ++i) threads.emplace_back([this] { WriteMembers(); });
    WriteMembers();
    joining.whole = true;
  }
  if (!failure_) return std::nullopt;
  if (failure_->error) std::rethrow_exception(failure_->error);
  return failure_->refusal;
}

// The reading thread.  A failure while a member is read is met at that
// member; the member still goes to a writer with the bytes read before it,
// since one writer would have created its file and written them first.
void WritingPass::Read() {
  Reading reading;
  std::optional<Refusal> refused;
  std::exception_ptr error;
  try {
    ReadArchive(reading);
  } catch (const ReadingStopped&) {
    reading.job.reset();
  } catch (const lha::Error& e) {
    try {
      refused = ArchiveRefusal(e, reading.any_member, reading.subject, archive_name_);
    } catch (...) {
      error = std::current_exception();
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (refused || error) Fail(reading.index, Met::kByReader, std::move(refused), error);
  try {
    if (reading.rest && !reading.chunk.empty()) PushChunk(reading);
    if (reading.job && Goes(reading.index)) jobs_.Push(std::move(*reading.job));
  } catch (const ReadingStopped&) {
  } catch (...) {
    Fail(reading.index, Met::kByReader, std::nullopt, std::current_exception());
  }
  if (reading.rest) reading.rest->End();
  jobs_.Close();
}

void WritingPass::ReadArchive(Reading& reading) {
  File file;
  if (!file.Open(archive_name_, File::kRead | File::kShareDenyNone)) {
    Fail(0, Met::kByReader, Refusal{RefusalReason::kExpanderUnavailable, archive_name_}, nullptr);
    return;
  }
  FileSource source(file);
  lha::ArchiveReader reader(source);
  for (; !Failed(); ++reading.index) {
    const lha::MemberHeader* member = reader.next();
    if (!member) return;
    reading.any_member = true;
    reading.subject = MemberPath(*member);
    Job& job = reading.job.emplace();
    job.index = reading.index;
    if (std::optional<Refusal> refused = RefusalOf(*member, reading.subject, &job.components)) {
      reading.job.reset();
      Fail(reading.index, Met::kByReader, std::move(refused), nullptr);
      return;
    }
    job.header = *member;
    if (!member->isDirectory()) {
      // As much as the header says, up to what is held whole: a header that
      // says more fails its member before it is handed over.
      job.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(member->originalSize, kWholeBytes)));
      ReadingSink sink(*this, reading);
      reader.extract(sink);
    }
    if (reading.rest) {
      if (!reading.chunk.empty()) PushChunk(reading);
      reading.rest->End();
      reading.rest.reset();
      std::lock_guard lock(stream_mutex_);
      filling_.reset();
    } else if (!jobs_.Push(std::move(*reading.job))) {
      throw ReadingStopped{};
    }
    reading.job.reset();
  }
}

// Hands over the member being read, the rest of it to follow through a
// stream; false once the pass is stopped.
bool WritingPass::StartStream(Reading& reading) {
  reading.rest = std::make_shared<ByteStream>();
  reading.job->rest = reading.rest;
  {
    std::lock_guard lock(stream_mutex_);
    if (Failed()) return false;
    filling_ = reading.rest;
  }
  if (!jobs_.Push(std::move(*reading.job))) return false;
  reading.job.reset();
  return true;
}

void WritingPass::PushChunk(Reading& reading) {
  if (!reading.rest->Push(std::move(reading.chunk))) throw ReadingStopped{};
  reading.chunk.clear();
}

// A writing thread: takes the members in archive order until there are no
// more.  An error of the machine is met at the member it came from.
void WritingPass::WriteMembers() {
  try {
    while (std::optional<Job> job = jobs_.Pop()) {
      try {
        WriteMember(*job);
      } catch (...) {
        Fail(job->index, Met::kByWriter, std::nullopt, std::current_exception());
      }
      // The reader pushes no more of a member whose writer is done with it.
      if (job->rest) job->rest->Abandon();
    }
  } catch (...) {
    // Waiting itself failed: nothing more is written.
    Fail(0, Met::kByWriter, std::nullopt, std::current_exception());
    Stop();
  }
}

void WritingPass::WriteMember(Job& job) {
  const std::size_t index = job.index;
  if (!AwaitTurn(index)) return;
  File out;
  bool placed = false;
  {
    struct Passing {
      WritingPass& pass;
      std::size_t index;
      ~Passing() { pass.PassTurn(index); }
    } passing{*this, index};
    placed = MakePlace(job, out);
    // Failed before the next member's turn: nothing after it is made.
    if (!placed) Fail(index, Met::kByWriter, Refusal{RefusalReason::kCannotWrite, MemberPath(job.header)}, nullptr);
  }
  if (!placed || !out.IsOpen()) return;  // failed, or a folder
  struct Closing {
    WritingPass& pass;
    File& out;
    ~Closing() {
      out.Close();
      pass.FileClosed();
    }
  } closing{*this, out};
  const std::optional<std::uint64_t> time = MemberTime(job.header);
  bool written = Put(out, job.bytes);
  while (written && job.rest && Goes(index)) {
    std::optional<std::vector<std::uint8_t>> chunk = job.rest->Pop();
    if (!chunk) break;
    written = Put(out, *chunk);
  }
  if (!written) {
    Fail(index, Met::kByWriter, Refusal{RefusalReason::kCannotWrite, MemberPath(job.header)}, nullptr);
    return;
  }
  if (time && Goes(index)) out.SetModifiedTime(*time);
}

// Makes the member's folders and, for a file, creates it in out; false when
// they could not be made.  Called in the member's turn.
bool WritingPass::MakePlace(const Job& job, File& out) {
  const std::vector<std::string>& parts = job.components;
  const std::size_t folders = job.header.isDirectory() ? parts.size() : parts.size() - 1;
  // Members come folder by folder: a folder made once need not be asked for again.
  std::string folder = destination_;
  for (std::size_t i = 0; i < folders; ++i) folder += "\\" + parts[i];
  if (folder != made_folder_) {
    if (!MakeFolderChain(destination_, parts, folders, &made_)) return false;
    made_folder_ = folder;
  }
  if (job.header.isDirectory()) return true;
  const std::string target = folder + "\\" + parts.back();
  if (!CreateOutput(out, target)) {
    // An earlier member of this name (however spelt) may still be open in
    // another writer: once no file is open the name is where one writer
    // would have found it.
    if (out.LastOpenError() != ERROR_SHARING_VIOLATION || !AwaitNoOpenFile(job.index) || !CreateOutput(out, target))
      return false;
  }
  made_.push_back(target);
  ++open_files_;
  return true;
}

// Waits until the member's turn comes; false when a failure before it came
// first.
bool WritingPass::AwaitTurn(std::size_t index) {
  // Making a member's place takes tens of microseconds; a wait costs a wake
  // through the system (two calls into the wineserver under Wine): yield
  // first, for up to a millisecond or so.
  constexpr int kSpins = 1000;
  for (int i = 0; i < kSpins && turn_.load() != index && Goes(index); ++i) std::this_thread::yield();
  if (turn_.load() != index && Goes(index)) {
    std::unique_lock lock(turn_mutex_);
    ++parked_;
    turn_came_[index % kTurnSlots].wait(lock, [&] { return turn_.load() == index || !Goes(index); });
    --parked_;
  }
  return Goes(index);
}

// A parked writer counts itself before it looks at turn_ again, and this
// looks at the count after turn_ moved on: one of the two sees the other.
void WritingPass::PassTurn(std::size_t index) {
  turn_.store(index + 1);
  if (parked_.load() == 0) return;
  std::lock_guard lock(turn_mutex_);
  turn_came_[(index + 1) % kTurnSlots].notify_all();
}

// In the member's turn, waits until no file of this pass is open (they are
// all of earlier members); false when a failure before the member came first.
bool WritingPass::AwaitNoOpenFile(std::size_t index) {
  std::unique_lock lock(turn_mutex_);
  ++parked_;
  files_closed_.wait(lock, [&] { return open_files_.load() == 0 || !Goes(index); });
  --parked_;
  return Goes(index);
}

void WritingPass::FileClosed() {
  if (--open_files_ > 0 || parked_.load() == 0) return;
  std::lock_guard lock(turn_mutex_);
  files_closed_.notify_all();
}

// Keeps the earliest failure; members after it are not written, the reader
// reads no further.
void WritingPass::Fail(std::size_t index, Met met, std::optional<Refusal> refusal, std::exception_ptr error) {
  {
    std::lock_guard lock(failure_mutex_);
    if (!failure_ || index < failure_->index || (index == failure_->index && met < failure_->met))
      failure_ = Failure{index, met, std::move(refusal), error};
    // The reader fails at a member after handing over what its writer still writes.
    const std::size_t limit = met == Met::kByReader ? index + 1 : index;
    if (limit < limit_.load()) limit_.store(limit);
  }
  WakeWriters();
}

// Ends every wait: nothing more is read or written.
void WritingPass::Stop() {
  {
    std::lock_guard lock(failure_mutex_);
    limit_.store(0);
  }
  jobs_.Abandon();
  {
    std::lock_guard lock(stream_mutex_);
    if (filling_) filling_->Abandon();
  }
  WakeWriters();
}

void WritingPass::WakeWriters() {
  std::lock_guard lock(turn_mutex_);
  for (std::condition_variable& came : turn_came_) came.notify_all();
  files_closed_.notify_all();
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
  WritingPass pass(archive_name, destination, made_, made_folder_);
  return pass.Run(WriterCount());
}

StepResult ExpandArchive() {
  LhaExpander expander;
  if (StepResult refused = expander.Extract(kArchiveFileName, kScratchFolderName)) return refused;
  DeleteFileA(kArchiveFileName);
  SetCurrentDirectoryA(kScratchFolderName);
  return std::nullopt;
}

}  // namespace deziza::package
