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
//   deziza-drive install PACKAGE NAME STARTDIR [--hex] [--hold-until FILE]
//                        [--temp DIR] [--timeout SECONDS]
//       As show, but presses the install button first and waits until the run
//       has ended (at most --timeout seconds, 600 by default; as long for the
//       dialog to appear, which under emulation takes a minute), then prints
//         press-ms: <how long the press took, in milliseconds>
//         headline: <text>
//         panel: <text>
//         box: <caption>: <text> (only when the run ended in a message box,
//                                 which is then closed)
//         install: enabled|disabled
//       --temp gives the installer DIR as its temporary folder (TMP, TEMP).
//   deziza-drive winver EXENAME VERSION
//       Wine: programs named EXENAME see Windows VERSION (winxp64, win10;
//       "" to remove).
//
// Exit status 0 on success, 1 on failure (the reason on stderr), 2 for a
// wrong command line.
#include <fcntl.h>
#include <io.h>

#include <CLI/CLI.hpp>
#include <cstdio>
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

struct Options {
  std::string package, name, start_folder, hold_until, temp;
  bool hex = false;
  unsigned timeout_seconds = 600;
};

void HoldUntil(const std::string& file) {
  if (file.empty()) return;
  PrintLine("ready", "");
  for (int i = 0; i < 6000 && GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
}

int Finish(drive::Installer& installer) {
  if (!installer.Close()) {
    std::fprintf(stderr, "deziza-drive: the installer did not close by itself\n");
    return 1;
  }
  return 0;
}

int Show(const Options& o) {
  std::string exe = drive::CopyPackage(o.package, o.start_folder, o.name);
  drive::Installer installer(exe, o.start_folder);
  installer.WaitForDialog();
  PrintLine("headline", Printable(installer.ControlText(1002), o.hex));
  PrintLine("panel", Printable(installer.ControlText(1001), o.hex));
  PrintLine("path", Printable(installer.EnvironmentVariable("PATH").value_or(""), o.hex));
  HoldUntil(o.hold_until);
  return Finish(installer);
}

int Install(const Options& o) {
  std::string exe = drive::CopyPackage(o.package, o.start_folder, o.name);
  std::string environment;
  if (!o.temp.empty()) {
    std::string temp = o.temp;
    if (temp.back() != '\\' && temp.back() != '/') temp += '\\';
    drive::MakeFolders(temp);
    environment = drive::EnvironmentWith({{"TMP", temp}, {"TEMP", temp}});
  }
  drive::Installer installer(exe, o.start_folder, environment);
  installer.WaitForDialog(o.timeout_seconds * 1000);
  const DWORD start = GetTickCount();
  const drive::Pressed pressed = installer.Press(IDOK, o.timeout_seconds * 1000);
  const DWORD elapsed = GetTickCount() - start;
  if (pressed == drive::Pressed::kBusy) {
    std::fprintf(stderr, "deziza-drive: the run did not end within %u seconds\n", o.timeout_seconds);
    installer.Close(1000);
    return 1;
  }
  PrintLine("press-ms", std::to_string(elapsed));
  std::optional<drive::MessageBoxInfo> box;
  if (pressed == drive::Pressed::kMessageBox) box = installer.WaitForMessageBox();
  PrintLine("headline", Printable(installer.ControlText(1002), o.hex));
  PrintLine("panel", Printable(installer.ControlText(1001), o.hex));
  if (box) {
    PrintLine("box", Printable(box->caption, o.hex) + ": " + Printable(box->text, o.hex));
    if (installer.DismissMessageBox(*box) != drive::Pressed::kHandled) {
      std::fprintf(stderr, "deziza-drive: the run did not end after its message box\n");
      installer.Close(1000);
      return 1;
    }
  }
  PrintLine("install", IsWindowEnabled(installer.Control(IDOK)) ? "enabled" : "disabled");
  HoldUntil(o.hold_until);
  return Finish(installer);
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  CLI::App app("deziza-drive: drives the Deziza installer the way an operator would.");
  app.require_subcommand(1);
  Options o;
  auto add_package = [&o](CLI::App* command) {
    command->add_option("PACKAGE", o.package, "the package to copy and start")->required();
    command->add_option("NAME", o.name, "its file name in STARTDIR")->required();
    command->add_option("STARTDIR", o.start_folder, "the folder to start it in")->required();
    command->add_flag("--hex", o.hex, "print texts as hex bytes");
    command->add_option("--hold-until", o.hold_until, "keep the dialog open until this file exists");
  };
  CLI::App* show = app.add_subcommand("show", "start a package and print its dialog's texts");
  add_package(show);
  CLI::App* install = app.add_subcommand("install", "start a package, press install and print the outcome");
  add_package(install);
  install->add_option("--temp", o.temp, "the installer's temporary folder (TMP, TEMP)");
  install->add_option("--timeout", o.timeout_seconds, "seconds to wait for the run to end");
  std::string exe_name, version;
  CLI::App* winver = app.add_subcommand("winver", "Wine: the Windows version programs of a file name see");
  winver->add_option("EXENAME", exe_name)->required();
  winver->add_option("VERSION", version, "winxp64, win10, ...; \"\" to remove")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  try {
    if (*show) return Show(o);
    if (*install) return Install(o);
    drive::SetWineVersion(exe_name, version);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deziza-drive: %s\n", e.what());
    return 1;
  }
}
