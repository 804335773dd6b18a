/*
 * Puts a verdict on a file into the words of a warning. ReportTrust asks RefusalText for the line
 * and hands it to Warn only when there is one, so the empty string is what says "not refused"
 * between the two. RefusalText picks the message by the kind of trust, and FoundText supplies the
 * words for something that is no plain file.
 */
#include "check/trust_report.h"

#include <cstdio>

#include "check/check_messages.h"
#include "check/report_text.h"

const char* FoundText(NotAFile found)
{
    switch (found) {
    case NotAFile::Link:
        return kCheckFoundLink;
    case NotAFile::ReparsePoint:
        return kCheckFoundReparsePoint;
    case NotAFile::Folder:
        return kCheckFoundFolder;
    case NotAFile::Device:
        return kCheckFoundDevice;
    case NotAFile::Pipe:
        return kCheckFoundPipe;
    // None and File name nothing special to report, so they share the general text with Other and
    // the caller gets a text in each case.
    case NotAFile::None:
    case NotAFile::File:
    case NotAFile::Other:
        break;
    }
    return kCheckFoundOther;
}

std::string RefusalText(const TrustVerdict& verdict, const char* what)
{
    switch (verdict.trust) {
    case Trust::Untrusted: {
        char place[kPathSize + 64];
        if (verdict.place == TrustPlace::Itself) {
            std::snprintf(place, sizeof place, "%s", kCheckChangesItself);
        } else if (verdict.place == TrustPlace::ItsFolder) {
            std::snprintf(place, sizeof place, "%s", kCheckChangesFolder);
        } else if (verdict.place == TrustPlace::Link) {
            // This message is itself the format and takes the path; the fixed texts go through
            // "%s" instead.
            std::snprintf(place, sizeof place, kCheckChangesLink, verdict.where);
        } else if (verdict.where[0] == '\0') {
            // No path was recorded for the folder, so the message speaks of a folder above without
            // naming it.
            std::snprintf(place, sizeof place, "%s", kCheckChangesFolderAbove);
        } else {
            std::snprintf(place, sizeof place, kCheckChangesOtherFolder, verdict.where);
        }
        char account[sizeof verdict.account + sizeof kCheckAccountUnconfirmed];
        // An unconfirmed account is wrapped in its own wording first, so both messages below take
        // it as one finished piece.
        std::snprintf(account, sizeof account, verdict.unconfirmed ? kCheckAccountUnconfirmed : "%s", verdict.account);
        return Format(verdict.ownAccount ? kCheckUntrustedByOwnAccount : kCheckUntrusted, what, account, place);
    }
    case Trust::NotAFile:
        return Format(kCheckNotAFile, what, FoundText(verdict.found));
    case Trust::Unreadable: {
        char reason[256];
        PlatformDescribeError(verdict.error, reason, sizeof reason);
        return Format(kCheckRightsUnreadable, what, reason);
    }
    case Trust::Trusted:
    case Trust::Unopened:
        break;
    }
    return "";
}

bool ReportTrust(Check* check, const TrustVerdict& verdict, const char* what)
{
    std::string refusal = RefusalText(verdict, what);
    if (refusal.empty()) {
        return false;
    }
    Warn(check, refusal.c_str());
    return true;
}
