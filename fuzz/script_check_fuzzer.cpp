// Fuzz target: the script check and the plan of deziza-pack on arbitrary
// scripts over a small archive tree.  Both must answer every script: an
// exception, a crash or a sanitizer report is a finding, and so are
// diagnostics out of line order, a plan that skips a line, and the check and
// the plan disagreeing on the line where the installer stops, on a dir line's
// target folders or on a move's outcome (a move the plan states as certain
// has one outcome in the check's dry run, the one the plan names).
//
// Byte 0, bit 0: the plan of the legacy platform class.  Then the tree, one
// member path a line ("voriv32/LAY/a.lay", a folder ending in "/"), up to an
// empty line; members the tools would refuse (unsafe paths, names Windows
// cannot hold or folds into one) are left out as the tools leave them out.
// The rest is the script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lha/path.hpp"
#include "package/member_path.hpp"
#include "platform/suite_names.hpp"
#include "tools/error.hpp"
#include "tools/host_text.hpp"
#include "tools/name_rules.hpp"
#include "tools/plan.hpp"
#include "tools/script_check.hpp"

namespace {

using deziza::tools::ScriptDiagnostic;
using deziza::tools::ScriptTreeEntry;

constexpr std::size_t kMaxMembers = 16;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The member a tree line stands for, as deziza-pack verify adds it to the tree.
void addMember(std::string_view line, deziza::tools::NameRules& names, std::vector<ScriptTreeEntry>& tree) {
    deziza::lha::MemberHeader member;
    member.method = line.ends_with('/') ? deziza::lha::Method::Directory : deziza::lha::Method::Lh5;
    if (member.isDirectory()) line.remove_suffix(1);
    std::size_t start = 0;
    for (std::size_t slash = line.find('/'); slash != std::string_view::npos; slash = line.find('/', start)) {
        member.folder.emplace_back(line.substr(start, slash - start));
        start = slash + 1;
    }
    member.name = line.substr(start);
    if (member.isDirectory()) {
        member.folder.push_back(member.name);
        member.name.clear();
    }
    if (!deziza::lha::checkMemberPath(member).ok()) return;
    std::string path = deziza::package::MemberPath(member);
    try {
        names.Add(path, path);
    } catch (const deziza::tools::ToolError&) {
        return;
    }
    if (!path.empty() && path.back() == '/') path.pop_back();
    tree.push_back({std::move(path), member.isDirectory()});
}

bool hasField(const deziza::tools::PlanLine& line, std::string_view key, std::string_view value) {
    return std::any_of(line.fields.begin(), line.fields.end(),
                       [&](const auto& field) { return field.first == key && field.second == value; });
}

std::string field(const deziza::tools::PlanLine& line, std::string_view key) {
    for (const auto& [k, v] : line.fields)
        if (k == key) return v;
    return {};
}

std::string folders(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + deziza::tools::Json(deziza::tools::Cp932ToDisplay(items[i]));
    return out + "]";
}

// The plan's action for a move with this one outcome.
std::string actionOf(deziza::script::MoveOutcome outcome, bool replaceOnly) {
    switch (outcome) {
    case deziza::script::MoveOutcome::kPlaced:
        return replaceOnly ? "\"replace\"" : "\"place\"";
    case deziza::script::MoveOutcome::kDeleted:
        return "\"delete\"";
    case deziza::script::MoveOutcome::kFailed:
        return "\"fail\"";
    case deziza::script::MoveOutcome::kNothing:
        return "\"nothing\"";
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool legacy = data[0] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<ScriptTreeEntry> tree{{deziza::platform::kScriptFileName, false}};
    deziza::tools::NameRules names;
    names.Add(deziza::platform::kScriptFileName, deziza::platform::kScriptFileName);
    for (std::size_t i = 0; !rest.empty(); ++i) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) break;
        if (i < kMaxMembers) addMember(line, names, tree);
    }
    const std::string_view script = rest;

    const deziza::tools::ScriptCheck checked = deziza::tools::CheckScriptRuns(script, tree);
    const std::vector<ScriptDiagnostic>& diagnostics = checked.diagnostics;
    const deziza::script::DryRunResult& run = legacy ? checked.legacy : checked.modern;
    const std::vector<deziza::tools::PlanLine> plan = deziza::tools::PlanScript(script, tree, legacy);
    const std::size_t lines = plan.empty() ? 0 : plan.size() - 1;

    // The plan: every line in order, then the end.
    check(!plan.empty() && plan.back().line == 0);
    check(run.lines.size() == lines);
    std::size_t planStop = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        check(plan[i].line == i + 1);
        if (!planStop && hasField(plan[i], "stops", "true")) planStop = i + 1;
        const deziza::script::LineFacts& facts = run.lines[i];
        if (!facts.reached || facts.stop != deziza::script::LineStop::kRuns) continue;
        const bool certain = !hasField(plan[i], "certain", "false");
        check(certain == facts.hangs.Certain());
        if (plan[i].command == "dir") check(field(plan[i], "alternatives") == folders(facts.target.folders));
        if (plan[i].command == "move") {
            const auto& outcomes = facts.move.outcomes;
            check(!outcomes.empty());
            if (certain) {
                check(outcomes.size() == 1);
                check(field(plan[i], "action") ==
                      actionOf(outcomes[0], facts.move.decision == deziza::script::MoveDecision::kReplaceOnly));
            }
        }
    }
    check(planStop == run.stopped_at);

    // The check: by line, the script as a whole last; a stop is an error.
    std::size_t previous = 1, checkStop = 0;
    for (const ScriptDiagnostic& diagnostic : diagnostics) {
        check(diagnostic.line <= lines);
        if (diagnostic.line > 0) {
            check(previous > 0 && diagnostic.line >= previous);
        }
        previous = diagnostic.line;
        check(!diagnostic.stops_run || diagnostic.severity == ScriptDiagnostic::Severity::kError);
        if (diagnostic.stops_run && !checkStop) checkStop = diagnostic.line;
        check(!deziza::tools::FormatDiagnostic(diagnostic).empty());
    }
    check(checkStop == planStop);
    check(deziza::tools::CountErrors(diagnostics) <= diagnostics.size());

    // One JSON object a line, whatever bytes the script holds.
    std::ostringstream text, json;
    deziza::tools::PrintPlan(plan, text);
    deziza::tools::PrintPlanJson(plan, json);
    const std::string objects = json.str();
    check(static_cast<std::size_t>(std::count(objects.begin(), objects.end(), '\n')) == plan.size());
    for (const char c : objects) check(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
    return 0;
}
