// deziza-lha: list, test, extract and create LHA archives.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "commands.hpp"
#include "deziza/version.hpp"
#include "tools/command_line.hpp"
#include "tools/compression.hpp"

namespace {

// Parses the command line with CLI11 and runs one of four commands, l, t, x or c, on the archive
// it names. The help texts are shared pieces, joined into a footer for the program and for each
// subcommand. Parsed values land in locals of main, which the subcommands bind; the lambda passed
// to RunTool then turns them into paths and calls the matching function. Its result is handed back
// as the status, while an exception becomes a message and kDataError, unless standard output
// itself failed.
constexpr const char* kReadText =
    "ARCHIVE may be an LHA archive, an update package (its archive is found by\n"
    "the package trailer) or a self-extracting archive (the first header within\n"
    "its first 256 KiB); anything else is \"not an LHA archive\".\n";

constexpr const char* kCreateText =
    "Links (c): a link whose target lies inside the folder being packed is\n"
    "followed; one that leads out of it is refused unless --follow-links is\n"
    "given; a dangling link or a loop is always refused.  The archive may not\n"
    "be written inside a folder being packed, nor over an input, nor over a file\n"
    "that is not an LHA archive unless --force is given.  \".\" stores a folder's\n"
    "contents without its own name, as tar and zip do.\n"
    "The archive (c) is the same bytes for the same inputs and options, whatever\n"
    "the number of threads; with SOURCE_DATE_EPOCH set, no stored time is later.\n";

constexpr const char* kExtractText =
    "Extraction (x) stays inside DIR: it never writes through a link that\n"
    "already exists there.\n";

constexpr const char* kExitText = "Exit status: 0 sound, 1 data error, 2 usage, 130 interrupted.";

}  // namespace

int main(int argc, char** argv) {
    namespace tools = deziza::tools;
    CLI::App app("A small LHA archiver on the Deziza codec.", "deziza-lha");
    app.set_version_flag("--version", std::string("deziza-lha ") + DEZIZA_VERSION_TEXT);
    // Exactly one subcommand must be given; the dispatch below relies on this when it treats "none
    // of l, t, x" as c.
    app.require_subcommand(1);

    // CLI11 keeps references to these, so they must outlive the parse. The four subcommands can
    // share archive because only one of them is parsed in a run.
    std::string archive, target;
    std::vector<std::string> inputs;
    bool follow_links = false;
    bool force = false;
    tools::Compression compression;
    CLI::App* list = app.add_subcommand("l", "list the members");
    list->add_option("ARCHIVE", archive, "the archive")->required();
    CLI::App* test = app.add_subcommand("t", "test every member");
    test->add_option("ARCHIVE", archive, "the archive")->required();
    CLI::App* extract = app.add_subcommand("x", "extract under DIR (created when missing)");
    extract->add_option("ARCHIVE", archive, "the archive")->required();
    extract->add_option("DIR", target, "the folder to extract into")->required();
    CLI::App* create = app.add_subcommand("c", "create from files and folders");
    create->add_flag("--follow-links", follow_links, "also pack what links leading out of a folder point to");
    create->add_flag("--force", force, "replace ARCHIVE although it is a file other than an LHA archive");
    tools::AddDigitLevelFlags(*create, compression);
    create->add_option("ARCHIVE", archive, "the archive to write")->required();
    // Positionals are filled in the order they are added: the first goes to ARCHIVE and the vector
    // takes the rest, so this option must stay last.
    create->add_option("PATH", inputs, "files and folders to pack")->required();

    // The first piece is made a std::string because two const char* cannot be joined with +.
    app.footer(std::string(kReadText) + kCreateText + kExtractText + kExitText);
    for (CLI::App* command : {list, test}) command->footer(std::string(kReadText) + kExitText);
    extract->footer(std::string(kReadText) + kExtractText + kExitText);
    create->footer(std::string(kCreateText) + kExitText);
    return tools::RunTool("deziza-lha", [&] {
        // A status here means the parse has already settled the run, so no command starts.
        if (const auto status = tools::ParseCommandLine(app, tools::CommandLineArguments(argc, argv))) return *status;
        try {
            const std::filesystem::path archive_path = tools::ArgumentPath(archive);
            // A subcommand converts to true when it was the one parsed.
            if (*list) return tools::listArchive(archive_path);
            if (*test) return tools::testArchive(archive_path);
            if (*extract) return tools::extractArchive(archive_path, tools::ArgumentPath(target));
            std::vector<std::filesystem::path> paths;
            for (const std::string& input : inputs) paths.push_back(tools::ArgumentPath(input));
            return tools::createArchive(archive_path, paths, follow_links, force, compression);
        } catch (const std::exception& error) {
            // Rethrown to RunTool, since lost output is not an error in the archive and must not
            // be reported as one.
            if (tools::StandardOutputFailed()) throw;
            tools::report(error.what());
            return tools::kDataError;
        }
    });
}
