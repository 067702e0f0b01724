// deziza-lha: list, test, extract and create LHA archives.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "commands.hpp"

namespace {

int usage() {
    std::cerr << "usage: deziza-lha l ARCHIVE          list the members\n"
                 "       deziza-lha t ARCHIVE          test every member\n"
                 "       deziza-lha x ARCHIVE DIR      extract under DIR\n"
                 "       deziza-lha c ARCHIVE PATH...  create from files and folders\n"
                 "exit codes: 0 sound, 1 data error, 2 usage\n";
    return deziza_lha::kUsage;
}

int run(const std::vector<std::filesystem::path>& args) {
    if (args.size() < 2) return usage();
    const std::filesystem::path command = args[0];
    if (command == "l" && args.size() == 2) return deziza_lha::listArchive(args[1]);
    if (command == "t" && args.size() == 2) return deziza_lha::testArchive(args[1]);
    if (command == "x" && args.size() == 3) return deziza_lha::extractArchive(args[1], args[2]);
    if (command == "c" && args.size() >= 3) {
        return deziza_lha::createArchive(args[1], std::vector<std::filesystem::path>(args.begin() + 2, args.end()));
    }
    return usage();
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    std::vector<std::filesystem::path> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    try {
        return run(args);
    } catch (const std::exception& error) {
        std::cerr << "deziza-lha: " << error.what() << "\n";
        return deziza_lha::kDataError;
    }
}
