// The dir command: sets the target folder from a folder expression, creates
// it when missing and reports the folder now in force.
#include "script/target_folder.hpp"

#include <windows.h>

#include <string>
#include <string_view>

#include "messages.hpp"
#include "platform/file.hpp"
#include "platform/folder_chain.hpp"
#include "platform/keyword.hpp"
#include "platform/process_values.hpp"
#include "platform/win32.hpp"
#include "script/commands.hpp"
#include "script/dir_variables.hpp"
#include "script/grant.hpp"
#include "script/tokens.hpp"

namespace deziza::script {
namespace {

using platform::KeywordEquals;
using platform::StringList;

constexpr std::string_view kMasterDriveKey = "master drive         ";

bool IsLeadByte(std::string_view text, std::size_t i) { return platform::CharacterLength(text, i) == 2; }

// SplitTokens' rules (every separator ends a piece, a non-empty rest is the
// last piece) with the text read by characters: the separator byte counts
// only where a character begins, never as a trail byte.
void SplitCharacters(std::string_view text, char separator, StringList& list) {
  list.RemoveAll();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsLeadByte(text, i)) {
      ++i;
    } else if (text[i] == separator) {
      list.Add(std::string(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (start < text.size()) list.Add(std::string(text.substr(start)));
}

// Every "\" character turned into "/"; trail bytes stay.
std::string SlashSeparated(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsLeadByte(out, i)) {
      ++i;
    } else if (out[i] == '\\') {
      out[i] = '/';
    }
  }
  return out;
}

class RegistryKey {
 public:
  RegistryKey(HKEY parent, const char* name, REGSAM access) {
    if (RegOpenKeyExA(parent, name, 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY Get() const noexcept { return key_; }

 private:
  HKEY key_ = nullptr;
};

void ReportWithFolder(platform::Reporter& reporter, std::string_view text, const std::string& folder) {
  std::string line(text);
  line += folder;
  line += "\r\n";
  reporter.Report(line);
}

// Sets the target folder for the expression.  Returns false when the line
// ends here: an optional part that is on neither drive.
bool ResolveExpression(const DirExpression& expression, ScriptRun& run) {
  std::string& folder = run.target_folder;
  if (expression.variable == nullptr) {
    folder = expression.text;
    return true;
  }
  const DirVariable& variable = *expression.variable;
  switch (variable.kind) {
    case DirVariableKind::kFixed:
      folder = WithAppended(FixedFolder(variable, platform::IsLegacyPlatform()), expression);
      return true;
    case DirVariableKind::kScreenFont:
      // No registered font: the pieces go onto the folder as it was.
      FindScreenFontFolder(folder);
      folder = WithAppended(folder, expression);
      return true;
    case DirVariableKind::kOptionalPart:
      if (platform::PathFileExists(std::string(variable.on_e))) {
        folder = WithAppended(variable.on_e, expression);
      } else if (platform::PathFileExists(std::string(variable.on_d))) {
        folder = WithAppended(variable.on_d, expression);
      } else {
        folder.clear();
        return false;
      }
      return true;
    case DirVariableKind::kMaster:
      if (!ReadMasterFolder(folder)) run.reporter.Report(messages::kMasterFolderFailure);
      return true;
  }
  return true;
}

}  // namespace

bool FindScreenFontFolder(std::string& folder) {
  RegistryKey key(HKEY_CURRENT_USER, "EUDC\\932", KEY_QUERY_VALUE);
  if (key.Get() == nullptr) return false;
  StringList parts;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD name_size = sizeof name;
    BYTE data[256];
    DWORD data_size = sizeof data;
    DWORD type = 0;
    if (RegEnumValueA(key.Get(), index, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS) {
      return false;
    }
    if (type != REG_SZ) continue;
    std::string_view path(reinterpret_cast<const char*>(data), data_size);
    path = path.substr(0, path.find('\0'));
    SplitCharacters(path, '\\', parts);
    if (parts.IsEmpty()) throw platform::InvalidArgumentError();
    if (!KeywordEquals(parts.GetAt(parts.GetSize() - 1), messages::kScreenFontFileName)) continue;
    std::string found;
    for (std::size_t i = 0; i + 1 < parts.GetSize(); ++i) {
      if (i > 0) found += '/';
      found += parts.GetAt(i);
    }
    folder = std::move(found);
    return true;
  }
}

bool ReadMasterFolder(std::string& folder) {
  platform::StdioFile file;
  if (!file.Open(kSuiteConfigurationFile, platform::File::kRead | platform::File::kShareDenyNone)) return false;
  StringList fields;
  std::string line;
  while (file.ReadString(line)) {
    SplitTokens(line, "=", fields);
    if (!KeywordEquals(fields.GetAt(0), kMasterDriveKey)) continue;
    folder = SlashSeparated(fields.GetAt(1));
    return true;
  }
  return false;
}

void Dir(const StringList& tokens, ScriptRun& run) {
  if (!ResolveExpression(ReadDirExpression(tokens.GetAt(1)), run)) return;

  const std::string& folder = run.target_folder;
  // A token 3, whatever it says, forbids the creation (scripts write -nmd).
  if (tokens.GetSize() < 3 && !platform::PathFileExists(folder)) {
    if (platform::CreateFolderChain(folder)) {
      ReportWithFolder(run.reporter, messages::kFolderCreated, folder);
      if (GrantEveryoneAccess(folder) != 0) ReportWithFolder(run.reporter, messages::kGrantFailed, folder);
    } else {
      ReportWithFolder(run.reporter, messages::kFolderCreationFailed, folder);
    }
  }
  ReportWithFolder(run.reporter, messages::kFolderChanged, folder);
}

}  // namespace deziza::script
