// deziza-pack: builds, lists, verifies and extracts update packages.
#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>

#include "deziza/version.hpp"
#include "diff.hpp"
#include "pack.hpp"
#include "tools/command_line.hpp"
#include "tools/compression.hpp"

namespace {

// The help of each command says what concerns it; the general help all of it.
constexpr const char* kBuildText =
    "build writes PKG: the installer EXE, an LHA archive of SRCDIR, the archiver\n"
    "library DLL when given (a DLL for the installer's machine), and the package\n"
    "trailer.  SRCDIR must hold the `commands` script; file names and the script\n"
    "are stored in code page 932 (converted from UTF-8, or kept when they are code\n"
    "page 932 already).\n"
    "\n"
    "Links in SRCDIR: a link whose target lies inside SRCDIR is followed (the\n"
    "target is packed under the link's name); a link that leads out of SRCDIR is\n"
    "refused unless --follow-links is given; a dangling link or a loop is always\n"
    "refused.  An entry that cannot be read is an error, never skipped.\n"
    "\n"
    "Outputs: PKG must be a new name or a regular file; a folder, device, FIFO,\n"
    "link, \"-\", a path inside SRCDIR, the installer or the library is refused.\n"
    "PKG is written as PKG.partial and renamed when complete; the partial file is\n"
    "removed on errors, Ctrl-C and termination signals.\n"
    "\n";

constexpr const char* kCheckText =
    "The script check (build and verify) reads `commands` as the installer will and\n"
    "follows the current folder through the archive: \"commands:LINE: error: ...\"\n"
    "for what would stop the run or fail on every machine (build then writes\n"
    "nothing unless --force is given), \"warning: ...\" for what is likely a mistake.\n"
    "\n";

constexpr const char* kReadText =
    "verify checks the trailer, that the archive region holds one whole archive,\n"
    "every member's path and CRC, `commands` at the archive's root, and the script.\n"
    "extract checks the same first, then expands under DIR, never outside it; the\n"
    "script is written in UTF-8 and every time is restored, so that build makes the\n"
    "same package again from DIR.\n"
    "plan prints, line by line, what the script does on a machine of the modern\n"
    "(or, with --legacy, the legacy) platform class: target folders with their\n"
    "variables resolved or what they depend on, where each move places its file,\n"
    "the current folder after each line, each exec's command line.\n"
    "\n";

constexpr const char* kSameBytesText =
    "The archive is the same bytes for the same SRCDIR and options, whatever the\n"
    "number of threads: members in name order, times from the files, none later\n"
    "than SOURCE_DATE_EPOCH when that is set.\n"
    "\n";

constexpr const char* kExitText = "Exit status: 0 ok, 1 bad package or input, 2 usage, 130 interrupted.";

}  // namespace

int main(int argc, char** argv) {
  namespace tools = deziza::tools;
  CLI::App app("Builds and inspects Voriv32 update packages.", "deziza-pack");
  app.set_version_flag("--version", std::string("deziza-pack ") + DEZIZA_VERSION_TEXT);
  app.require_subcommand(1);

  std::string installer, out, library, source, package, dir;
  bool follow_links = false, force = false, legacy = false, json = false;
  tools::Compression compression;
  CLI::App* build = app.add_subcommand("build", "write a package from SRCDIR");
  build->add_option("--installer", installer, "the installer program (Deziza.exe)")->required();
  build->add_option("--out", out, "the package to write")->required();
  CLI::Option* library_option = build->add_option("--library", library, "the archiver library image to carry");
  build->add_flag("--follow-links", follow_links, "also pack what links leading out of SRCDIR point to");
  build->add_flag("--force", force, "write the package although the script check finds errors");
  tools::AddLevelOptions(*build, compression);
  build->add_option("SRCDIR", source, "the folder with `commands` and the files to place")->required();
  CLI::App* list = app.add_subcommand("list", "print the trailer and the archive's members");
  list->add_option("PKG", package, "the package")->required();
  CLI::App* verify = app.add_subcommand("verify", "check the whole package");
  verify->add_option("PKG", package, "the package")->required();
  CLI::App* plan = app.add_subcommand("plan", "print what the script will do, line by line (a dry run)");
  plan->add_option("PKG", package, "the package")->required();
  plan->add_flag("--legacy", legacy, "on the legacy platform (Windows XP, Server 2003) instead of the modern one");
  plan->add_flag("--json", json, "one JSON object per line, for tools");
  CLI::App* extract = app.add_subcommand("extract", "expand the archive under DIR");
  extract->add_option("PKG", package, "the package")->required();
  extract->add_option("DIR", dir, "the folder to expand into (created when missing)")->required();

  tools::DiffOptions diff_options;
  CLI::App* diff = tools::AddDiffCommand(app, diff_options);

  app.footer(std::string(kBuildText) + kCheckText + kReadText + kSameBytesText + kExitText);
  build->footer(std::string(kBuildText) + kCheckText + kSameBytesText + kExitText);
  verify->footer(std::string(kReadText) + kCheckText + kExitText);
  for (CLI::App* command : {list, plan, extract}) command->footer(std::string(kReadText) + kExitText);
  const int parsed = tools::ParseCommandLine(app, tools::CommandLineArguments(argc, argv));
  if (parsed >= 0) return parsed;
  try {
    if (*build) {
      tools::BuildOptions options;
      options.installer = tools::ArgumentPath(installer);
      options.out = tools::ArgumentPath(out);
      if (*library_option) options.library = tools::ArgumentPath(library);
      options.source_dir = tools::ArgumentPath(source);
      options.follow_links = follow_links;
      options.force = force;
      options.compression = compression;
      tools::BuildPackage(options);
    } else if (*list) {
      tools::ListPackage(tools::ArgumentPath(package), std::cout);
    } else if (*verify) {
      tools::VerifyPackage(tools::ArgumentPath(package), std::cout);
    } else if (*plan) {
      tools::PlanPackage(tools::ArgumentPath(package), legacy, json, std::cout);
    } else if (*diff) {
      tools::DiffReleases(diff_options, std::cout);
    } else if (*extract) {
      tools::ExtractPackage(tools::ArgumentPath(package), tools::ArgumentPath(dir), std::cout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "deziza-pack: " << e.what() << "\n";
    return 1;
  }
}
