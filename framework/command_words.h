// The command words of the first argument.
#pragma once

inline constexpr char kWordInstall[] = "install";
inline constexpr char kWordRemove[] = "remove";
inline constexpr char kWordDebug[] = "debug";
inline constexpr char kWordStartService[] = "startservice";
inline constexpr char kWordCheck[] = "check";
inline constexpr char kWordAutoStart[] = "autostart";

// True when `argument` is `word`, or `word` behind any one character
// (-install, /install, xinstall), without regard to the case of A-Z.
bool SelectsCommandWord(const char* argument, const char* word);
