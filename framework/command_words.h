// The command words of the first argument, and the words -install and -run read after it.
#pragma once

inline constexpr char kWordInstall[] = "install";
inline constexpr char kWordRemove[] = "remove";
inline constexpr char kWordDebug[] = "debug";
// The service controller starts the service with this switch, which
// -install registers; the word is the switch without its hyphen.
inline constexpr char kStartServiceSwitch[] = "-startservice";
inline constexpr const char* kWordStartService = kStartServiceSwitch + 1;
inline constexpr char kWordCheck[] = "check";
inline constexpr char kWordStatus[] = "status";
// The one word after -status that it reads: the status as JSON.
inline constexpr char kWordJson[] = "json";
inline constexpr char kWordAutoStart[] = "autostart";
inline constexpr char kWordRun[] = "run";
// The one word after -run and its entry that it reads.
inline constexpr char kWordWait[] = "wait";
// The one word after -install that it reads, followed by an account's name.
inline constexpr char kWordAccount[] = "account";
// The installer package's steps; the help text names none of them.
inline constexpr char kWordPackagePrepare[] = "packageprepare";
inline constexpr char kWordPackageRemove[] = "packageremove";
inline constexpr char kWordPackageFinish[] = "packagefinish";
inline constexpr char kWordPackageCommit[] = "packagecommit";
inline constexpr char kWordPackageStop[] = "packagestop";
inline constexpr char kWordPackageRestore[] = "packagerestore";

// True when `argument` is `word`, or `word` behind any one character
// (-install, /install, xinstall), without regard to the case of A-Z.
bool SelectsCommandWord(const char* argument, const char* word);
