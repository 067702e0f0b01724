// deziza-pack build: checks the inputs, collects the source tree, checks the
// script, then writes installer, archive, library image and trailer.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <system_error>
#include <vector>

#include "check_report.hpp"
#include "lha/writer.hpp"
#include "pack.hpp"
#include "package/signature.hpp"
#include "progress.hpp"
#include "tools/host_text.hpp"
#include "tools/input_file.hpp"
#include "tools/name_rules.hpp"
#include "tools/output_file.hpp"
#include "tools/script_check.hpp"
#include "tools/tree_walk.hpp"

namespace fs = std::filesystem;

namespace deziza::tools {
namespace {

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
  CheckInputFolder(dir);
  std::error_code ec;
  const fs::path script = dir / fs::path(std::string(kScriptName));
  if (!fs::is_regular_file(script, ec)) {
    // The installer and every tool take the name in lower case only.
    for (const auto& item : fs::directory_iterator(dir, ec)) {
      const std::string name = item.path().filename().string();
      if (name.size() == kScriptName.size() &&
          std::equal(name.begin(), name.end(), kScriptName.begin(),
                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
        throw PackError(dir_name + ": no `commands` script in this folder, but \"" + name +
                        "\": the script's name must be `commands` in lower case; rename it");
    }
    throw PackError(dir_name + ": no `commands` script in this folder (the installer runs it after expanding)");
  }

  std::vector<SourceEntry> entries;
  const auto epoch = SourceDateEpoch();
  WalkOptions walk;
  walk.follow_links = follow_links;
  for (const TreeEntry& found : WalkTree(dir, walk)) {
    SourceEntry entry;
    entry.path = found.path;
    entry.components = Cp932Components(found.relative, found.path);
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

// A file build may replace: a package (it ends in a package trailer).
bool IsPackageFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto length = static_cast<std::uint64_t>(in.tellg());
  const package::ReadAt read = [&in](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
    return ReadStreamAt(in, offset, buffer, size);
  };
  return package::LocatePackage(read, length).status == package::LocateStatus::kFound;
}

// The output path, the installer and the library image, each checked before
// anything is read from the source tree.
InstallerImage CheckInputs(const BuildOptions& options) {
  OutputRules rules;
  rules.source_trees = {options.source_dir};
  rules.inputs = {options.installer};
  if (options.library) rules.inputs.push_back(*options.library);
  rules.kind = "a package";
  rules.is_kind = IsPackageFile;
  rules.force = options.force;
  CheckOutputPath(options.out, rules);
  CheckInputFile(options.installer, "installer program");
  const InstallerImage installer = CheckInstaller(options.installer);
  if (options.library) CheckInputFile(*options.library, "library image");
  if (options.library) CheckLibrary(*options.library, installer.machine);
  return installer;
}

std::string MemberPathOf(const SourceEntry& entry) {
  std::string path;
  for (const auto& component : entry.components) path += (path.empty() ? "" : "/") + component;
  return path;
}

// Warns of names the installer's file system would take for one another.
void WarnOfNames(const std::vector<SourceEntry>& entries) {
  NameRules names;
  for (const auto& entry : entries) {
    if (const auto warning = names.Add(MemberPathOf(entry), DisplayName(entry.path)))
      std::cerr << "deziza-pack: warning: " << *warning << "\n";
  }
}

// The script in code page 932, checked against the tree it will run in; the
// check's errors refuse the build unless options.force.
std::string CheckedScript(const BuildOptions& options, const std::vector<SourceEntry>& entries) {
  const fs::path script_path = options.source_dir / fs::path(std::string(kScriptName));
  const auto script = ReadWholeFile(script_path);
  ScriptText text = ScriptTextToCp932(std::string_view(reinterpret_cast<const char*>(script.data()), script.size()));
  if (!text.cp932) throw PackError(DisplayName(script_path) + ": " + text.problem);
  std::vector<ScriptTreeEntry> tree;
  for (const auto& entry : entries) tree.push_back({MemberPathOf(entry), entry.is_folder});
  if (const std::size_t errors = ReportScriptCheck(*text.cp932, tree, DisplayName(script_path));
      errors > 0 && !options.force)
    throw PackError(DisplayName(script_path) + ": " + Errors(errors) +
                    "; no package written (--force writes it anyway)");
  return std::move(*text.cp932);
}

// Compresses the entries into out as one archive, the script from its
// converted bytes, every other file streamed from the tree.
void WriteArchive(OutputFile& out, const std::vector<SourceEntry>& entries, const std::string& script,
                  const Compression& compression, Progress& progress) {
  lha::WriterOptions writer_options;
  writer_options.method = compression.method;
  writer_options.level = compression.level;
  writer_options.threads = ThreadCount(compression);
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
                       {reinterpret_cast<const std::uint8_t*>(script.data()), script.size()});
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
    throw PackError((current && !named ? DisplayName(current->path) + ": " : std::string()) + Cp932ToDisplay(e.what()));
  }
}

// Installer, archive, library image and trailer, into PKG.partial, renamed
// to PKG when complete.
void WritePackage(const BuildOptions& options, const InstallerImage& installer, const std::vector<SourceEntry>& entries,
                  const std::string& script) {
  std::uint64_t total = 0;
  for (const auto& e : entries) total += e.size;
  Progress progress("packing", total);
  OutputFile out(options.out);

  CopyInto(out, options.installer, installer.length, installer.blank_entry);
  package::PackageTrailer trailer;
  trailer.archive_offset = CheckedSize(out.written(), "the installer");
  WriteArchive(out, entries, script, options.compression, progress);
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

}  // namespace

void BuildPackage(const BuildOptions& options) {
  const InstallerImage installer = CheckInputs(options);
  const std::vector<SourceEntry> entries = CollectSources(options.source_dir, options.follow_links);
  WarnOfNames(entries);
  // Names the archive cannot hold are refused before the script check speaks of them.
  for (const auto& entry : entries) CheckMemberName(entry.components, entry.path);
  const std::string script = CheckedScript(options, entries);
  WritePackage(options, installer, entries, script);
}

}  // namespace deziza::tools
