// The variables of a dir line's folder expression and the folders they stand
// for on both platform classes (platform-free).  The installer's dir command
// resolves them on the machine; the script check and the plan list what each
// may become.
#pragma once

#include <string>
#include <string_view>

#include "platform/process_values.hpp"
#include "platform/string_list.hpp"
#include "script/line_model.hpp"

namespace deziza::script {

// How a variable finds its folder.
enum class DirVariableKind {
  kFixed,         // one folder per platform class (modern_folder, legacy_folder)
  kOptionalPart,  // on_e when that folder exists, else on_d, else no target folder
  kScreenFont,    // the folder of the registered screen font; none: the folder as it was
  kMaster,        // the master folder of the suite's configuration; none: reported, the folder as it was
};

struct DirVariable {
  std::string_view name;  // as scripts write it ("%voriv32"), compared as a keyword
  DirVariableKind kind;
  bool appends;  // the expression's further "/"-pieces are added to the folder
  std::string_view modern_folder = {};
  std::string_view legacy_folder = {};
  std::string_view on_e = {};
  std::string_view on_d = {};
};

// The suite's configuration file, which names the master folder ("%mast").
inline constexpr const char* kSuiteConfigurationFile = "c:/$$$/sys/r-config.sys";

// The folder "%font" stands for, on both platform classes.
inline constexpr std::string_view kFontFolder = "C:/$$$/font";

// In the order the installer compares them with the expression's first piece.
inline constexpr DirVariable kDirVariables[] = {
    {kProgramRootVariable, DirVariableKind::kFixed, true, platform::kModernProgramRoot, platform::kLegacyProgramRoot},
    {"%font", DirVariableKind::kFixed, false, kFontFolder, kFontFolder},
    {"%scrfont", DirVariableKind::kScreenFont, true},
    {"%ziviruze", DirVariableKind::kOptionalPart, true, {}, {}, "E:/Ziviruze", "D:/Ziviruze"},
    {"%roraredaro", DirVariableKind::kOptionalPart, true, {}, {}, "E:/Roraredaro", "D:/Roraredaro"},
    {"%zazurover", DirVariableKind::kOptionalPart, true, {}, {}, "E:/Zazurover", "D:/Zazurover"},
    {"%fldlink", DirVariableKind::kFixed, true, platform::kModernFieldHostFolder, platform::kLegacyFieldHostFolder},
    {"%mast", DirVariableKind::kMaster, false},
};

// A kFixed variable's folder on the legacy or the modern platform class.
constexpr std::string_view FixedFolder(const DirVariable& variable, bool legacy) {
  return legacy ? variable.legacy_folder : variable.modern_folder;
}

// dir EXPR: EXPR split at "/" (by bytes, as SplitTokens), its first piece
// naming a variable or not.
struct DirExpression {
  std::string text;                       // EXPR as written
  const DirVariable* variable = nullptr;  // none: the folder is EXPR as written
  std::string appended;                   // "/piece" for every further piece when the variable appends
};
// Throws platform::InvalidArgumentError for an empty EXPR (no first piece);
// StopOf says so of the line already.
DirExpression ReadDirExpression(std::string_view expression);

// The folder a variable of this kind gives, plus the appended pieces.
std::string WithAppended(std::string_view folder, const DirExpression& expression);

}  // namespace deziza::script
