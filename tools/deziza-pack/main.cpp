// deziza-pack: builds, lists, verifies and extracts update packages.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "deziza/version.hpp"
#include "pack.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

constexpr const char* kUsage =
    "usage: deziza-pack build --installer EXE --out PKG [--library DLL] SRCDIR\n"
    "       deziza-pack list PKG\n"
    "       deziza-pack verify PKG\n"
    "       deziza-pack extract PKG DIR\n"
    "       deziza-pack --help | --version\n";

constexpr const char* kHelp =
    "Builds and inspects Voriv32 update packages.\n"
    "\n"
    "  build    writes PKG: the installer EXE, an LHA archive of SRCDIR, the\n"
    "           archiver library DLL when given, and the package trailer.\n"
    "           SRCDIR must hold the `commands` script. File names and the\n"
    "           script are converted to code page 932.\n"
    "  list     prints the trailer and the archive's members\n"
    "  verify   checks the trailer, the regions, every member's path and CRC,\n"
    "           and that `commands` is at the archive's root\n"
    "  extract  expands the archive under DIR (never outside it)\n"
    "\n"
    "Exit status: 0 ok, 1 bad package or input, 2 usage.\n";

int Usage(const std::string& problem) {
  std::cerr << "deziza-pack: " << problem << "\n" << kUsage;
  return 2;
}

// Paths as the system gave them: on Windows from the UTF-16 command line, so
// that names outside the ANSI code page survive.
std::vector<std::filesystem::path> g_path_args;

std::filesystem::path PathArg(std::size_t index) { return g_path_args.at(index); }

void CollectPathArgs(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide && count == argc) {
    for (int i = 1; i < count; ++i) g_path_args.emplace_back(wide[i]);
    LocalFree(wide);
    return;
  }
  if (wide) LocalFree(wide);
#endif
  for (int i = 1; i < argc; ++i) g_path_args.emplace_back(argv[i]);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CollectPathArgs(argc, argv);
  if (args.empty()) return Usage("no command given");
  const std::string command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage << "\n" << kHelp;
    return 0;
  }
  if (command == "--version") {
    std::cout << "deziza-pack " << DEZIZA_VERSION_TEXT << "\n";
    return 0;
  }
  try {
    if (command == "build") {
      deziza::tools::BuildOptions options;
      std::vector<std::size_t> positional;
      bool have_installer = false, have_out = false;
      for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::size_t> {
          if (i + 1 >= args.size()) return std::nullopt;
          return ++i;
        };
        if (a == "--installer" || a == "--out" || a == "--library") {
          const auto v = value();
          if (!v) return Usage(a + " needs a value");
          if (a == "--installer") {
            options.installer = PathArg(*v);
            have_installer = true;
          } else if (a == "--out") {
            options.out = PathArg(*v);
            have_out = true;
          } else {
            options.library = PathArg(*v);
          }
        } else if (a.size() > 1 && a[0] == '-') {
          return Usage("unknown option " + a);
        } else {
          positional.push_back(i);
        }
      }
      if (!have_installer) return Usage("build needs --installer EXE");
      if (!have_out) return Usage("build needs --out PKG");
      if (positional.size() != 1) return Usage("build needs exactly one SRCDIR");
      options.source_dir = PathArg(positional[0]);
      deziza::tools::BuildPackage(options);
      return 0;
    }
    if (command == "list" || command == "verify") {
      if (args.size() != 2) return Usage(command + " needs exactly one PKG");
      if (command == "list") {
        deziza::tools::ListPackage(PathArg(1), std::cout);
      } else {
        deziza::tools::VerifyPackage(PathArg(1), std::cout);
      }
      return 0;
    }
    if (command == "extract") {
      if (args.size() != 3) return Usage("extract needs PKG and DIR");
      deziza::tools::ExtractPackage(PathArg(1), PathArg(2), std::cout);
      return 0;
    }
    return Usage("unknown command " + command);
  } catch (const deziza::tools::PackError& e) {
    std::cout.flush();
    std::cerr << "deziza-pack: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "deziza-pack: " << e.what() << "\n";
    return 1;
  }
}
