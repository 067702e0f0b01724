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
bool MakeFolderChain(const std::string& base, const std::vector<std::string>& components, std::size_t count) {
  std::string path = base;
  for (std::size_t i = 0; i < count; ++i) {
    path += '\\';
    path += components[i];
    if (!CreateDirectoryA(path.c_str(), nullptr)) {
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    }
  }
  return true;
}

std::optional<FILETIME> MemberTime(const lha::MemberHeader& member) {
  FILETIME time{};
  if (member.unixTime) {
    const std::uint64_t ticks = lha::unixTimeToFileTime(*member.unixTime);
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
  }
  if (member.dosTime) {
    FILETIME local{};
    if (!DosDateTimeToFileTime(static_cast<WORD>(*member.dosTime >> 16), static_cast<WORD>(*member.dosTime), &local) ||
        !LocalFileTimeToFileTime(&local, &time))
      return std::nullopt;
    return time;
  }
  return std::nullopt;
}

void SetModifiedTime(const std::string& path, const FILETIME& time) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  SetFileTime(h, nullptr, nullptr, &time);
  CloseHandle(h);
}

}  // namespace

StepResult LhaExpander::Extract(const std::string& archive_name, const std::string& destination) {
  if (StepResult refused = Walk(archive_name, nullptr)) return refused;
  if (!MakeFolderChain(".", {destination}, 1)) return Refusal{RefusalReason::kCannotWrite, destination};
  return Walk(archive_name, &destination);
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
      if (!destination) {
        reader.test();
        continue;
      }
      if (!Place(reader, *member, path.components, *destination)) return Refusal{RefusalReason::kCannotWrite, subject};
    }
  } catch (const lha::Error& e) {
    // In the writing pass this means the archive changed since it was checked.
    if (first && lha::endsWalk(e.code())) return Refusal{RefusalReason::kExpanderUnavailable, archive_name};
    return Refusal{RefusalReason::kDamagedMember, subject.empty() ? archive_name : subject};
  }
  return std::nullopt;
}

bool LhaExpander::Place(lha::ArchiveReader& reader, const lha::MemberHeader& member,
                        const std::vector<std::string>& parts, const std::string& destination) {
  if (member.isDirectory()) return MakeFolderChain(destination, parts, parts.size());
  if (!MakeFolderChain(destination, parts, parts.size() - 1)) return false;
  std::string target = destination;
  for (const auto& part : parts) target += "\\" + part;
  // A file left by an earlier run is replaced, read-only or not.
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  File out;
  if (!out.Open(target, File::kCreate | File::kWrite)) return false;
  try {
    FileSink sink(out);
    reader.extract(sink);
  } catch (const platform::FileError&) {
    return false;
  }
  out.Close();
  if (const auto time = MemberTime(member)) SetModifiedTime(target, *time);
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
