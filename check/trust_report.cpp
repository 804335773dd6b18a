#include "check/trust_report.h"

#include "check/check_messages.h"
#include "check/report_text.h"
#include "platform/platform.h"

bool ReportTrust(Check* check, const char* path, const char* what)
{
    TrustVerdict verdict;
    PlatformJudgeFile(path, &verdict);
    if (verdict.trust == Trust::Untrusted) {
        Warn(check, kCheckUntrusted, what, verdict.account,
             verdict.byFolder ? kCheckChangesFolder : kCheckChangesItself);
        return true;
    }
    if (verdict.trust == Trust::Unreadable && !PlatformErrorMeansMissing(verdict.error)) {
        char reason[256];
        PlatformDescribeError(verdict.error, reason, sizeof reason);
        Warn(check, kCheckRightsUnreadable, what, reason);
        return true;
    }
    return false;
}
