#include "package/expand.hpp"

#include <windows.h>

#include <optional>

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

class FileSink final : public lha::Sink {
 public:
  explicit FileSink(File& file) : file_(file) {}
  void write(std::span<const std::uint8_t> data) override { file_.Write(data.data(), data.size()); }

 private:
  File& file_;
};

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
  if (StepResult refused = Walk(archive_name, nullptr)) return refused;
  made_folder_.clear();
  made_.clear();
  if (!MakeFolderChain(".", {destination}, 1, &made_)) return Refusal{RefusalReason::kCannotWrite, destination};
  StepResult refused = Walk(archive_name, &destination);
  if (refused) RemoveWhatWasMade();
  return refused;
}

// A member found damaged (its CRC is checked as it is written) or one that
// cannot be written refuses the archive: the files and folders this
// expansion made are removed again, latest first, so a refused archive
// places nothing.
void LhaExpander::RemoveWhatWasMade() {
  for (auto path = made_.rbegin(); path != made_.rend(); ++path) {
    if (!DeleteFileA(path->c_str())) RemoveDirectoryA(path->c_str());
  }
  made_.clear();
}

StepResult LhaExpander::Walk(const std::string& archive_name, const std::string* destination) {
  File file;
  if (!file.Open(archive_name, File::kRead | File::kShareDenyNone))
    return Refusal{RefusalReason::kExpanderUnavailable, archive_name};
  FileSource source(file);
  lha::ArchiveReader reader(source);
  bool first = true;
  std::string subject;  // the last member read
  try {
    while (const lha::MemberHeader* member = reader.next()) {
      first = false;
      subject = MemberPath(*member);
      const lha::PathCheck path = lha::checkMemberPath(*member);
      if (!path.ok()) return Refusal{RefusalReason::kUnsafeMember, subject};
      if (member->method == lha::Method::Unsupported) return Refusal{RefusalReason::kExpanderUnavailable, subject};
      if (!destination) continue;
      if (!Place(reader, *member, path.components, *destination)) return Refusal{RefusalReason::kCannotWrite, subject};
    }
  } catch (const lha::Error& e) {
    if (first && lha::endsWalk(e.code())) return Refusal{RefusalReason::kExpanderUnavailable, archive_name};
    return Refusal{RefusalReason::kDamagedMember, subject.empty() ? archive_name : subject};
  }
  return std::nullopt;
}

bool LhaExpander::Place(lha::ArchiveReader& reader, const lha::MemberHeader& member,
                        const std::vector<std::string>& parts, const std::string& destination) {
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
  File out;
  if (!CreateOutput(out, target)) return false;
  made_.push_back(target);
  try {
    FileSink sink(out);
    reader.extract(sink);
  } catch (const platform::FileError&) {
    return false;
  }
  if (const auto time = MemberTime(member)) out.SetModifiedTime(*time);
  out.Close();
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
