// The variables of a dir line's folder expression, as the installer tries
// them against the expression's first "/"-component (keyword comparison).
#pragma once

#include <string_view>

namespace deziza::tools {

enum class DirVariable { kNone, kVoriv32, kFont, kScrfont, kZiviruze, kRoraredaro, kZazurover, kFldlink, kMast };

struct DirVariableInfo {
  DirVariable variable;
  std::string_view name;      // as written in scripts
  bool appends;               // further components are added to the folder
  std::string_view e_folder;  // the optional parts: the folder on E: (else on D:)
};

// In the order the installer compares them.
inline constexpr DirVariableInfo kDirVariables[] = {
    {DirVariable::kVoriv32, "%voriv32", true, {}},
    {DirVariable::kFont, "%font", false, {}},
    {DirVariable::kScrfont, "%scrfont", true, {}},
    {DirVariable::kZiviruze, "%ziviruze", true, "Ziviruze"},
    {DirVariable::kRoraredaro, "%roraredaro", true, "Roraredaro"},
    {DirVariable::kZazurover, "%zazurover", true, "Zazurover"},
    {DirVariable::kFldlink, "%fldlink", true, {}},
    {DirVariable::kMast, "%mast", false, {}},
};

// The variable that a first component names, or nullptr.
const DirVariableInfo* NameDirVariable(std::string_view component) noexcept;

// The folder "%font" stands for, on both platform classes.
inline constexpr std::string_view kFontFolder = "C:/$$$/font";

}  // namespace deziza::tools
