// deziza-drive: the test driver from the command line, for scripts.
//
//   deziza-drive show PACKAGE NAME STARTDIR [--hex] [--hold-until FILE]
//       Copies PACKAGE to STARTDIR\NAME, starts it with STARTDIR as its
//       current folder, waits for the dialog and prints three lines:
//         headline: <text>
//         panel: <text>          (CR and LF shown as \r and \n)
//         path: <PATH of the installer process>
//       The texts are the program's CP932 bytes (with --hex: hex bytes).
//       With --hold-until, prints "ready" and keeps the dialog open until
//       FILE exists (at most ten minutes), e.g. for a screenshot.  Then closes it.
//   deziza-drive winver EXENAME VERSION
//       Wine: programs named EXENAME see Windows VERSION (winxp64, win10;
//       "" to remove).
//
// Exit status 0 on success, 1 on failure (the reason on stderr).
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver.hpp"

namespace drive = deziza::drive;

namespace {

std::string Printable(const std::string& text, bool hex) {
  if (hex) return drive::Hex(text);
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

void PrintLine(const std::string& label, const std::string& text) {
  std::string line = label + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

int Show(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: deziza-drive show PACKAGE NAME STARTDIR [--hex] [--hold-until FILE]\n");
    return 2;
  }
  std::string package = argv[2], name = argv[3], start_folder = argv[4];
  bool hex = false;
  std::string hold_until;
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hex") == 0) {
      hex = true;
    } else if (std::strcmp(argv[i], "--hold-until") == 0 && i + 1 < argc) {
      hold_until = argv[++i];
    } else {
      std::fprintf(stderr, "deziza-drive: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::string exe = drive::CopyPackage(package, start_folder, name);
  drive::Installer installer(exe, start_folder);
  installer.WaitForDialog();
  PrintLine("headline", Printable(installer.ControlText(1002), hex));
  PrintLine("panel", Printable(installer.ControlText(1001), hex));
  PrintLine("path", Printable(installer.EnvironmentVariable("PATH").value_or(""), hex));
  if (!hold_until.empty()) {
    PrintLine("ready", "");
    for (int i = 0; i < 6000 && GetFileAttributesA(hold_until.c_str()) == INVALID_FILE_ATTRIBUTES;
         ++i) {
      Sleep(100);
    }
  }
  if (!installer.Close()) {
    std::fprintf(stderr, "deziza-drive: the installer did not close by itself\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "show") return Show(argc, argv);
    if (command == "winver" && argc == 4) {
      drive::SetWineVersion(argv[2], argv[3]);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deziza-drive: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: deziza-drive show PACKAGE NAME STARTDIR [--hex] [--hold-until FILE]\n"
                       "       deziza-drive winver EXENAME VERSION\n");
  return 2;
}
