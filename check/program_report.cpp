/*
 * Turns a command into the text and warning count for its program, and keeps that outcome in the
 * Check under the command, so that a later line with the same command needs no new resolution.
 * Printing and counting happen on every call, for kept reports too.
 */
#include "check/program_report.h"

#include <cstdio>
#include <string>

#include "check/account_report.h"
#include "check/check_messages.h"
#include "check/check_state.h"
#include "check/report_text.h"
#include "platform/platform.h"
#include "scheduler/command_launch.h"

namespace {

// What starting `command` would run, by the platform's own resolution: the
// file, and whether the service's account may run it; or why there is none.
ProgramReport DescribeProgram(Check* check, const char* command)
{
    // One static resolution serves every call, so what `candidates` refers to holds only until the
    // next call, and calls must not overlap.
    static ProgramResolution resolution;
    PlatformResolveProgram(command, &resolution);
    const ProgramCandidates& candidates = resolution.candidates;
    switch (resolution.problem) {
    case ProgramProblem::NoExecutePermission:
        return {Format(kCheckNoExecutePermission, Shown(check, resolution.problemPath).c_str()), 1};
    case ProgramProblem::ScriptWithoutInterpreter:
        return {Format(kCheckScriptWithoutInterpreter, Shown(check, resolution.problemPath).c_str()), 1};
    case ProgramProblem::None:
        break;
    }
    if (candidates.count == 1) {
        ProgramReport report{Format(kCheckRuns, Shown(check, candidates.paths[0]).c_str()), 0};
        ReportServiceMayRun(candidates.paths[0], &report.text, &report.warnings);
        return report;
    }
    if (candidates.count == 0) {
        return {kCheckProgramNotFound, 1};
    }
    CandidateList list;
    ListCandidates(candidates, list);
    return {Format(kCheckAmbiguousProgram, candidates.count, Shown(check, list).c_str()), 1};
}

}  // namespace

void ReportProgram(Check* check, const char* command)
{
    auto known = check->programs.find(command);
    ProgramReport report = known != check->programs.end() ? known->second : DescribeProgram(check, command);
    // A full map drops nothing and takes nothing more: a new command is then resolved afresh each
    // time it comes.
    if (known == check->programs.end() && check->programs.size() < kProgramReportsKept) {
        check->programs.emplace(command, report);
    }
    // Printed through "%s", as a path in the finished text may hold a percent sign.
    std::printf("%s", report.text.c_str());
    check->counts.warnings += report.warnings;
}
