// deziza-pack list, verify, extract and plan: read a package, check its
// archive, print what it holds or does.
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <ostream>
#include <vector>

#include "check_report.hpp"
#include "lha/path.hpp"
#include "lha/reader.hpp"
#include "pack.hpp"
#include "package/member_path.hpp"
#include "package_file.hpp"
#include "platform/process_values.hpp"
#include "progress.hpp"
#include "tools/confined_folder.hpp"
#include "tools/host_text.hpp"
#include "tools/member_time.hpp"
#include "tools/name_rules.hpp"
#include "tools/plan.hpp"
#include "tools/script_check.hpp"

namespace fs = std::filesystem;

namespace deziza::tools {
namespace {

std::string MemberDisplayName(const lha::MemberHeader& member) { return Cp932ToDisplay(package::MemberPath(member)); }

bool IsScriptAtRoot(const lha::MemberHeader& member) {
  if (!member.folder.empty() || member.isDirectory() || member.name.size() != kScriptName.size()) return false;
  return std::equal(member.name.begin(), member.name.end(), kScriptName.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// Walks the archive; calls `each` with the reader, the member and, when
// `check_paths` is set, the member's safe components (an unsafe member ends
// the walk with an error).
template <typename Each>
void WalkArchive(PackageFile& package, bool check_paths, Each&& each) {
  const std::string name = DisplayName(package.path());
  std::string current;    // the member being read, for the message
  std::uint64_t end = 0;  // where the archive's last member ends in the region
  try {
    lha::ArchiveReader reader(package.Archive());
    while (const lha::MemberHeader* member = reader.next()) {
      current = MemberDisplayName(*member);
      end = member->headerOffset + member->headerSize + member->packedSize;
      lha::PathCheck check;
      if (check_paths) {
        check = lha::checkMemberPath(*member);
        if (!check.ok())
          throw PackError(name + ": unsafe member " + MemberDisplayName(*member) + ": " +
                          PathProblemText(check.problem));
      }
      each(reader, *member, check.components);
    }
  } catch (const lha::Error& e) {
    throw PackError(name + ": damaged archive: " + (current.empty() ? "" : current + ": ") + e.what());
  }
  // The region holds one whole archive: its members and the zero byte that
  // ends it, nothing before (an offset into the installer) and nothing after.
  const auto size = static_cast<std::uint64_t>(package.trailer().archive_size);
  if (size != end + 1 && size != end) {
    if (end == 0) throw PackError(name + ": damaged archive: the archive region holds no archive");
    throw PackError(name + ": damaged archive: " + std::to_string(size - end - 1) +
                    " bytes after the end of the archive");
  }
}

// The largest `commands` the script check and the plan read (a hostile
// package could claim gigabytes); real scripts are a few kilobytes.
constexpr std::uint64_t kMaxCheckedScript = std::uint64_t{64} << 20;

struct ArchiveSummary {
  std::size_t members = 0;
  std::uint64_t original_bytes = 0;
  bool has_script = false;
  std::string script;                    // the bytes of `commands`
  std::uint64_t unread_script_size = 0;  // a `commands` too large to read into memory
  std::vector<ScriptTreeEntry> tree;     // every member, for the script check
};

// Decodes every member and checks its path and CRC; writes nothing.
ArchiveSummary CheckArchive(PackageFile& package) {
  ArchiveSummary summary;
  NameRules names;
  const std::string name = DisplayName(package.path());
  WalkArchive(package, true, [&](lha::ArchiveReader& reader, const lha::MemberHeader& member, const auto&) {
    try {
      if (const auto warning = names.Add(package::MemberPath(member), MemberDisplayName(member)))
        std::cerr << "deziza-pack: warning: " << name << ": " << *warning << "\n";
    } catch (const ToolError& e) {
      throw PackError(name + ": " + e.what());
    }
    const bool script = IsScriptAtRoot(member);
    if (script && !summary.has_script && member.originalSize <= kMaxCheckedScript) {
      lha::CallbackSink sink([&](std::span<const std::uint8_t> data) {
        if (summary.script.size() + data.size() > kMaxCheckedScript)
          throw PackError(name + ": `commands` holds more than its header says");
        summary.script.append(reinterpret_cast<const char*>(data.data()), data.size());
      });
      reader.extract(sink);
    } else {
      if (script && !summary.has_script) summary.unread_script_size = member.originalSize;
      reader.test();
    }
    ++summary.members;
    summary.original_bytes += member.originalSize;
    summary.has_script = summary.has_script || script;
    std::string path = package::MemberPath(member);
    if (!path.empty() && path.back() == '/') path.pop_back();
    summary.tree.push_back({std::move(path), member.isDirectory()});
  });
  return summary;
}

void PrintTrailer(const PackageFile& package, std::ostream& out) {
  const auto& t = package.trailer();
  out << "package        " << DisplayName(package.path()) << " (" << package.length() << " bytes)\n"
      << "archive offset " << t.archive_offset << "\n"
      << "archive size   " << t.archive_size << "\n"
      << "library size   " << t.library_size << (t.library_size == 0 ? " (none)" : "") << "\n";
  if (package.is_signed())
    out << "signed         yes (certificate table " << package.certificate_table_size() << " bytes)\n";
  else
    out << "signed         no\n";
}

}  // namespace

void ListPackage(const fs::path& path, std::ostream& out) {
  PackageFile package(path);
  PrintTrailer(package, out);
  out << "\n  method  original    packed  modified             name\n";
  std::size_t count = 0;
  WalkArchive(package, false, [&](lha::ArchiveReader&, const lha::MemberHeader& member, const auto&) {
    out << "  " << member.methodId << ' ' << std::setw(9) << member.originalSize << ' ' << std::setw(9)
        << member.packedSize << "  " << FormatLocalTime(MemberUnixTime(member)) << "  " << MemberDisplayName(member)
        << '\n';
    ++count;
  });
  out << count << " member" << (count == 1 ? "" : "s") << "\n";
}

void VerifyPackage(const fs::path& path, std::ostream& out) {
  PackageFile package(path);
  PrintTrailer(package, out);
  const ArchiveSummary summary = CheckArchive(package);
  if (!summary.has_script) throw PackError(DisplayName(path) + ": the archive holds no `commands` script at its root");
  out << summary.members << " member" << (summary.members == 1 ? "" : "s") << " sound\n";
  out.flush();
  if (summary.unread_script_size > 0) {
    std::cerr << kScriptName << ": warning: the script is " << summary.unread_script_size
              << " bytes, more than the script check reads (64 MiB): not checked\n";
  } else if (const std::size_t errors = ReportScriptCheck(summary.script, summary.tree); errors > 0) {
    throw PackError(DisplayName(path) + ": the script has " + Errors(errors));
  }
}

void ExtractPackage(const fs::path& path, const fs::path& dir, bool force, std::ostream& out) {
  PackageFile package(path);
  const std::string name = DisplayName(path);
  // First the whole archive is checked, so that nothing of a damaged or
  // hostile package is written.
  const std::uint64_t total = CheckArchive(package).original_bytes;

  // DIR is new or empty: nothing of the author's is replaced, and what a
  // refusal partway leaves (a link below DIR, a disk full) is removed again.
  std::error_code ec;
  const bool existed = fs::exists(dir, ec);
  if (existed && fs::is_directory(dir, ec) && !fs::is_empty(dir, ec) && !force)
    throw PackError(DisplayName(dir) +
                    ": is not empty; extract into a new or empty folder, or give --force to "
                    "write into it (its files of the same names are replaced)");
  bool done = false;
  struct CleanUp {
    const fs::path& dir;
    bool existed, force;
    const bool& done;
    ~CleanUp() {
      if (done || force) return;
      std::error_code ignored;
      if (!existed) {
        fs::remove_all(dir, ignored);
      } else {
        for (const auto& item : fs::directory_iterator(dir, ignored)) fs::remove_all(item.path(), ignored);
      }
    }
  } clean_up{dir, existed, force, done};

  ConfinedFolder folder(dir);
  Progress progress("extracting", total);
  std::size_t count = 0;
  // Folder times are set last: writing into a folder changes its time.
  std::vector<std::pair<std::vector<fs::path>, std::time_t>> folder_times;
  WalkArchive(
      package, true,
      [&](lha::ArchiveReader& reader, const lha::MemberHeader& member, const std::vector<std::string>& components) {
        std::vector<fs::path> host_components;
        for (const auto& component : components) {
          const auto host = Cp932ToComponent(component);
          if (!host) throw PackError(name + ": member " + MemberDisplayName(member) + " has no name on this system");
          host_components.push_back(*host);
        }
        if (member.isDirectory()) {
          folder.MakeFolder(host_components);
          if (const auto time = MemberUnixTime(member))
            folder_times.emplace_back(host_components, static_cast<std::time_t>(*time));
          return;
        }
        ConfinedFile file = folder.NewFile(host_components);
        if (IsScriptAtRoot(member) && member.originalSize <= kMaxCheckedScript) {
          // The script in UTF-8 for editors (build converts it back to these
          // very bytes); kept as it stands when UTF-8 would not give them back.
          std::string script;
          lha::CallbackSink sink([&](std::span<const std::uint8_t> data) {
            script.append(reinterpret_cast<const char*>(data.data()), data.size());
            progress.Advance(data.size());
          });
          reader.extract(sink);
          const auto utf8 = Cp932ToUtf8(script);
          if (utf8 && ScriptTextToCp932(*utf8).cp932 == script) script = *utf8;
          file.write({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()});
        } else {
          lha::CallbackSink sink([&](std::span<const std::uint8_t> data) {
            file.write(data);
            progress.Advance(data.size());
          });
          reader.extract(sink);
        }
        if (const auto time = MemberUnixTime(member)) file.SetTime(static_cast<std::time_t>(*time));
        file.Close();
        ++count;
      });
  for (const auto& [components, time] : folder_times) folder.SetFolderTime(components, time);
  progress.Finish();
  done = true;
  out << count << " file" << (count == 1 ? "" : "s") << " extracted to " << DisplayName(dir) << "\n";
}

void PlanPackage(const fs::path& path, bool legacy, bool json, std::ostream& out) {
  PackageFile package(path);
  const ArchiveSummary summary = CheckArchive(package);
  if (!summary.has_script) throw PackError(DisplayName(path) + ": the archive holds no `commands` script at its root");
  if (summary.unread_script_size > 0)
    throw PackError(DisplayName(path) + ": the script is " + std::to_string(summary.unread_script_size) +
                    " bytes, more than plan reads (64 MiB)");
  const auto plan = PlanScript(summary.script, summary.tree, legacy, json);
  if (json) {
    PrintPlanJson(plan, out);
  } else {
    out << "plan of " << DisplayName(path) << " on the " << (legacy ? "legacy" : "modern") << " platform (program root "
        << (legacy ? platform::kLegacyProgramRoot : platform::kModernProgramRoot)
        << "; %TEMP% is the temporary folder)\n";
    PrintPlan(plan, out);
  }
}

}  // namespace deziza::tools
