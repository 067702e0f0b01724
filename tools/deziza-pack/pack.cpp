#include "pack.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "lha/path.hpp"
#include "lha/reader.hpp"
#include "lha/writer.hpp"
#include "package/member_path.hpp"
#include "package_file.hpp"
#include "plan.hpp"
#include "platform/process_values.hpp"
#include "progress.hpp"
#include "script_check.hpp"
#include "tools/confined_folder.hpp"
#include "tools/host_text.hpp"
#include "tools/input_file.hpp"
#include "tools/member_time.hpp"
#include "tools/name_rules.hpp"
#include "tools/output_file.hpp"
#include "tools/tree_walk.hpp"

namespace fs = std::filesystem;

namespace deziza::tools {
namespace {

constexpr std::string_view kScriptName = "commands";

std::string MemberDisplayName(const lha::MemberHeader& member) { return Cp932ToDisplay(package::MemberPath(member)); }

bool IsScriptAtRoot(const lha::MemberHeader& member) {
  if (!member.folder.empty() || member.isDirectory() || member.name.size() != kScriptName.size()) return false;
  return std::equal(member.name.begin(), member.name.end(), kScriptName.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// Everything the builder puts into the archive, in archive order.
struct SourceEntry {
  fs::path path;                        // on the host
  std::vector<std::string> components;  // CP932
  bool is_folder = false;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
};

std::vector<SourceEntry> CollectSources(const fs::path& dir, bool follow_links) {
  const std::string dir_name = DisplayName(dir);
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (status.type() == fs::file_type::not_found) throw PackError(dir_name + ": no such file or folder");
  if (ec) ThrowSystemError("cannot examine", dir, ec);
  if (status.type() != fs::file_type::directory) throw PackError(dir_name + ": not a folder");
  const fs::path script = dir / fs::path(std::string(kScriptName));
  if (!fs::is_regular_file(script, ec))
    throw PackError(dir_name + ": no `commands` script in this folder (the installer runs it after expanding)");

  std::vector<SourceEntry> entries;
  const auto epoch = SourceDateEpoch();
  WalkOptions walk;
  walk.follow_links = follow_links;
  for (const TreeEntry& found : WalkTree(dir, walk)) {
    SourceEntry entry;
    entry.path = found.path;
    for (const auto& part : found.relative) {
      auto cp932 = ComponentToCp932(part);
      if (!cp932) throw PackError(DisplayName(found.path) + ": " + Cp932NameProblem(part) + "; rename it");
      entry.components.push_back(std::move(*cp932));
    }
    entry.is_folder = found.is_folder;
    entry.size = found.size;
    entry.mtime = StoredTime(found.mtime, epoch);
    entries.push_back(std::move(entry));
  }
  // The script first, then the tree in byte order of its CP932 names, so that
  // a package's archive does not depend on the order the host lists folders in.
  std::sort(entries.begin(), entries.end(), [](const SourceEntry& a, const SourceEntry& b) {
    const bool a_script = a.components.size() == 1 && a.components[0] == kScriptName;
    const bool b_script = b.components.size() == 1 && b.components[0] == kScriptName;
    if (a_script != b_script) return a_script;
    return a.components < b.components;
  });
  return entries;
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackError(DisplayName(path) + ": cannot open");
  std::vector<std::uint8_t> bytes;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0) throw PackError(DisplayName(path) + ": cannot read");
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) throw PackError(DisplayName(path) + ": cannot read");
  return bytes;
}

// Appends a whole file to the package, or its first `limit` bytes, with
// the 8 bytes at `blank` zeroed.
void CopyInto(OutputFile& out, const fs::path& path, std::optional<std::uint64_t> limit = std::nullopt,
              std::optional<std::uint64_t> blank = std::nullopt) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ThrowLastError("cannot open", path);
  std::vector<std::uint8_t> buffer(1 << 16);
  std::uint64_t at = 0;
  while (in && (!limit || at < *limit)) {
    std::size_t want = buffer.size();
    if (limit && *limit - at < want) want = static_cast<std::size_t>(*limit - at);
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (blank) {
      for (std::uint64_t i = std::max(*blank, at); i < std::min(*blank + 8, at + got); ++i)
        buffer[static_cast<std::size_t>(i - at)] = 0;
    }
    out.write({buffer.data(), got});
    at += got;
  }
  if (in.bad()) ThrowLastError("cannot read", path);
  if (limit && at != *limit) throw PackError(DisplayName(path) + ": changed while it was read");
}

std::int32_t CheckedSize(std::uint64_t value, const std::string& what) {
  if (value > static_cast<std::uint64_t>(package::kMaxRegionSize))
    throw PackError(what + " is 2 GiB or more; a package cannot hold it");
  return static_cast<std::int32_t>(value);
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

// The COFF file header of a Windows image: its machine and characteristics.
struct PeHeader {
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;
};

constexpr std::uint16_t kImageFileDll = 0x2000;

// Reads the MZ header, the PE signature it points at and the file header
// behind it; nothing when `in` holds no Windows image.
std::optional<PeHeader> ReadPeHeader(std::istream& in) {
  std::array<std::uint8_t, 64> dos{};
  in.read(reinterpret_cast<char*>(dos.data()), dos.size());
  if (in.gcount() != static_cast<std::streamsize>(dos.size()) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const std::uint32_t at = dos[0x3C] | dos[0x3D] << 8 | dos[0x3E] << 16 | static_cast<std::uint32_t>(dos[0x3F]) << 24;
  std::array<std::uint8_t, 24> pe{};  // signature and file header
  in.seekg(at);
  in.read(reinterpret_cast<char*>(pe.data()), pe.size());
  if (in.gcount() != static_cast<std::streamsize>(pe.size()) || std::memcmp(pe.data(), "PE\0\0", 4) != 0)
    return std::nullopt;
  return PeHeader{static_cast<std::uint16_t>(pe[4] | pe[5] << 8), static_cast<std::uint16_t>(pe[22] | pe[23] << 8)};
}

// "x86 (32-bit)", "x64 (64-bit)", ... for a message.
std::string MachineName(std::uint16_t machine) {
  switch (machine) {
    case 0x014C:
      return "x86 (32-bit)";
    case 0x8664:
      return "x64 (64-bit)";
    case 0xAA64:
      return "ARM64";
    case 0x01C4:
      return "ARM (32-bit)";
    default: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "machine 0x%04X", machine);
      return hex;
    }
  }
}

// What of the installer goes into the package: its bytes up to `length`,
// with the 8 bytes at `blank_entry` (its security entry) zeroed when it was
// signed.
struct InstallerImage {
  std::uint64_t length = 0;
  std::optional<std::uint64_t> blank_entry;
  std::uint16_t machine = 0;
};

// The installer must be a Windows program (an MZ image with a PE header) and
// not a package already, signed or not: a package inside a package would run
// the inner trailer's archive.  An installer signed before packing loses its
// signature in the package (packing would break it anyway, and the package's
// own signature goes where the installer's table lies): its certificate
// table is left out and its security entry cleared, and build says so.
InstallerImage CheckInstaller(const fs::path& path) {
  const std::string name = DisplayName(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) ThrowLastError("cannot open", path);
  const auto pe = ReadPeHeader(in);
  if (!pe) throw PackError(name + ": the installer is not a Windows program (no MZ/PE header)");
  in.clear();
  in.seekg(0, std::ios::end);
  const auto length = static_cast<std::uint64_t>(in.tellg());
  const package::ReadAt read = [&in](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) -> std::size_t {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount());
  };
  const auto located = package::LocatePackage(read, length);
  const auto signature = package::ReadProgramSignature(read, length);
  if (located.status == package::LocateStatus::kFound)
    throw PackError(name + ": is already a package (it ends in a package trailer" +
                    (located.is_signed ? std::string(" and a signature") : std::string()) +
                    "); give the installer itself");
  if (signature.status == package::LocateStatus::kDamaged)
    throw PackError(name + ": the installer's signature is damaged (" + package::DescribeDamage(signature.cause) +
                    "); give the installer as it was built");
  if (located.status == package::LocateStatus::kDamaged)
    throw PackError(name + ": is a damaged package (" + package::DescribeDamage(located.cause) +
                    "); give the installer itself");
  InstallerImage image;
  image.length = length;
  image.machine = pe->machine;
  if (signature.is_signed) {
    image.length = signature.table_offset;
    image.blank_entry = signature.entry_position;
    std::cerr << "deziza-pack: warning: " << name
              << " is signed: its signature is left out of the package (packing would break it); "
                 "sign the package once it is built\n";
  }
  return image;
}

// The library image is copied beside the installer and loaded by it: only a
// DLL built for the installer's machine can be.
void CheckLibrary(const fs::path& path, std::uint16_t installer_machine) {
  const std::string name = DisplayName(path);
  std::error_code ec;
  if (fs::file_size(path, ec) == 0 && !ec) throw PackError(name + ": the library image is empty");
  std::ifstream in(path, std::ios::binary);
  if (!in) ThrowLastError("cannot open", path);
  const auto pe = ReadPeHeader(in);
  if (!pe) throw PackError(name + ": the library is not a Windows DLL (no MZ/PE header)");
  if (!(pe->characteristics & kImageFileDll))
    throw PackError(name + ": the library is a Windows program, not a DLL (its header lacks the DLL flag)");
  if (pe->machine != installer_machine)
    throw PackError(name + ": the library is a DLL for " + MachineName(pe->machine) + ", the installer a program for " +
                    MachineName(installer_machine) + ": the installer cannot load it; give the library built for " +
                    MachineName(installer_machine));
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

// Prints the script check's diagnostics on stderr; returns the number of errors.
std::size_t ReportScriptCheck(std::string_view script, const std::vector<ScriptTreeEntry>& tree) {
  const auto diagnostics = CheckScript(script, tree);
  for (const auto& diagnostic : diagnostics) std::cerr << FormatDiagnostic(diagnostic) << "\n";
  return CountErrors(diagnostics);
}

std::string Errors(std::size_t count) { return std::to_string(count) + (count == 1 ? " error" : " errors"); }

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

void BuildPackage(const BuildOptions& options) {
  OutputRules rules;
  rules.source_trees = {options.source_dir};
  rules.inputs = {options.installer};
  if (options.library) rules.inputs.push_back(*options.library);
  CheckOutputPath(options.out, rules);
  CheckInputFile(options.installer, "installer program");
  const InstallerImage installer = CheckInstaller(options.installer);
  if (options.library) CheckInputFile(*options.library, "library image");
  if (options.library) CheckLibrary(*options.library, installer.machine);
  const std::vector<SourceEntry> entries = CollectSources(options.source_dir, options.follow_links);
  NameRules names;
  for (const auto& entry : entries) {
    std::string path;
    for (const auto& component : entry.components) path += (path.empty() ? "" : "/") + component;
    if (const auto warning = names.Add(path, DisplayName(entry.path)))
      std::cerr << "deziza-pack: warning: " << *warning << "\n";
  }
  const auto script = ReadWholeFile(options.source_dir / fs::path(std::string(kScriptName)));
  const ScriptText text =
      ScriptTextToCp932(std::string_view(reinterpret_cast<const char*>(script.data()), script.size()));
  if (!text.cp932)
    throw PackError(DisplayName(options.source_dir / fs::path(std::string(kScriptName))) + ": " + text.problem);
  const auto& script_cp932 = text.cp932;
  std::vector<ScriptTreeEntry> tree;
  for (const auto& entry : entries) {
    std::string path;
    for (const auto& component : entry.components) path += (path.empty() ? "" : "/") + component;
    tree.push_back({std::move(path), entry.is_folder});
  }
  if (const std::size_t errors = ReportScriptCheck(*script_cp932, tree); errors > 0 && !options.force)
    throw PackError(DisplayName(options.source_dir / fs::path(std::string(kScriptName))) + ": " + Errors(errors) +
                    "; no package written (--force writes it anyway)");

  std::uint64_t total = 0;
  for (const auto& e : entries) total += e.size;
  Progress progress("packing", total);
  OutputFile out(options.out);

  CopyInto(out, options.installer, installer.length, installer.blank_entry);
  package::PackageTrailer trailer;
  trailer.archive_offset = CheckedSize(out.written(), "the installer");

  {
    lha::WriterOptions writer_options;
    writer_options.method = options.compression.method;
    writer_options.level = options.compression.level;
    writer_options.threads = ThreadCount(options.compression);
    lha::ArchiveWriter writer(out, writer_options);
    // Each member is streamed from its file (on a worker thread); a failure
    // comes back from a later call, after the members before it.
    const SourceEntry* current = nullptr;
    try {
      for (const auto& entry : entries) {
        current = &entry;
        if (entry.is_folder) {
          writer.addFolder(entry.components, entry.mtime);
        } else if (entry.components.size() == 1 && entry.components[0] == kScriptName) {
          writer.addFile(entry.components, entry.mtime,
                         {reinterpret_cast<const std::uint8_t*>(script_cp932->data()), script_cp932->size()});
          progress.Advance(entry.size);
        } else {
          const fs::path path = entry.path;
          writer.addFile(
              entry.components, entry.mtime,
              [path, &progress] {
                auto file = std::make_unique<InputFile>(path);
                file->OnRead([&progress](std::uint64_t bytes) { progress.Advance(bytes); });
                return file;
              },
              entry.size);
        }
      }
      current = nullptr;
      writer.finish();
    } catch (const lha::Error& e) {
      // Names are checked as a member is added; a member that changed while
      // it was compressed is named by the codec (in code page 932).
      const bool named = e.code() == lha::ErrorCode::InputChanged;
      throw PackError((current && !named ? DisplayName(current->path) + ": " : std::string()) +
                      Cp932ToDisplay(e.what()));
    }
  }
  trailer.archive_size = CheckedSize(out.written() - static_cast<std::uint64_t>(trailer.archive_offset), "the archive");

  if (options.library) {
    const std::uint64_t before = out.written();
    CopyInto(out, *options.library);
    trailer.library_size = CheckedSize(out.written() - before, "the library image");
  }
  CheckedSize(out.written() + package::kTrailerSize, "the package");
  const auto bytes = package::EncodeTrailer(trailer);
  out.write(bytes);
  progress.Finish();
  out.Commit();
}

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
    std::cerr << "commands: warning: the script is " << summary.unread_script_size
              << " bytes, more than the script check reads (64 MiB): not checked\n";
  } else if (const std::size_t errors = ReportScriptCheck(summary.script, summary.tree); errors > 0) {
    throw PackError(DisplayName(path) + ": the script has " + Errors(errors));
  }
}

void ExtractPackage(const fs::path& path, const fs::path& dir, std::ostream& out) {
  PackageFile package(path);
  const std::string name = DisplayName(path);
  // First the whole archive is checked, so that nothing of a damaged or
  // hostile package is written.
  const std::uint64_t total = CheckArchive(package).original_bytes;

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
