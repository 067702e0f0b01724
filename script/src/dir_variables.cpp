// The dir line's folder expression (platform-free).
#include "script/dir_variables.hpp"

#include "script/tokens.hpp"

namespace deziza::script {

// Takes a dir expression apart at "/", matches the whole first piece against the variable table
// and, if that variable appends, keeps the rest for WithAppended to put behind a folder.
DirExpression ReadDirExpression(std::string_view expression) {
  platform::StringList pieces;
  SplitTokens(expression, "/", pieces);
  DirExpression out;
  out.text = std::string(expression);
  const std::string& head = pieces.GetAt(0);
  for (const DirVariable& variable : kDirVariables) {
    if (IsKeyword(head, variable.name)) {
      out.variable = &variable;
      break;
    }
  }
  if (out.variable && out.variable->appends) {
    // "a/b/" after the variable gives "/a/b": a final "/" makes no piece.
    for (std::size_t i = 1; i < pieces.GetSize(); ++i) {
      out.appended += '/';
      out.appended += pieces.GetAt(i);
    }
  }
  return out;
}

std::string WithAppended(std::string_view folder, const DirExpression& expression) {
  std::string out(folder);
  out += expression.appended;
  return out;
}

}  // namespace deziza::script
