// Times the script check and the plan over a generated package: FOLDERS folders of FILES
// files each, and a script that places every file and pads itself with dir,
// eudc and exec lines to LINES lines.
//
// usage: bench_script [LINES [MEMBERS]]   (default 20000 lines, 3000 members)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/plan.hpp"
#include "tools/script_check.hpp"

// Builds the script text and the matching tree entries together in memory, so each move line names
// a member that the tree holds, then hands the same pair to CheckScript and to PlanScript. Each is
// run five times and reported by its median. Generation stays outside the timed spans, and no file
// is read or written.
int main(int argc, char** argv) {
  using namespace deziza::tools;
  const std::size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  const std::size_t members = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 3000;
  constexpr std::size_t kPerFolder = 100;

  std::vector<ScriptTreeEntry> tree{{"commands", false}};
  std::string script;
  std::size_t written = 0;
  auto line = [&](const std::string& text) {
    script += text + "\r\n";
    ++written;
  };
  // Rounds up, so a remainder gets its own folder: 250 members make 3 folders, the last with 50
  // files.
  const std::size_t folders = (members + kPerFolder - 1) / kPerFolder;
  // Each folder costs four lines besides its moves: cd, dir, cd and rd. The defaults leave 20000 -
  // 3000 - 120 = 16880 lines of padding. The comparison keeps the unsigned subtraction from
  // wrapping; when LINES is too small, the script simply runs longer than asked.
  const std::size_t padding = lines > members + 4 * folders ? lines - members - 4 * folders : 0;
  std::size_t padded = 0;
  for (std::size_t f = 0; f < folders; ++f) {
    const std::string folder = "voriv32/LAY" + std::to_string(f);
    tree.push_back({folder, true});
    line("cd " + folder);
    line("dir %voriv32/LAY" + std::to_string(f));
    for (std::size_t i = f * kPerFolder; i < std::min(members, (f + 1) * kPerFolder); ++i) {
      const std::string name = "file" + std::to_string(i) + ".dat";
      tree.push_back({folder + "/" + name, false});
      line("move " + name);
      // Spread the padding over the script.
      for (; padded < padding * (i + 1) / members; ++padded) {
        switch (padded % 3) {
          case 0:
            // Only multiples of 3 arrive here, and they alternate between even and odd, so both
            // values occur.
            line("eudc " + std::string(padded % 2 ? "true" : "false"));
            break;
          case 1:
            line("exec %voriv32/tool.exe -w -h " + std::to_string(padded));
            break;
          case 2:
            line("dir %voriv32/LAY" + std::to_string(f) + " -nmd");
            break;
        }
      }
    }
    // Climbs the two levels of voriv32/LAYn, since the next cd is again written from the top.
    line("cd ../..");
    line("rd " + folder);
  }
  // The padding sum leaves this line out, so the default script has 20001 lines.
  line("rd voriv32");

  const int runs = 5;
  std::vector<double> seconds;
  std::size_t diagnostics = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    diagnostics = CheckScript(script, tree).size();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("script check: %zu lines, %zu members, %zu diagnostics: median %.3f s of %d runs\n", written, members,
              diagnostics, seconds[runs / 2], runs);
  // Without this the plan's median would mix in the check's times.
  seconds.clear();
  std::size_t planned = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    planned = PlanScript(script, tree, false).size();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("plan:         %zu lines, %zu members, %zu plan lines: median %.3f s of %d runs\n", written, members,
              planned, seconds[runs / 2], runs);
  return 0;
}
