// The facts of accounts, kept; each lookup on a detached thread of its own,
// which may outlive its wait and the scheduler's need of it: it hands its
// answer to a record shared with the cache, which takes it at the next ask.
#include "platform/windows_rules/account_cache.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// A lookup under way: its thread sets the answer once, under the lock.
struct Lookup {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    AccountFacts facts;
};

struct Account {
    bool had = false;  // facts were had (known or not) ...
    int64_t at = 0;    // ... at this time
    AccountFacts facts;
    std::shared_ptr<Lookup> running;  // a lookup not yet taken
};

// Never destroyed: a lookup's thread holds only its own record.
std::map<std::string, Account>& Accounts()
{
    static auto* accounts = new std::map<std::string, Account>;
    return *accounts;
}

void Keep(Account* account, const AccountFacts& facts, int64_t now)
{
    account->facts = facts;
    account->had = true;
    account->at = now;
    account->running.reset();
}

}  // namespace

AccountFacts AskAccount(const char* sid, int64_t now, AccountLookup lookup, uint32_t waitMs)
{
    Account& account = Accounts()[sid];
    if (account.running != nullptr) {
        std::shared_ptr<Lookup> running = account.running;
        std::lock_guard<std::mutex> hold(running->lock);
        if (!running->done) {
            return AccountFacts{};  // still under way: not started again
        }
        Keep(&account, running->facts, now);
        return account.facts;
    }
    if (account.had && now - account.at < kAccountFactsLifetimeMs) {
        return account.facts;
    }
    auto started = std::make_shared<Lookup>();
    std::string text = sid;
    try {
        std::thread([started, text, lookup] {
            AccountFacts facts = lookup(text.c_str());
            std::lock_guard<std::mutex> hold(started->lock);
            started->facts = facts;
            started->done = true;
            started->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        Keep(&account, AccountFacts{}, now);  // no thread to be had: not known, as a lookup that failed
        return account.facts;
    }
    std::unique_lock<std::mutex> hold(started->lock);
    if (started->answered.wait_for(hold, std::chrono::milliseconds(waitMs), [&started] { return started->done; })) {
        AccountFacts facts = started->facts;
        hold.unlock();
        Keep(&account, facts, now);
        return facts;
    }
    account.running = started;
    return AccountFacts{};
}

void ForgetAccounts()
{
    Accounts().clear();
}
