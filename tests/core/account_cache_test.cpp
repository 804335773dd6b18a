// The facts of accounts that the access rule keeps on Windows, asked at
// times a test chooses, of a lookup that answers as each step says: at most
// one lookup per account in ten minutes, none while one still runs, and a
// lookup that fails or does not answer in time counting as no member.
#include "platform/windows_rules/account_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

enum class Answer { Member, NotMember, Fails, Hangs };

std::atomic<Answer> gAnswer{Answer::Member};
std::atomic<int> gLookups{0};
std::atomic<bool> gHeld{false};
std::atomic<bool> gDone{false};

AccountFacts StandIn(const char* sid)
{
    ++gLookups;
    Answer answer = gAnswer.load();
    AccountFacts facts;
    if (answer == Answer::Hangs) {
        while (gHeld.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        answer = Answer::NotMember;
    }
    if (answer != Answer::Fails) {
        facts.known = true;
        facts.administrator = answer == Answer::Member;
        std::snprintf(facts.name, sizeof facts.name, "VESK\\%s", std::strrchr(sid, '-') + 1);
    }
    gDone = true;
    return facts;
}

constexpr int64_t kMinute = 60 * 1000;
// The stand-in answers at once, but its thread may take more than the
// scheduler's wait to begin on a loaded machine under Wine; the cases of
// answers in time are given a wait that no start of a thread outlasts.
constexpr uint32_t kWaitForAnAnswer = 60 * 1000;

struct Step {
    const char* name;
    int64_t at;     // when it is asked
    Answer answer;  // what a lookup started now answers
    bool known;     // what the ask gives
    bool administrator;
    int lookups;  // lookups started so far
};

TEST(AccountCacheTest, AnAccountIsLookedUpAtMostOnceInTenMinutesAndEachAnswerIsKept)
{
    const std::vector<Step> steps = {
        {"the first ask looks it up", 0, Answer::Member, true, true, 1},
        {"a minute later the answer is kept", kMinute, Answer::NotMember, true, true, 1},
        {"nine minutes and more later too", 10 * kMinute - 1, Answer::NotMember, true, true, 1},
        {"ten minutes after it was had, a removed administrator is no more", 10 * kMinute, Answer::NotMember, true,
         false, 2},
        {"a lookup that fails counts as no member", 20 * kMinute, Answer::Fails, false, false, 3},
        {"and is kept too, so that no tick asks again", 21 * kMinute, Answer::Member, false, false, 3},
        {"until its lifetime is over", 30 * kMinute, Answer::Member, true, true, 4},
    };
    ForgetAccounts();
    gLookups = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        gAnswer = step.answer;
        AccountFacts facts = AskAccount("S-1-5-21-1-2-3-1001", step.at, StandIn, kWaitForAnAnswer);
        EXPECT_EQ(facts.known, step.known);
        EXPECT_EQ(facts.administrator, step.administrator);
        EXPECT_EQ(gLookups.load(), step.lookups);
        if (step.known) {
            EXPECT_STREQ(facts.name, "VESK\\1001");
        }
    }
    // Each account has its own facts.
    AccountFacts other = AskAccount("S-1-5-21-1-2-3-1002", 30 * kMinute, StandIn, kWaitForAnAnswer);
    EXPECT_STREQ(other.name, "VESK\\1002");
    EXPECT_EQ(gLookups.load(), 5);
    ForgetAccounts();
}

// A lookup that waits on an absent domain controller is given the wait and
// no more; it goes on by itself, is not started again while it runs, and
// its answer is taken once it comes.
TEST(AccountCacheTest, ALookupOverItsWaitCountsAsNoMemberAndIsNotStartedAgainWhileItRuns)
{
    ForgetAccounts();
    gLookups = 0;
    gAnswer = Answer::Hangs;
    gHeld = true;
    gDone = false;
    AccountFacts facts = AskAccount("S-1-5-21-1-2-3-1003", 0, StandIn, 50);
    EXPECT_FALSE(facts.known);
    EXPECT_FALSE(facts.administrator);
    while (gLookups.load() == 0) {  // its thread may begin after the wait
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int64_t at : {kMinute, 11 * kMinute}) {
        facts = AskAccount("S-1-5-21-1-2-3-1003", at, StandIn, 50);
        EXPECT_FALSE(facts.known);
        EXPECT_EQ(gLookups.load(), 1);
    }
    gHeld = false;
    while (!gDone.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The answer is handed over just after the stand-in returns; an ask
    // before that still finds the lookup under way and starts none.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        facts = AskAccount("S-1-5-21-1-2-3-1003", 12 * kMinute, StandIn, 50);
        if (facts.known || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(facts.known);
    EXPECT_FALSE(facts.administrator);
    EXPECT_STREQ(facts.name, "VESK\\1003");
    EXPECT_EQ(gLookups.load(), 1);
    ForgetAccounts();
}

}  // namespace
