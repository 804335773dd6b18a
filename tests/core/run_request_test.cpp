// The messages of VeskNT -run, made and read in one place: every request and
// answer the maker makes reads back as it was, and nothing else reads at all,
// so that a message of another version or a cut one never starts anything.
#include "scheduler/run_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a request whose `length` is given apart from `text`, so that a case can claim a line
// longer than the bytes it carries, as the one with 100000 does. Nothing here checks the size:
// `text` must be shorter than kRunTextSize.
RunRequest Request(EntryKind kind, uint32_t number, bool wait, const std::string& text, uint32_t length)
{
    // The braces zero the whole text array, so whatever the copy below does not fill stays NUL and
    // a shorter text is terminated.
    RunRequest request{};
    request.entry = {kind, number};
    request.wait = wait;
    request.length = length;
    // Copied by size and not as a C string, since one case holds a NUL as its second byte and the
    // bytes after it must arrive too.
    std::memcpy(request.text, text.data(), text.size());
    return request;
}

// Gives the message as a string of exactly the bytes the maker reports. A returned length of 0
// becomes an empty string, which the tests take as a message that was not made.
std::string Made(const RunRequest& request)
{
    char message[kRequestMessageSize];
    size_t length = MakeRunRequest(request, message, sizeof message);
    // The length is passed on because a message may hold a NUL in its text; without it the string
    // would end there.
    return std::string(message, length);
}

std::string Made(const RunAnswer& answer)
{
    char message[kRequestMessageSize];
    size_t length = MakeRunAnswer(answer, message, sizeof message);
    return std::string(message, length);
}

// Checks both directions: the maker's bytes against a literal where one is given, then the
// parser's fields against the request that went in. The literals pin the form itself, which a
// round trip alone would not, as maker and parser could change together.
TEST(RunRequestTest, EveryRequestReadsBackAsItWasMade)
{
    // The most text a request can carry with its closing NUL still in the array.
    const std::string longest(kRunTextSize - 1, 'x');
    struct Case {
        const char* name;
        RunRequest request;
        std::string message;  // "" where only the round trip counts
    };
    // The first line of a message ends in two numbers, which are equal when the text goes whole:
    // "0 8 * * job" has 11 bytes and gives "11 11". The literal with the NUL needs its size
    // spelled out: 29 bytes up to and including the line end, plus 4 of text, make 33.
    const Case cases[] = {
        {"a line", Request(EntryKind::TableLine, 12, false, "0 8 * * job", 11),
         "VeskNT run line 12 nowait 11 11\n0 8 * * job"},
        {"a key, waited for", Request(EntryKind::StartupList, 3, true, "cmd /c x", 8),
         "VeskNT run key 3 wait 8 8\ncmd /c x"},
        {"a line with a NUL and a high byte", Request(EntryKind::TableLine, 1, false, std::string("a\0b\xe9", 4), 4),
         std::string("VeskNT run line 1 nowait 4 4\na\0b\xe9", 33)},
        {"an empty text", Request(EntryKind::TableLine, 7, false, "", 0), "VeskNT run line 7 nowait 0 0\n"},
        {"a line longer than any entry: its first bytes and its length",
         Request(EntryKind::TableLine, 4294967295u, true, longest, 100000), ""},
        {"Run31", Request(EntryKind::StartupList, 31, false, longest, static_cast<uint32_t>(longest.size())), ""},
        {"a fleet line", Request(EntryKind::FleetLine, 3, true, "0 3 * * n", 9),
         "VeskNT run fleet 3 wait 9 9\n0 3 * * n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = Made(c.request);
        ASSERT_FALSE(message.empty());
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message);
        }
        RunRequest read;
        // An ASSERT, as the fields compared below mean nothing once the parser has refused the
        // message.
        ASSERT_TRUE(ParseRunRequest(message.data(), message.size(), &read));
        EXPECT_EQ(read.entry.kind, c.request.entry.kind);
        EXPECT_EQ(read.entry.number, c.request.entry.number);
        EXPECT_EQ(read.wait, c.request.wait);
        EXPECT_EQ(read.length, c.request.length);
        // The bytes that really travel: 11 for a length of 11, but kRunTextSize - 1 for a length
        // of 100000, whose remainder never fitted into the request.
        size_t sent = c.request.length < kRunTextSize - 1 ? c.request.length : kRunTextSize - 1;
        // Both strings are built with a size, so bytes after a NUL in the text are compared as
        // well.
        EXPECT_EQ(std::string(read.text, sent), std::string(c.request.text, sent));
    }
}

TEST(RunRequestTest, OnlyTheMakersOwnFormReadsAsARequest)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"nothing", ""},
        {"no line end", "VeskNT run line 12 nowait 3 3"},
        {"another program's", "Vesk run line 12 nowait 3 3\nabc"},
        {"an answer", "VeskNT answer started 0 0 0 0 0 - 3\nabc"},
        {"an unknown kind of entry", "VeskNT run file 12 nowait 3 3\nabc"},
        {"an unknown word for waiting", "VeskNT run line 12 later 3 3\nabc"},
        {"a leading zero", "VeskNT run line 012 nowait 3 3\nabc"},
        {"a sign", "VeskNT run line +12 nowait 3 3\nabc"},
        {"two blanks", "VeskNT run line  12 nowait 3 3\nabc"},
        {"a word too many", "VeskNT run line 12 nowait 3 3 x\nabc"},
        {"fewer bytes than sent", "VeskNT run line 12 nowait 3 3\nab"},
        {"more bytes than sent", "VeskNT run line 12 nowait 3 3\nabcd"},
        {"sent and length differ for a short text", "VeskNT run line 12 nowait 4 3\nabc"},
        {"more sent than a request carries", "VeskNT run line 12 nowait 600 600\n" + std::string(600, 'x')},
        {"a NUL in the first line", std::string("VeskNT run line 12\0 nowait 3 3\nabc", 34)},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        RunRequest read;
        // A mark that occurs in none of the messages, so a parser that stored the number before
        // finding the mistake would be caught.
        read.entry.number = 99;
        EXPECT_FALSE(ParseRunRequest(message.data(), message.size(), &read));
        EXPECT_EQ(read.entry.number, 99u);  // nothing written
    }
}

TEST(RunRequestTest, EveryAnswerReadsBackAsItWasMade)
{
    struct Case {
        const char* name;
        RunAnswerKind kind;
        bool watched, signaled, timedOut;
        uint32_t code;
        int64_t milliseconds;
        const char* signalName;
        const char* text;
    };
    // The values probe the edges of the fields: 0xC0000005 needs all 32 bits of an unsigned code,
    // -5 needs a signed run time, and the signal case carries its number, 15, in the code beside
    // the name.
    const Case cases[] = {
        {"started, watched", RunAnswerKind::Started, true, false, false, 0, 0, "", "cmd /c x"},
        {"ended with a code of the system", RunAnswerKind::Ended, false, false, false, 0xC0000005u, 316, "",
         "C:\\Vesk\\Output\\20261222-1005-line2.txt"},
        {"ended by a signal at its time limit", RunAnswerKind::Ended, false, true, true, 15, 60002, "SIGTERM", ""},
        {"a negative run time, as a clock set back gives it", RunAnswerKind::Ended, false, false, false, 0, -5, "", ""},
        {"skipped", RunAnswerKind::Skipped, false, false, false, 0, 0, "", "22.12.2026 10:06:00"},
        {"failed", RunAnswerKind::StartFailed, false, false, false, 2, 0, "", "No such file or directory (errno 2)"},
        {"no such entry", RunAnswerKind::NoSuchEntry, false, false, false, 0, 0, "", ""},
        {"not an entry", RunAnswerKind::NotAnEntry, false, false, false, 0, 0, "", ""},
        {"changed", RunAnswerKind::Changed, false, false, false, 0, 0, "", ""},
        {"not allowed", RunAnswerKind::NotAllowed, false, false, false, 0, 0, "", ""},
        {"the table unread", RunAnswerKind::TableUnreadable, false, false, false, 0, 0, "", ""},
        {"stopped", RunAnswerKind::Stopped, false, false, false, 0, 0, "", ""},
        {"not understood", RunAnswerKind::NotUnderstood, false, false, false, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunAnswer answer{};
        answer.kind = c.kind;
        answer.watched = c.watched;
        answer.signaled = c.signaled;
        answer.timedOut = c.timedOut;
        answer.code = c.code;
        answer.milliseconds = c.milliseconds;
        // snprintf cuts what does not fit and still terminates it. A case too long for its field
        // would then fail the comparison with the uncut string below.
        std::snprintf(answer.signalName, sizeof answer.signalName, "%s", c.signalName);
        std::snprintf(answer.text, sizeof answer.text, "%s", c.text);
        std::string message = Made(answer);
        ASSERT_FALSE(message.empty());
        RunAnswer read;
        ASSERT_TRUE(ParseRunAnswer(message.data(), message.size(), &read)) << message;
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.watched, c.watched);
        EXPECT_EQ(read.signaled, c.signaled);
        EXPECT_EQ(read.timedOut, c.timedOut);
        EXPECT_EQ(read.code, c.code);
        EXPECT_EQ(read.milliseconds, c.milliseconds);
        EXPECT_STREQ(read.signalName, c.signalName);
        // Comparing as C strings is enough here, unlike for requests, because the parser refuses
        // an answer whose text holds a NUL.
        EXPECT_STREQ(read.text, c.text);
    }
    // The longest text an answer holds still fits a message.
    RunAnswer longest{};
    longest.kind = RunAnswerKind::StartFailed;
    std::memset(longest.text, 'r', sizeof longest.text - 1);
    longest.text[sizeof longest.text - 1] = '\0';
    longest.code = 4294967295u;
    // The widest values in decimal: 20 characters here with the sign, and 10 digits for the code
    // above. Together with a full text they press on kRequestMessageSize, so a larger text field
    // or another number in the first line may need a larger message.
    longest.milliseconds = INT64_MIN;
    EXPECT_FALSE(Made(longest).empty());
}

TEST(RunRequestTest, OnlyTheMakersOwnFormReadsAsAnAnswer)
{
    // After the kind come three flags, the code, the milliseconds, the signal word and the size of
    // the text. The signal word has to be there even when no signal is meant, and the cases
    // without one carry "-". The text with a NUL has the right size, 36 bytes through the line end
    // plus 3, so the NUL alone makes it fail.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"nothing", ""},
        {"an unknown kind", "VeskNT answer begun 0 0 0 0 0 - 0\n"},
        {"a flag that is no flag", "VeskNT answer started 2 0 0 0 0 - 0\n"},
        {"a negative flag", "VeskNT answer started -1 0 0 0 0 - 0\n"},
        {"no signal word", "VeskNT answer started 0 0 0 0 0 0\n"},
        {"a signal word of other characters", "VeskNT answer ended 0 1 0 15 10 sig-term 0\n"},
        {"a text with a NUL", std::string("VeskNT answer started 0 0 0 0 0 - 3\na\0b", 39)},
        {"fewer bytes than sent", "VeskNT answer started 0 0 0 0 0 - 3\nab"},
        {"a leading zero in the code", "VeskNT answer failed 0 0 0 02 0 - 0\n"},
        {"a request", "VeskNT run line 12 nowait 3 3\nabc"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        RunAnswer read;
        // As for requests, a mark found in none of the messages, to show that a refused answer
        // leaves the caller's code as it was.
        read.code = 99;
        EXPECT_FALSE(ParseRunAnswer(message.data(), message.size(), &read));
        EXPECT_EQ(read.code, 99u);
    }
}

TEST(RunRequestTest, TheEntryOfTheArgumentIsALineNumberOrAKeyOfTheStartupList)
{
    // Where `read` is false, `kind` and `number` are mere fillers that the loop does not compare.
    struct Case {
        const char* argument;
        bool read;
        EntryKind kind;
        uint32_t number;
    };
    // The accepted forms are a plain number from 1, F and a number from 1, and Run with 0 to 31,
    // the letters in either case. Numbers of lines may have nine digits: 999999999 is read and
    // 1000000000 is not. A leading zero is refused in all three forms, though "run0" is read, its
    // zero being the whole number.
    const Case cases[] = {
        {"12", true, EntryKind::TableLine, 12},
        {"1", true, EntryKind::TableLine, 1},
        {"999999999", true, EntryKind::TableLine, 999999999},
        {"Run3", true, EntryKind::StartupList, 3},
        {"run0", true, EntryKind::StartupList, 0},
        {"RUN31", true, EntryKind::StartupList, 31},
        {"F3", true, EntryKind::FleetLine, 3},
        {"f12", true, EntryKind::FleetLine, 12},
        {"F999999999", true, EntryKind::FleetLine, 999999999},
        {"F0", false, EntryKind::TableLine, 0},
        {"F03", false, EntryKind::TableLine, 0},
        {"F", false, EntryKind::TableLine, 0},
        {"FF3", false, EntryKind::TableLine, 0},
        {"F-3", false, EntryKind::TableLine, 0},
        {"3F", false, EntryKind::TableLine, 0},
        {"0", false, EntryKind::TableLine, 0},           // lines count from 1
        {"012", false, EntryKind::TableLine, 0},         // as the check writes numbers, no more
        {"1000000000", false, EntryKind::TableLine, 0},  // beyond any table
        {"-1", false, EntryKind::TableLine, 0},
        {"12a", false, EntryKind::TableLine, 0},
        {"", false, EntryKind::TableLine, 0},
        {"Run32", false, EntryKind::TableLine, 0},  // the list ends at Run31
        {"Run03", false, EntryKind::TableLine, 0},
        {"Run", false, EntryKind::TableLine, 0},
        {"Run 3", false, EntryKind::TableLine, 0},
        {"Rum3", false, EntryKind::TableLine, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // 77 is in no case, so it shows whether the parser wrote a number. The kind starts as
        // TableLine, so only the Run and F cases prove that the kind is written too.
        EntryRef entry{EntryKind::TableLine, 77};
        EXPECT_EQ(ParseRunTarget(c.argument, &entry), c.read);
        if (c.read) {
            EXPECT_EQ(entry.kind, c.kind);
            EXPECT_EQ(entry.number, c.number);
        } else {
            EXPECT_EQ(entry.number, 77u);
        }
    }
}

}  // namespace
