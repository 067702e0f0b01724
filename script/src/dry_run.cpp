// The dry run of the update script (platform-free).
#include "script/dry_run.hpp"

#include <set>

#include "platform/process_values.hpp"
#include "platform/suite_names.hpp"
#include "platform/text_lines.hpp"
#include "script/tokens.hpp"

namespace deziza::script {
namespace {

using Where = FolderWalk::Where;

std::size_t LongestPast(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    if (IsPlaceholder(path)) continue;
    if (const std::size_t length = CharacterCount(path); length > kMaxPath) return length;
  }
  return 0;
}

class DryRunner {
 public:
  DryRunner(const std::vector<ArchiveEntry>& tree, bool legacy) : walk_(tree) {
    result_.legacy = legacy;
    for (const auto& entry : tree)
      result_.files += !entry.is_folder && FoldedName(entry.path) != FoldedName(platform::kScriptFileName);
  }

  void Line(std::size_t number, const std::string& text);
  DryRunResult Finish();

 private:
  Position Here() const {
    Position here;
    here.where = walk_.where();
    if (here.where == Where::kArchive) {
      here.key = walk_.current_key();
      here.archive_path = walk_.PathOf(here.key);
    }
    here.path = walk_.CurrentPath();
    return here;
  }
  std::string_view ProgramRoot() const {
    return result_.legacy ? platform::kLegacyProgramRoot : platform::kModernProgramRoot;
  }

  void Cd(LineFacts& facts);
  void Dir(LineFacts& facts);
  void Move(LineFacts& facts);
  void Rd(LineFacts& facts);
  void Del(LineFacts& facts);
  void Exec(LineFacts& facts);

  FolderWalk walk_;
  DryRunResult result_;
  TargetFolder target_;
  std::set<std::string> made_;    // PathKey of every folder outside the archive a dir line made
  std::set<std::string> placed_;  // PathKey of every destination a move may place a file at
};

void DryRunner::Line(std::size_t number, const std::string& text) {
  LineFacts& facts = result_.lines.emplace_back();
  facts.line = number;
  facts.text = text;
  SplitTokens(text, " ", facts.tokens);
  facts.command = facts.tokens.IsEmpty() ? std::nullopt : NameCommand(facts.tokens);
  facts.before = Here();
  facts.target = target_;
  facts.after = facts.before;
  if (result_.stopped_at) {
    facts.reached = false;
    return;
  }
  facts.stop = StopOf(facts.tokens, facts.command);
  if (facts.stop != LineStop::kRuns) {
    result_.stopped_at = number;
    return;
  }
  if (facts.command) {
    switch (*facts.command) {
      case Command::kCd:
        Cd(facts);
        break;
      case Command::kDir:
        Dir(facts);
        break;
      case Command::kMove:
        Move(facts);
        break;
      case Command::kRd:
        Rd(facts);
        break;
      case Command::kDel:
        Del(facts);
        break;
      case Command::kExec:
        Exec(facts);
        break;
      case Command::kEudc:
        break;
    }
  }
  facts.after = Here();
  facts.target = target_;
}

void DryRunner::Cd(LineFacts& facts) {
  const std::string& name = facts.tokens.GetAt(1);
  // An empty name: the installer's SetCurrentDirectory fails, the folder stays.
  if (name.empty()) {
    facts.cd.result = FolderWalk::CdResult::kNoFolder;
    return;
  }
  facts.cd.result = walk_.Cd(name);
  if (facts.cd.result == FolderWalk::CdResult::kOutside) {
    facts.hangs.outside = true;
    result_.followed = false;
  }
}

void DryRunner::Dir(LineFacts& facts) {
  const std::string& text = facts.tokens.GetAt(1);
  DirFacts& dir = facts.dir;
  dir.expression = ReadDirExpression(text);
  dir.create = facts.tokens.GetSize() < 3;
  const DirVariable* variable = dir.expression.variable;
  // The folder as it was, for the variables that keep it when the machine
  // has none: "" before any dir line.
  const std::vector<std::string> previous = target_.set ? target_.folders : std::vector<std::string>{""};
  TargetFolder target;
  target.set = true;
  if (!variable) {
    target.folders = {text};
    target.relative = !HasDrive(text);
    dir.no_variable_percent = text[0] == '%';
  } else {
    switch (variable->kind) {
      case DirVariableKind::kFixed:
        target.folders = {WithAppended(FixedFolder(*variable, result_.legacy), dir.expression)};
        break;
      case DirVariableKind::kOptionalPart:
        target.folders = {
            WithAppended(variable->on_e, dir.expression),
            WithAppended(variable->on_d, dir.expression),
        };
        target.may_be_none = true;
        target.hangs.optional_drive = true;
        break;
      case DirVariableKind::kScreenFont:
        target.folders = {WithAppended(kScreenFontPlaceholder, dir.expression)};
        for (const auto& folder : previous) target.folders.push_back(WithAppended(folder, dir.expression));
        target.hangs.screen_font = true;
        break;
      case DirVariableKind::kMaster:
        target.folders = {std::string(kMasterPlaceholder)};
        target.folders.insert(target.folders.end(), previous.begin(), previous.end());
        target.hangs.master_folder = true;
        break;
    }
  }
  // A relative folder's length depends on where the temporary folder is.
  if (!target.relative) dir.length = LongestPast(target.folders);
  dir.past_limit = dir.length > 0;
  target.past_limit = dir.past_limit;
  if (dir.create && !dir.past_limit) {
    if (target.relative) {
      // Made relative to the current folder: inside the archive the walk
      // follows it; elsewhere only the machine knows what is there.
      if (walk_.Resolve(text).where == Where::kArchive) {
        walk_.Make(text, true);
      } else {
        target.hangs.outside = true;
      }
    } else {
      for (const auto& folder : target.folders) {
        if (folder.empty() || IsPlaceholder(folder)) continue;
        // CreateFolderChain: every folder on the way.
        const std::string key = PathKey(folder);
        for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
          made_.insert(key.substr(0, slash));
        made_.insert(key);
      }
    }
  }
  facts.hangs = target.hangs;
  target_ = std::move(target);
}

void DryRunner::Move(LineFacts& facts) {
  MoveFacts& move = facts.move;
  move.name = facts.tokens.GetAt(1);
  move.flag = ReadMoveFlag(facts.tokens);
  move.decision = DecideMove(target_.set, move.flag, result_.legacy);
  facts.hangs = target_.hangs;
  // An empty name is no file: the installer's move and delete both fail.
  if (!move.name.empty()) {
    move.source = walk_.Resolve(move.name);
    if (move.source.where != Where::kArchive) {
      move.present = true;
      facts.hangs.outside = true;
      result_.followed = false;
    } else {
      move.entry = walk_.Take(move.source, facts.line);
      move.present = move.entry.present && !move.source.key.empty();
    }
  }
  // A folder goes only where nothing is in its way, and only on its volume.
  if (move.present && move.entry.is_folder && move.decision != MoveDecision::kDelete) facts.hangs.destination = true;
  if (move.decision == MoveDecision::kReplaceOnly) facts.hangs.destination = true;

  const auto add = [&move](MoveOutcome outcome) {
    for (const MoveOutcome seen : move.outcomes)
      if (seen == outcome) return;
    move.outcomes.push_back(outcome);
  };
  std::vector<std::string> folders = target_.set ? target_.folders : std::vector<std::string>{""};
  if (target_.may_be_none) folders.emplace_back();
  for (const auto& folder : folders) {
    if (folder.empty() || move.decision == MoveDecision::kDelete) {
      move.may_delete = move.may_delete || move.decision != MoveDecision::kDelete;
      add(OutcomeOf(MoveDecision::kDelete, false, move.present));
      continue;
    }
    const std::string destination = folder + "/" + move.name;
    move.destinations.push_back(destination);
    // Where the file would be placed: Windows' limit, or a destination
    // folder that is not there, fails the move.
    MoveOutcome placed = move.present ? MoveOutcome::kPlaced : MoveOutcome::kFailed;
    if (placed == MoveOutcome::kPlaced) {
      if (const std::size_t past = IsPlaceholder(folder) ? 0 : LongestPast({destination}); past > 0) {
        move.past_limit = past;
        placed = MoveOutcome::kFailed;
      } else if (target_.relative) {
        if (walk_.Resolve(destination).where == Where::kArchive && !move.entry.is_folder) {
          if (!walk_.Make(destination, false)) placed = MoveOutcome::kFailed;
        } else {
          facts.hangs.outside = true;
        }
      } else if (!IsPlaceholder(folder)) {
        // The target folder, or a sub-folder the name gives, which only the
        // machine may hold.
        const std::string key = PathKey(destination);
        if (!made_.count(key.substr(0, key.rfind('/')))) facts.hangs.destination = true;
      }
    }
    if (placed == MoveOutcome::kPlaced) placed_.insert(PathKey(destination));
    add(placed);
    // -nmne: placed when the destination is there, else the file is deleted.
    if (move.decision == MoveDecision::kReplaceOnly) add(OutcomeOf(move.decision, false, move.present));
  }
}

void DryRunner::Rd(LineFacts& facts) {
  RdFacts& rd = facts.rd;
  rd.name = facts.tokens.GetAt(1);
  if (rd.name.empty()) {
    rd.removes = false;
    return;
  }
  rd.place = walk_.Resolve(rd.name);
  if (rd.place.where != Where::kArchive || rd.place.key.empty()) {
    // The temporary folder, the scratch folder (it holds the script) or a
    // folder outside: only the machine knows.
    facts.hangs.outside = true;
    rd.entry = walk_.Look(rd.place);
    if (rd.place.where == Where::kArchive && rd.entry.children > 0) {
      rd.removes = false;
      facts.hangs.outside = false;
    }
    // A folder outside that a dir line made may be gone now.
    made_.clear();
    return;
  }
  rd.entry = walk_.Remove(rd.place, facts.line);
  // The current folder, or one it is in, is not removed while it is current.
  const std::string& current = walk_.current_key();
  const bool holds_current =
      walk_.where() == Where::kArchive &&
      (current == rd.place.key || current.compare(0, rd.place.key.size() + 1, rd.place.key + "/") == 0);
  if (rd.entry.present && rd.entry.is_folder && rd.entry.children == 0 && holds_current) {
    rd.removes = std::nullopt;
    facts.hangs.outside = true;
    return;
  }
  rd.removes = rd.entry.present && rd.entry.is_folder && rd.entry.children == 0;
}

void DryRunner::Del(LineFacts& facts) {
  DelFacts& del = facts.del;
  del.name = facts.tokens.GetAt(1);
  if (!target_.set) return;
  facts.hangs = target_.hangs;
  std::vector<std::string> folders;
  for (const auto& folder : target_.folders)
    if (!folder.empty()) folders.push_back(folder);
  if (folders.empty()) return;
  del.refused = RefusesDelName(del.name);
  if (del.refused) return;
  for (const auto& folder : folders) {
    const std::string path = folder + "/" + del.name;
    del.paths.push_back(path);
    del.placed_by_run = del.placed_by_run || placed_.erase(PathKey(path)) > 0;
  }
  // Whether the file is there, and a relative target folder's place.
  facts.hangs.destination = true;
  if (target_.relative) {
    facts.hangs.outside = true;
    result_.followed = false;
  }
}

void DryRunner::Exec(LineFacts& facts) {
  ExecFacts& exec = facts.exec;
  exec.exec = ReadExecLine(facts.tokens);
  exec.program = SubstituteProgramRoot(exec.exec.program, ProgramRoot());
  exec.command_line = CharacterCount(exec.exec.arguments);
  if (exec.program.empty()) return;
  exec.placed_by_run = placed_.count(PathKey(exec.program)) > 0;
  if (!IsAbsolute(exec.program)) {
    const FolderWalk::Place place = walk_.Resolve(exec.program);
    exec.outside = place.where == Where::kOutside;
    const FolderWalk::Entry entry = walk_.Look(place);
    exec.in_archive = entry.present && !entry.is_folder;
  }
}

DryRunResult DryRunner::Finish() {
  result_.end = Here();
  result_.left = walk_.Left();
  return std::move(result_);
}

}  // namespace

bool IsPlaceholder(std::string_view folder) { return !folder.empty() && folder.front() == '<'; }

HangsOn& HangsOn::operator|=(const HangsOn& other) {
  optional_drive = optional_drive || other.optional_drive;
  screen_font = screen_font || other.screen_font;
  master_folder = master_folder || other.master_folder;
  outside = outside || other.outside;
  destination = destination || other.destination;
  return *this;
}

std::string PathKey(std::string_view path) {
  std::string key;
  const auto parts = SplitPath(path);
  for (std::size_t i = 0; i < parts.size(); ++i) key += (i ? "/" : "") + parts[i];
  return FoldedName(key);
}

DryRunResult DryRun(std::string_view script, const std::vector<ArchiveEntry>& tree, bool legacy) {
  DryRunner runner(tree, legacy);
  const std::vector<std::string> lines = platform::SplitTextLines(script);
  for (std::size_t i = 0; i < lines.size(); ++i) runner.Line(i + 1, lines[i]);
  return runner.Finish();
}

}  // namespace deziza::script
