#include "package/expand.hpp"

#include <windows.h>

#include <optional>

#include "lha/format.hpp"
#include "lha/path.hpp"
#include "lha/reader.hpp"
#include "messages.hpp"
#include "package/member_path.hpp"
#include "platform/errors.hpp"
#include "platform/file.hpp"
#include "platform/suite_names.hpp"

namespace deziza::package {
namespace {

using platform::File;
using platform::kArchiveFileName;
using platform::kScratchFolderName;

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

LhaExpander::Outcome LhaExpander::Extract(const std::string& archive_name, const std::string& destination) {
  subject_.clear();
  detail_.clear();
  const Outcome checked = Walk(archive_name, nullptr);
  if (checked != Outcome::kExpanded) return checked;
  if (!MakeFolderChain(".", {destination}, 1)) {
    subject_ = destination;
    return Outcome::kWriteFailed;
  }
  return Walk(archive_name, &destination);
}

LhaExpander::Outcome LhaExpander::Walk(const std::string& archive_name, const std::string* destination) {
  File file;
  if (!file.Open(archive_name, File::kRead | File::kShareDenyNone)) {
    subject_ = archive_name;
    return Outcome::kNotAnArchive;
  }
  FileSource source(file);
  lha::ArchiveReader reader(source);
  bool first = true;
  try {
    while (const lha::MemberHeader* member = reader.next()) {
      first = false;
      subject_ = MemberPath(*member);
      const lha::PathCheck path = lha::checkMemberPath(*member);
      if (!path.ok()) {
        detail_ = path.message;
        return Outcome::kUnsafeName;
      }
      if (member->method == lha::Method::Unsupported) {
        detail_ = "unsupported method " + member->methodId;
        return Outcome::kNotAnArchive;
      }
      if (!destination) {
        reader.test();
        continue;
      }
      const Outcome placed = Place(reader, *member, path.components, *destination);
      if (placed != Outcome::kExpanded) return placed;
    }
  } catch (const lha::Error& e) {
    // In the writing pass this means the archive changed since it was checked.
    detail_ = e.what();
    return first && lha::endsWalk(e.code()) ? Outcome::kNotAnArchive : Outcome::kDamaged;
  }
  subject_.clear();
  return Outcome::kExpanded;
}

LhaExpander::Outcome LhaExpander::Place(lha::ArchiveReader& reader, const lha::MemberHeader& member,
                                        const std::vector<std::string>& parts, const std::string& destination) {
  if (member.isDirectory())
    return MakeFolderChain(destination, parts, parts.size()) ? Outcome::kExpanded : Outcome::kWriteFailed;
  if (!MakeFolderChain(destination, parts, parts.size() - 1)) return Outcome::kWriteFailed;
  std::string target = destination;
  for (const auto& part : parts) target += "\\" + part;
  // A file left by an earlier run is replaced, read-only or not.
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  File out;
  if (!out.Open(target, File::kCreate | File::kWrite)) return Outcome::kWriteFailed;
  try {
    FileSink sink(out);
    reader.extract(sink);
  } catch (const platform::FileError& e) {
    detail_ = e.Text();
    return Outcome::kWriteFailed;
  }
  out.Close();
  if (const auto time = MemberTime(member)) SetModifiedTime(target, *time);
  return Outcome::kExpanded;
}

bool ExpandArchive(platform::Reporter& reporter) {
  LhaExpander expander;
  const LhaExpander::Outcome outcome = expander.Extract(kArchiveFileName, kScratchFolderName);
  switch (outcome) {
    case LhaExpander::Outcome::kExpanded:
      break;
    case LhaExpander::Outcome::kNotAnArchive:
      reporter.Report(messages::kExpanderUnavailable);
      return false;
    case LhaExpander::Outcome::kDamaged:
    case LhaExpander::Outcome::kUnsafeName:
    case LhaExpander::Outcome::kWriteFailed: {
      const std::string_view head = outcome == LhaExpander::Outcome::kDamaged      ? messages::kDamagedMember
                                    : outcome == LhaExpander::Outcome::kUnsafeName ? messages::kUnsafeMember
                                                                                   : messages::kCannotWrite;
      std::string text(head);
      text += expander.Subject().empty() ? std::string(kArchiveFileName) : expander.Subject();
      text += messages::kCannotContinue;
      reporter.Report(text);
      return false;
    }
  }
  DeleteFileA(kArchiveFileName);
  SetCurrentDirectoryA(kScratchFolderName);
  return true;
}

}  // namespace deziza::package
