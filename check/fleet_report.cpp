/*
 * Reports the section Fleet in force and then the fleet table. CheckFleetSettings has to run
 * first, for it sets check->fleetOn, and CheckFleetTable reads that to tell whether the lines it
 * shows would run. The store is asked for its version only once the section holds. Problems go
 * through Warn, and a later part of the check can still run after them. The table's lines are
 * judged by CheckLines and so add to the shared counts.
 */
#include "check/fleet_report.h"

#include <cstdio>
#include <string>

#include "check/check_messages.h"
#include "check/line_report.h"
#include "check/report_text.h"
#include "check/trust_report.h"
#include "scheduler/fleet_settings.h"
#include "scheduler/fleet_store.h"
#include "scheduler/program_folder.h"
#include "scheduler/table_scan.h"

namespace {

std::string Joined(const std::vector<std::string>& members)
{
    std::string joined;
    for (const std::string& member : members) {
        joined += joined.empty() ? member : ", " + member;
    }
    return joined;
}

void AskStore(Check* check, const FleetSettings& fleet)
{
    FleetStore store;
    OpenFleetStore(fleet.store, &store);
    std::string version;
    StoreFailure failure;
    if (ReadFleetStoreVersion(&store, &version, &failure)) {
        std::printf(kCheckFleetStoreVersion, Shown(check, version).c_str());
    } else {
        // A store that does not answer leaves fleetOn true, since the settings still hold; the
        // table's lines are then checked as lines in use.
        Warn(check, kCheckFleetStoreFailed, Shown(check, failure.text).c_str());
    }
}

}  // namespace

void CheckFleetSettings(Check* check, SettingsHandle settings, const char* settingsPath)
{
    FleetSettings fleet;
    FleetSettingProblem problem;
    // Cleared first, so that the returns for a section that is off or refused leave it false.
    check->fleetOn = false;
    switch (ReadFleetSettings(settings, settingsPath, &fleet, &problem)) {
    case FleetSettingsRead::Off:
        std::printf(kCheckFleetOff, settingsPath);
        return;
    case FleetSettingsRead::Refused:
        std::printf(kCheckFleetHeader, settingsPath);
        Warn(check, kCheckFleetRefused, problem.key, Shown(check, problem.value, true).c_str(), problem.why.c_str());
        return;
    case FleetSettingsRead::On:
        break;
    }
    check->fleetOn = true;
    const FleetStoreSettings& store = fleet.store;
    std::printf(kCheckFleetHeader, settingsPath);
    std::printf(kCheckFleetEndpoints, Shown(check, Joined(store.endpoints)).c_str());
    std::printf(kCheckFleetPrefix, Shown(check, fleet.prefix).c_str());
    std::printf(kCheckFleetHost, Shown(check, fleet.host).c_str());
    std::printf(kCheckFleetTimeout, store.timeoutMs);
    if (!store.authorityFile.empty()) {
        std::printf(kCheckFleetAuthority, Shown(check, store.authorityFile).c_str());
    }
    if (!store.certificateFile.empty()) {
        std::printf(kCheckFleetCertificate, Shown(check, store.certificateFile).c_str(),
                    Shown(check, store.keyFile).c_str());
    }
    if (!store.certificateThumbprint.empty()) {
        std::printf(kCheckFleetThumbprint, Shown(check, store.certificateThumbprint).c_str());
    }
    if (!store.user.empty()) {
        std::printf(kCheckFleetUser, Shown(check, store.user).c_str());
    }
    WarnAboutControlCharacters(check);
    AskStore(check, fleet);
}

void CheckFleetTable(Check* check, const char* path)
{
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(path, FileUse::Table, &verdict);
    if (file == kNoFile) {
        // With no file opened, the verdict tells whether something other than a plain file has the
        // name. Otherwise the table gets a line with the fleet on and is passed over in silence
        // with it off.
        if (verdict.trust == Trust::NotAFile) {
            Warn(check, kCheckFleetTableNotAFile, path, FoundText(verdict.found));
        } else if (check->fleetOn) {
            std::printf(kCheckFleetTableMissing, path);
        }
        return;
    }
    ContentBuffer content;
    size_t length = 0;
    uint64_t size = 0;
    TableContent read = ReadTableContent(file, &content, &length, &size);
    // Closed before the result is judged, since the reading is over and both ways out then have
    // the buffer alone to release.
    PlatformCloseFile(file);
    if (read != TableContent::Read) {
        ReleaseContentBuffer(&content);
        Warn(check, read == TableContent::TooLarge ? kCheckFleetTableTooLarge : kCheckFleetTableUnreadable, path);
        return;
    }
    std::printf(kCheckFleetTableHeader, path);
    if (!check->fleetOn) {
        Warn(check, kCheckFleetTableUnused);
    }
    // The warning about rights does not end the check: the lines of a refused table are shown all
    // the same.
    ReportTrust(check, verdict, kCheckThisFleetTable);
    CheckLines(check, content.data, length);
    // CheckLines reads straight from this buffer, so the release has to come after it.
    ReleaseContentBuffer(&content);
}
