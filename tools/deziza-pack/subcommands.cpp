// deziza-pack's subcommands: their help texts, their options and the table
// that names them.  A new subcommand is a Values struct, its options and its
// function (beside the operation, see DEVELOPERS.md), and one row in
// Subcommands().
#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

#include "diff.hpp"
#include "pack.hpp"
#include "subcommand.hpp"
#include "tools/command_line.hpp"
#include "tools/compression.hpp"

namespace deziza::tools {
namespace {

// The help of each subcommand shows the paragraphs that concern it; the
// general help all of them, in this order.
constexpr std::string_view kBuildText =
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
    "Outputs: PKG must be a new name, an empty file or a package; a folder,\n"
    "device, FIFO, link, \"-\", a path inside SRCDIR, the installer or the library\n"
    "is refused, and so is any other file unless --force is given.\n"
    "PKG is written as PKG.partial and renamed when complete; the partial file is\n"
    "removed on errors, Ctrl-C and termination signals.\n"
    "\n";

// Each paragraph carries its own line breaks and ends with an empty line, so paragraphs can be
// printed one after another without a separator. The quoted form of a diagnostic is the one
// FormatDiagnostic() builds; change the two together.
constexpr std::string_view kCheckText =
    "The script check (build and verify) reads `commands` as the installer will and\n"
    "follows the current folder through the archive: \"commands:LINE: error: ...\"\n"
    "for what would stop the run or fail on every machine (build then writes\n"
    "nothing unless --force is given), \"warning: ...\" for what is likely a mistake.\n"
    "\n";

// Shared by the rows of list, verify, plan and extract, so an edit here shows in the help of four
// subcommands. It describes what the functions behind them do and must be kept in step with them.
constexpr std::string_view kReadText =
    "verify checks the trailer, that the archive region holds one whole archive,\n"
    "every member's path and CRC, `commands` at the archive's root, and the script.\n"
    "extract checks the same first, then expands under DIR (new or empty unless\n"
    "--force; what a failure partway wrote is removed), never outside it; the\n"
    "script is written in UTF-8 and every time is restored, so that build makes the\n"
    "same package again from DIR.\n"
    "plan prints, line by line, what the script does on a machine of the modern\n"
    "(or, with --legacy, the legacy) platform class: target folders with their\n"
    "variables resolved or what they depend on, where each move places its file,\n"
    "the current folder after each line, each exec's command line.\n"
    "\n";

// Of the subcommands only build shows this; the general help has it through HelpParagraphs().
constexpr std::string_view kSameBytesText =
    "The archive is the same bytes for the same SRCDIR and options, whatever the\n"
    "number of threads: members in name order, times from the files, none later\n"
    "than SOURCE_DATE_EPOCH when that is set.\n"
    "\n";

// build

struct BuildValues {
  // The arguments as the user typed them. RunBuild() turns them into paths with ArgumentPath(), so
  // parsing itself does no conversion.
  std::string installer, out, library, source;
  // Records that --library was on the command line, apart from what its value is.
  bool library_given = false;
  bool follow_links = false, force = false;
  Compression compression;
};

// CLI11 keeps references to these fields and fills them when the command line is parsed, after
// this function has returned. The fields still hold their defaults here, so nothing may be read
// from them yet. MakeSubcommand() keeps the struct alive in a shared pointer that the run function
// holds.
void BuildCommandOptions(CLI::App& command, BuildValues& values) {
  command.add_option("--installer", values.installer, "the installer program (Deziza.exe)")->required();
  command.add_option("--out", values.out, "the package to write")->required();
  // The each() callback runs during parsing when a value is given, which is what sets
  // library_given. It captures the struct by reference and so depends on the same lifetime as the
  // bound fields.
  command.add_option("--library", values.library, "the archiver library image to carry")
      ->each([&values](const std::string&) { values.library_given = true; });
  command.add_flag("--follow-links", values.follow_links, "also pack what links leading out of SRCDIR point to");
  // One flag lifts two refusals, the one for script errors and the one for overwriting a foreign
  // file; a user who wants one gets both.
  command.add_flag("--force", values.force,
                   "write the package although the script check finds errors, or over a file that is not a package");
  AddLevelOptions(command, values.compression);
  // A name without leading dashes makes a positional argument in CLI11.
  command.add_option("SRCDIR", values.source, "the folder with `commands` and the files to place")->required();
}

// The stream has no name because build prints nothing through it; the parameter stays because
// MakeSubcommand() takes functions of this one signature.
void RunBuild(const BuildValues& values, std::ostream&) {
  BuildOptions options;
  options.installer = ArgumentPath(values.installer);
  options.out = ArgumentPath(values.out);
  // Without --library the field keeps its default, so BuildPackage() can tell that no library was
  // asked for.
  if (values.library_given) options.library = ArgumentPath(values.library);
  options.source_dir = ArgumentPath(values.source);
  options.follow_links = values.follow_links;
  options.force = values.force;
  options.compression = values.compression;
  BuildPackage(options);
}

// list, verify

struct PackageValues {
  // One type serves both list and verify, as they take the same argument. Each row still gets a
  // struct of its own from MakeSubcommand(), so the two share no values.
  std::string package;
};

void PackageOption(CLI::App& command, PackageValues& values) {
  command.add_option("PKG", values.package, "the package")->required();
}

// Both wrappers only convert the argument and pass the stream on, which gives the package
// functions the signature the table needs.
void RunList(const PackageValues& values, std::ostream& out) { ListPackage(ArgumentPath(values.package), out); }
void RunVerify(const PackageValues& values, std::ostream& out) { VerifyPackage(ArgumentPath(values.package), out); }

// plan

struct PlanValues {
  std::string package;
  // Without flags both stay false, which selects the modern platform class and plain text.
  bool legacy = false, json = false;
};

void PlanOptions(CLI::App& command, PlanValues& values) {
  command.add_option("PKG", values.package, "the package")->required();
  command.add_flag("--legacy", values.legacy,
                   "on the legacy platform (Windows XP, Server 2003) instead of the modern one");
  command.add_flag("--json", values.json, "one JSON object per line, for tools");
}

// The two flags are neighbouring bools in the call, so swapping them would compile and give the
// wrong plan.
void RunPlan(const PlanValues& values, std::ostream& out) {
  PlanPackage(ArgumentPath(values.package), values.legacy, values.json, out);
}

// extract

struct ExtractValues {
  std::string package, dir;
  bool force = false;
};

void ExtractOptions(CLI::App& command, ExtractValues& values) {
  // CLI11 fills positionals in the order they are declared: PKG has to stay ahead of DIR, or the
  // two arguments would change places.
  command.add_option("PKG", values.package, "the package")->required();
  command.add_option("DIR", values.dir, "the folder to expand into (created when missing; new or empty)")->required();
  command.add_flag("--force", values.force,
                   "write into a DIR that holds files already, replacing those of the same names");
}

// The force flag is passed on unchecked; the state of DIR is a matter for ExtractPackage().
void RunExtract(const ExtractValues& values, std::ostream& out) {
  ExtractPackage(ArgumentPath(values.package), ArgumentPath(values.dir), values.force, out);
}

}  // namespace

// A const at namespace scope is normally private to its source file. The extern declaration in
// subcommand.hpp, included above, gives this one external linkage, so that other sources can use
// it.
const std::string_view kExitStatusText = "Exit status: 0 ok, 1 bad package or input, 2 usage, 130 interrupted.";

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. A new paragraph must be added here as well as to its row, or the general help will
// lack it.
const std::vector<std::string_view>& HelpParagraphs() {
  static const std::vector<std::string_view> paragraphs = {kBuildText, kCheckText, kReadText, kSameBytesText,
                                                           kDiffText};
  return paragraphs;
}

// The table is built once, on the first call. In each row the options function and the run
// function must take the same Values type, since MakeSubcommand() deduces it from both; a
// mismatched pair does not compile. Building the table declares no options yet: that happens when
// a row's declare is called with its CLI::App, which also creates the row's values.
const std::vector<Subcommand>& Subcommands() {
  // clang-format off
  static const std::vector<Subcommand> table = {
      MakeSubcommand("build", "write a package from SRCDIR",
                     {kBuildText, kCheckText, kSameBytesText}, BuildCommandOptions, RunBuild),
      MakeSubcommand("list", "print the trailer and the archive's members",
                     {kReadText}, PackageOption, RunList),
      MakeSubcommand("verify", "check the whole package",
                     {kReadText, kCheckText}, PackageOption, RunVerify),
      MakeSubcommand("plan", "print what the script will do, line by line (a dry run)",
                     {kReadText}, PlanOptions, RunPlan),
      MakeSubcommand("extract", "expand the archive under DIR",
                     {kReadText}, ExtractOptions, RunExtract),
      MakeSubcommand("diff", "write an update's SRCDIR from two release trees",
                     {kDiffText}, DiffCommandOptions, DiffReleases),
  };
  // clang-format on
  return table;
}

}  // namespace deziza::tools
