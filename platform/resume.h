// Whether the machine has slept since the scheduler last looked, so that the
// minutes it missed asleep are told apart from a clock set forward. Nothing
// polls for it: the scheduler looks when a pause has ended.
#pragma once

// True once after each resume from sleep or hibernation seen since the last
// look (the first look sets where later looks count from, and says false):
// natively the boot-time clock, which counts a suspend, ahead of the
// monotonic clock, which does not, by more than kResumeGapMs since the last
// look; on Windows a resume told by the system (PlatformMachineResumed).
inline constexpr long long kResumeGapMs = 1000;
bool PlatformResumedSinceLastLook();

// The system told of a resume (Windows: the service's power event, or
// WM_POWERBROADCAST to the window of debug mode): the next look says so, and
// the pause under way ends. Safe from any thread; natively nothing, as the
// clocks tell.
void PlatformMachineResumed();
