// Scripts over one small archive and what the script check says of them.
// The same table drives the check's own test (Linux) and the test that the
// real installer agrees with it (Windows, under Wine): a script without
// errors runs to the completion texts; a "stops" error is where the run
// ends; a failed move is reported by the installer as failed.
// Included by units compiled to code page 932: the scripts and names below
// become CP932; the expected texts are ASCII.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace deziza::scriptcheck {

// The archive: every file and its contents (folders are implied).
struct TreeFile {
  // Written from the root of the archive with forward slashes. The text is in code page 932, so 表
  // puts the byte 5C into the path. Code that splits paths has to step over whole characters, or
  // it would cut that name in two.
  std::string_view path;
  // The view leaves out the literal's closing zero, so its size is the size of the file. The
  // check's own test passes on only the paths; what a file holds has no part in the diagnostics.
  std::string_view bytes;
};
// Many expected texts count on exactly these files: "the archive holds 3 files", "any of the
// archive's 3 files", "still holds 1 entry". DEZIZA_PLACE_ALL also moves the three by name. A
// fourth file would stay behind in every script here, so the rd of its folder and the end of the
// script would bring new warnings. The script file `commands` is not listed and is not part of the
// count.
inline constexpr TreeFile kTree[] = {
    {"voriv32/a.lay", "layout\r\n"},
    {"voriv32/LAY/標準.ffl", "standard\r\n"},
    {"voriv32/LAY/表.ffl", "table\r\n"},  // 表 is 95 5C: a backslash byte inside
};

// kStops is an error that also ends the run, while a kError leaves the following lines to be
// carried out. The check's test splits the value in two: anything but kWarning must be reported as
// an error, and kStops alone must have stops_run set. A new value placed here would therefore
// count as an error that does not stop.
enum Severity { kWarning, kError, kStops };

// Expected entries are matched by position, and their number must be exact, so a row lists
// everything the check says. Entries go by line number, and those about the script as a whole come
// last: first an error that nothing is placed, then files no move places, then folders never
// removed.
struct Expected {
  std::size_t line;  // 0: the script as a whole
  Severity severity;
  // Searched for inside the message, so wording around it may change freely. Some parts break off
  // before a Japanese name, which keeps them ASCII. The two equal entries for "voriv32/LAY/ stand
  // for the two files in that folder, each reported on its own.
  std::string_view text;  // a part of the diagnostic's text
};

// Rows fill the members by position and may leave out the last two, which are then empty. A row
// that has only a failed_delete must give {} for failed_move, as the one for del outside the
// target folder does. What fails in the installer and how severe the check finds it are separate:
// "move voriv32/a.lay" is only a warning yet fails, while a missing file before any dir line is an
// error with no failed move.
struct Case {
  // Shown with a failure to tell which row it came from, so it should say what sets the script
  // apart.
  std::string_view name;
  // Line ends may be CR LF or LF alone, and the last one may be missing. Text after a Ctrl-Z (1A)
  // does not count: the row that has an empty line and a move of gone.txt behind it expects no
  // diagnostics. A zero byte cannot be tested here, because the view made from a literal ends at
  // the first one.
  std::string_view script;
  // Empty means that the check has nothing to say, not even a warning. One mistake can bring
  // several entries: when no line moves a.lay, the rd of voriv32 warns that it still holds 1
  // entry, then the file is named as not placed and the folder as never removed. Moving a.lay
  // twice gives a single error, because the first move has already emptied the folder.
  std::vector<Expected> diagnostics;
  // A move the installer reports as failed ("【エラー】更新失敗->" + this).
  std::string_view failed_move = {};
  // A del the installer reports as failed ("【エラー】削除失敗->" + this).
  std::string_view failed_delete = {};
};

// The lines after "cd voriv32" of a script that places everything and
// leaves the scratch folder empty but for `commands`.
#define DEZIZA_PLACE_ALL                                                                           \
  "dir %voriv32/CHECK\r\nmove a.lay\r\ncd LAY\r\nmove 標準.ffl\r\nmove 表.ffl\r\ncd ../../\r\n" \
  "rd voriv32/LAY\r\nrd voriv32\r\n"

// clang-format off
inline const std::vector<Case> kCases = {
    {"everything placed", "cd voriv32\r\n" DEZIZA_PLACE_ALL, {}},
    {"keywords, variables and names in any case",
     "CD VORIV32\r\nDir %VORIV32/CHECK\r\nMOVE A.LAY\r\ncd lay\r\nmove 標準.FFL\r\nmove 表.ffl -NMXP\r\ncd ..\\..\r\n"
     "RD voriv32\\lay\r\nrd VORIV32\r\n", {}},
    {"bare line feeds, no last line end, and the text after a Ctrl-Z",
     "cd voriv32\ndir %voriv32/CHECK\nmove a.lay\ncd LAY\nmove 標準.ffl\nmove 表.ffl\ncd ../../\nrd voriv32/LAY\n"
     "rd voriv32\x1A\r\n\r\nmove gone.txt\r\n", {}},
    {"names from the archive's root and through the temporary folder",
     "dir %voriv32/CHECK\r\nmove voriv32/a.lay\r\ncd ../\r\ncd Duverev/voriv32/LAY\r\nmove 標準.ffl\r\n"
     "move ./表.ffl\r\ncd ../..\r\nrd voriv32/LAY\r\nrd voriv32\r\n",
     {{2, kWarning, "sub-folder \"voriv32\" of the target folder"}}, "voriv32/a.lay"},

    {"an empty line", "cd voriv32\r\n\r\n" DEZIZA_PLACE_ALL, {{2, kStops, "empty line"}}},
    {"two empty lines at the end: the run stops at the first",
     "cd voriv32\r\n" DEZIZA_PLACE_ALL "\r\n\r\n", {{10, kStops, "empty line"}}},
    {"cd without a folder", "cd voriv32\r\ncd\r\n" DEZIZA_PLACE_ALL, {{2, kStops, "without a folder"}}},
    {"dir without a folder", "cd voriv32\r\ndir\r\n" DEZIZA_PLACE_ALL, {{2, kStops, "without a folder"}}},
    {"dir with two spaces", "cd voriv32\r\ndir  \r\n" DEZIZA_PLACE_ALL, {{2, kStops, "two spaces after dir"}}},
    {"move without a name", "cd voriv32\r\nmove\r\n" DEZIZA_PLACE_ALL, {{2, kStops, "without a file name"}}},
    {"eudc without a word", "cd voriv32\r\neudc\r\n" DEZIZA_PLACE_ALL, {{2, kStops, "without true or false"}}},
    {"rd without a folder", "cd voriv32\r\nrd \r\n" DEZIZA_PLACE_ALL, {{2, kStops, "without a folder"}}},
    {"del without a name", "cd voriv32\r\ndel\r\n" DEZIZA_PLACE_ALL, {{2, kStops, "without a file name"}}},

    {"del of a file on the machine", "cd voriv32\r\n" DEZIZA_PLACE_ALL "del old.lay\r\nDEL 表/旧.ffl\r\n", {}},
    {"del of a file this package placed",
     "cd voriv32\r\n" DEZIZA_PLACE_ALL "del a.lay\r\n",
     {{10, kWarning, "del \"a.lay\" removes what a move of this package placed"}}},
    {"del before any dir line", "del old.lay\r\ncd voriv32\r\n" DEZIZA_PLACE_ALL,
     {{1, kWarning, "del before any dir line: the installer does nothing"}}},
    {"del of names that could reach outside the target folder",
     "cd voriv32\r\n" DEZIZA_PLACE_ALL "del ../CHECK/a.lay\r\ndel LAY\\..\\..\\a.lay\r\ndel C:/Voriv32/a.lay\r\n"
     "del \\a.lay\r\n",
     {{10, kError, "del \"../CHECK/a.lay\": a drive, a leading separator or a \"..\" piece"},
      {11, kError, "could reach outside the target folder"}, {12, kError, "could reach outside the target folder"},
      {13, kError, "could reach outside the target folder"}},
     {}, "../CHECK/a.lay"},

    {"a move of a file the archive lacks", "cd voriv32\r\ndir %voriv32/CHECK\r\nmove b.lay\r\n" DEZIZA_PLACE_ALL,
     {{3, kError, "no file \"b.lay\" in the archive at this point (in folder \"voriv32\"): the installer reports"}},
     "b.lay"},
    {"a move of a file the archive lacks, before any dir line", "cd voriv32\r\nmove b.lay\r\n" DEZIZA_PLACE_ALL,
     {{2, kError, "no file \"b.lay\" in the archive at this point (in folder \"voriv32\"): the installer does nothing"}}},
    {"a move before its cd",
     "dir %voriv32/CHECK\r\nmove a.lay\r\ncd voriv32\r\nmove a.lay\r\ncd LAY\r\nmove 標準.ffl\r\nmove 表.ffl\r\n"
     "cd ../../\r\nrd voriv32/LAY\r\nrd voriv32\r\n",
     {{2, kError, "no file \"a.lay\" in the archive at this point (in the scratch folder)"}}, "a.lay"},
    {"the same file moved again",
     "cd voriv32\r\ndir %voriv32/CHECK\r\nmove a.lay\r\nmove a.lay\r\ncd LAY\r\nmove 標準.ffl\r\nmove 表.ffl\r\n"
     "cd ../../\r\nrd voriv32/LAY\r\nrd voriv32\r\n",
     {{4, kError, "was moved away by line 3"}}, "a.lay"},
    {"a cd to a folder the archive lacks",
     "cd voriv33\r\ndir %voriv32/CHECK\r\nmove a.lay\r\nmove voriv32/a.lay\r\ncd voriv32/LAY\r\nmove 標準.ffl\r\n"
     "move 表.ffl\r\ncd ../..\r\nrd voriv32/LAY\r\nrd voriv32\r\n",
     {{1, kError, "cd: no folder \"voriv33\""}, {3, kError, "no file \"a.lay\" in the archive at this point (in the scratch"},
      {4, kWarning, "sub-folder \"voriv32\" of the target folder"}}, "a.lay"},
    {"two spaces before a name", "cd voriv32\r\ndir %voriv32/CHECK\r\nmove  a.lay\r\n" DEZIZA_PLACE_ALL,
     {{3, kError, "two spaces after \"move\""}}},
    {"a name ending in a dot",
     "cd voriv32\r\ndir %voriv32/CHECK\r\nmove a.lay.\r\ncd LAY\r\nmove 標準.ffl\r\nmove 表.ffl\r\ncd ../../\r\n"
     "rd voriv32/LAY\r\nrd voriv32\r\n",
     {{3, kError, "Windows drops the dot at the end of \"a.lay.\""}}},

    {"an unknown keyword, a tab and a line starting with a space",
     "cd voriv32\r\ndir %voriv32/CHECK\r\nmvoe a.lay\r\nmove\ta.lay\r\n move a.lay\r\ncd LAY\r\nmove 標準.ffl\r\n"
     "move 表.ffl\r\ncd ../../\r\nrd voriv32/LAY\r\nrd voriv32\r\n",
     {{3, kWarning, "unknown command \"mvoe\""}, {4, kWarning, "a tab where a space was meant"},
      {5, kWarning, "starts with a space"}, {11, kWarning, "still holds 1 entry"},
      {0, kWarning, "no move places \"voriv32/a.lay\""}, {0, kWarning, "folder \"voriv32\" is never removed"}}},
    {"two spaces after a word and a flag that is none",
     "cd voriv32\r\ndir %voriv32/CHECK\r\nmove a.lay  -nmne\r\ncd LAY\r\nmove 標準.ffl -nmnx\r\nmove 表.ffl\r\n"
     "cd ../../\r\nrd voriv32/LAY\r\nrd voriv32\r\n",
     {{3, kWarning, "two spaces in a row"}, {5, kWarning, "\"-nmnx\" is no flag of move"}}},
    {"dir followed by two spaces",
     "cd voriv32\r\ndir %voriv32  \r\ndir %voriv32/CHECK\r\nmove a.lay\r\ncd LAY\r\nmove 標準.ffl\r\nmove 表.ffl\r\n"
     "cd ../../\r\nrd voriv32/LAY\r\nrd voriv32\r\n",
     {{2, kWarning, "does not create the folder"}}},
    {"a percent word that names no variable, and eudc with another word",
     "cd voriv32\r\ndir %voriv/CHECK\r\neudc on\r\n" DEZIZA_PLACE_ALL,
     // The moves fill the folder the dir line made inside the archive's voriv32.
     {{2, kWarning, "\"%voriv\" is no variable"},
      {3, kWarning, "\"on\" is neither true nor false"},
      {11, kWarning, "rd \"voriv32\": the folder still holds 1 entry"},
      {0, kWarning, "folder \"voriv32\" is never removed by rd"}}},
    {"a move before any dir line",
     "cd voriv32\r\nmove a.lay\r\ndir %voriv32/CHECK\r\ncd LAY\r\nmove 標準.ffl\r\nmove 表.ffl\r\ncd ../../\r\n"
     "rd voriv32/LAY\r\nrd voriv32\r\n",
     {{2, kWarning, "deletes \"a.lay\" instead of placing it"}}},
    {"exec of programs",
     "cd voriv32\r\n" DEZIZA_PLACE_ALL "exec %voriv32/missing.exe\r\nexec C:/Voriv32/pgm/CHECK/missing.exe\r\n"
     "exec nothing.exe -w\r\nexec %VORIV32/x.exe\r\nexec\r\n",
     {{12, kWarning, "exec \"nothing.exe\": neither"}, {13, kWarning, "only \"%voriv32\" in lower case"},
      {14, kWarning, "exec without a program"}}},
    {"files left in the archive and a script that ends elsewhere",
     "cd voriv32\r\ndir %voriv32/CHECK\r\nmove a.lay\r\ncd LAY\r\nmove 表.ffl\r\n",
     {{5, kWarning, "ends in folder \"voriv32/LAY\""}, {0, kWarning, "no move places"},
      {0, kWarning, "folder \"voriv32\" is never removed"}}},
    {"no line places a file: a tab after dir, then a move before any dir line",
     "cd voriv32\r\ndir\t%voriv32/CHECK\r\nmove a.lay\r\ncd ..\r\n",
     {{2, kWarning, "a tab where a space was meant"}, {3, kWarning, "deletes \"a.lay\" instead of placing it"},
      {0, kError, "no line places any of the archive's 3 files"}, {0, kWarning, "no move places \"voriv32/LAY/"},
      {0, kWarning, "no move places \"voriv32/LAY/"}, {0, kWarning, "folder \"voriv32\" is never removed"}}},
    {"an empty script",
     "",
     {{0, kError, "the script is empty, and the archive holds 3 files"}, {0, kWarning, "no move places \"voriv32/LAY/"},
      {0, kWarning, "no move places \"voriv32/LAY/"}, {0, kWarning, "no move places \"voriv32/a.lay\""},
      {0, kWarning, "folder \"voriv32\" is never removed"}}},
    {"rd of a folder that still holds a file",
     "cd voriv32/LAY\r\ndir %voriv32/CHECK\r\nmove 標準.ffl\r\nmove 表.ffl\r\ncd ../..\r\nrd voriv32/LAY\r\n"
     "rd voriv32\r\n",
     {{7, kWarning, "\"voriv32\": the folder still holds 1 entry"}, {0, kWarning, "no move places \"voriv32/a.lay\""},
      {0, kWarning, "folder \"voriv32\" is never removed"}}},
};
// clang-format on

#undef DEZIZA_PLACE_ALL

}  // namespace deziza::scriptcheck
