// The state file as the scheduler writes it: the text the JSON library
// itself makes of the same values, byte for byte, and read back by the
// reader as it was, whatever bytes the texts hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scheduler/entry_state.h"
#include "scheduler/state_file.h"

namespace {

// The library's own text of a file: what it reads, written its way.
std::string LibraryText(const std::string& file)
{
    // Parsing sorts the keys, since the library's default object type is an ordered map, so
    // equality with this text also requires the keys of each object in alphabetical order. The
    // dump indents by one blank and escapes what is not ASCII; the line end is added because dump
    // gives none.
    return nlohmann::json::parse(file).dump(1, ' ', true) + "\n";
}

// Gives an empty text on success and the number of the result otherwise, so that a failing
// comparison shows why the file was not taken.
std::string Decoded(const std::string& file, SchedulerRecord* record, StoredStates* states)
{
    long long version = 0;
    StateFileRead read = DecodeStateFile(file, record, states, &version);
    return read == StateFileRead::Taken ? "" : "not taken: " + std::to_string(static_cast<int>(read));
}

class StateEncodingTest : public testing::Test {
protected:
    // The entry states are shared by the whole process, not held in the record: EncodeStateFile
    // takes the record alone and still writes what the Note functions gathered. Clearing before
    // and after keeps one test's states out of another's file.
    void SetUp() override { ForgetEntryStates(); }
    void TearDown() override { ForgetEntryStates(); }
};

TEST_F(StateEncodingTest, AFileWithNoStatesIsTheLibrarysTextWithEmptyLists)
{
    SchedulerRecord record;
    // The three values are utc, offsetMinutes and set. With 60 minutes the moment 07:00 UTC is
    // written as 08:00:00+01:00; the times left unset become null.
    record.started = {1798182000, 60, true};
    const std::string file = EncodeStateFile(record);
    EXPECT_EQ(file, "{\n"
                    " \"file\": \"VeskNT state\",\n"
                    " \"fleet_lines\": [],\n"
                    " \"lines\": [],\n"
                    " \"scheduler\": {\n"
                    "  \"started\": \"2026-12-25T08:00:00+01:00\",\n"
                    "  \"stopped\": null,\n"
                    "  \"up_to\": null,\n"
                    "  \"written\": null\n"
                    " },\n"
                    " \"startup\": [],\n"
                    " \"version\": 1\n"
                    "}\n");
    EXPECT_EQ(file, LibraryText(file));
}

TEST_F(StateEncodingTest, EveryKindOfValueIsWrittenAsTheLibraryWritesIt)
{
    // A key is a kind, a number and the text; the number counts equal table lines from 0, or is
    // that of the Run key in the startup list. The offsets below take in a negative one with a
    // half hour, -570 minutes or -09:30, and 840 minutes, +14:00, so sign and minutes are both
    // exercised.
    NoteStart({EntryKind::TableLine, 0, "* * * * a"}, {1798182780, 0, true}, true);
    NoteEnd({EntryKind::TableLine, 0, "* * * * a"}, {1798182781, 0, true}, {false, 4294967295u, "", 1234, false});
    NoteStart({EntryKind::TableLine, 2, "* * * * a"}, {1798182780, -570, true}, true);
    NoteSkip({EntryKind::TableLine, 3, "* * * * a"}, {1798182840, 0, true});
    NoteFailedStart({EntryKind::TableLine, 0, "0 * * * b"}, {1798182781, 840, true}, "The system cannot find it.");
    NoteStart({EntryKind::StartupList, 0, "first"}, {1798182000, 0, true}, true);
    NoteEnd({EntryKind::StartupList, 0, "first"}, {1798182000, 0, true}, {true, 9, "SIGKILL", 0, true});
    NoteStart({EntryKind::StartupList, 31, "last"}, {1798182000, 0, true}, false);
    NoteMissed({EntryKind::TableLine, 0, "*/5 * * * c"}, 37, {1798170000, 60, true});
    NoteFleetDecision({EntryKind::FleetLine, 0, "0 * * * f"}, {1798182000, 0, true}, FleetDecision::RanElsewhere,
                      "host-\xe9");
    NoteFleetDecision({EntryKind::FleetLine, 0, "30 * * * g"}, {1798181800, 0, true}, FleetDecision::NotRun,
                      "store down");
    SchedulerRecord record;
    record.started = {1798182000, 0, true};
    record.stopped = {1798182900, 0, true};
    record.written = {1798182901, 0, true};
    record.upTo = {1798182840, 0, true};
    const std::string file = EncodeStateFile(record);
    EXPECT_EQ(file, LibraryText(file));

    SchedulerRecord read;
    StoredStates states;
    ASSERT_EQ(Decoded(file, &read, &states), "");
    EXPECT_EQ(read.stopped.utc, 1798182900);
    EXPECT_EQ(read.written.utc, 1798182901);
    EXPECT_EQ(read.upTo.utc, 1798182840);
    // Counted by key: "* * * * a" under 0, 2 and 3, then b, c, f and g, and the startup entries
    // first and last.
    ASSERT_EQ(states.size(), 9u);
    std::vector<std::pair<EntryKey, EntryState>> expected;
    // The second occurrence of "a" is there for the third alone: it has seen
    // nothing, and the file has no place for it.
    ForEachEntryState([&](const EntryKey& key, const EntryState& state) {
        if (key.text == "* * * * a" && key.number == 1) {
            EXPECT_FALSE(state.lastStart.set);
            return;
        }
        expected.emplace_back(key, state);
    });
    ASSERT_EQ(expected.size(), states.size());
    // Pairs are compared by position, so the reader must give the entries in the order in which
    // ForEachEntryState visits them. The equal sizes asserted above keep the index within both
    // lists.
    for (size_t i = 0; i < states.size(); ++i) {
        const EntryState& a = states[i].second;
        const EntryState& b = expected[i].second;
        SCOPED_TRACE(expected[i].first.text + " #" + std::to_string(expected[i].first.number));
        EXPECT_EQ(states[i].first.kind, expected[i].first.kind);
        EXPECT_EQ(states[i].first.number, expected[i].first.number);
        EXPECT_EQ(states[i].first.text, expected[i].first.text);
        EXPECT_EQ(a.lastStart.utc, b.lastStart.utc);
        EXPECT_EQ(a.lastStart.offsetMinutes, b.lastStart.offsetMinutes);
        EXPECT_EQ(a.lastStart.set, b.lastStart.set);
        EXPECT_EQ(a.lastEnd.set, b.lastEnd.set);
        EXPECT_EQ(a.outcome, b.outcome);
        EXPECT_EQ(a.outcomeAt.utc, b.outcomeAt.utc);
        EXPECT_EQ(a.hasExitCode, b.hasExitCode);
        EXPECT_EQ(a.exitCode, b.exitCode);
        EXPECT_EQ(a.signal, b.signal);
        EXPECT_EQ(a.signalName, b.signalName);
        EXPECT_EQ(a.runMilliseconds, b.runMilliseconds);
        EXPECT_EQ(a.error, b.error);
        EXPECT_EQ(a.failuresInARow, b.failuresInARow);
        EXPECT_EQ(a.running, b.running);
        EXPECT_EQ(a.missedRuns, b.missedRuns);
        EXPECT_EQ(a.missedSince.utc, b.missedSince.utc);
        EXPECT_EQ(a.missedSince.set, b.missedSince.set);
        EXPECT_EQ(a.fleetDecision, b.fleetDecision);
        EXPECT_EQ(a.fleetMinute.utc, b.fleetMinute.utc);
        EXPECT_EQ(a.fleetHost, b.fleetHost);
        EXPECT_EQ(a.fleetWhy, b.fleetWhy);
    }
    // The largest exit code and a run of no time are values, not nulls.
    EXPECT_NE(file.find("\"exit_code\": 4294967295,"), std::string::npos);
    EXPECT_NE(file.find("\"run_ms\": 0,"), std::string::npos);
}

TEST_F(StateEncodingTest, AwkwardTextsAreEscapedAsTheLibraryEscapesThemAndReadBackAsTheyWere)
{
    std::string everyByte;
    // An int counter, since an 8-bit char could not reach 256 to end the loop. Zero is left out
    // here and comes in the case of other controls instead.
    for (int byte = 1; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    struct Case {
        const char* what;
        std::string text;
    };
    // The case of other controls starts from a std::string and appends the zero byte, which so
    // becomes part of the text; inside a plain literal it would end the text there.
    const std::vector<Case> cases = {
        {"quotes", "* * * * echo \"a\" '\"' \"\""},
        {"backslashes", "* * * * C:\\dir\\ \\\\server\\share\\ \\\"\\u0041\\"},
        {"short controls", "* * * * \b\t\n\f\r"},
        {"other controls", std::string("* * * * \x01\x1f\x0b\x7f") + '\0' + "end"},
        {"bytes of a code page", "* * * * caf\xe9 \x80\x9f\xa0\xff"},
        {"UTF-8 taken as its bytes", "* * * * \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"a slash and braces", "* * * * a/b {\"x\": [1]}"},
        {"every byte", everyByte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the states of the case before would be written too, and the count of 2
        // below would not hold.
        ForgetEntryStates();
        NoteFailedStart({EntryKind::TableLine, 0, c.text}, {1798182781, 0, true}, c.text.c_str());
        NoteStart({EntryKind::StartupList, 5, c.text}, {1798182781, 0, true}, true);
        // A signal's name is short: the last bytes of the text.
        const std::string name = c.text.substr(c.text.size() > 15 ? c.text.size() - 15 : 0);
        // Of every byte this leaves 0xf1 to 0xff. Of other controls, 16 bytes long, it leaves the
        // zero byte inside, so the name handed over by c_str() ends there and the comparison below
        // cuts it the same way.
        NoteEnd({EntryKind::StartupList, 5, c.text}, {1798182782, 0, true}, {true, 2, name.c_str(), 1, false});
        const std::string file = EncodeStateFile(SchedulerRecord{});
        EXPECT_EQ(file, LibraryText(file));
        // 0x7f itself is excluded, so the delete character must be escaped as well. A byte above
        // it fails whether char is signed (negative, below 0x20) or unsigned.
        for (char byte : file) {
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7f)) << static_cast<int>(byte);
        }
        SchedulerRecord read;
        StoredStates states;
        ASSERT_EQ(Decoded(file, &read, &states), "");
        ASSERT_EQ(states.size(), 2u);
        // The startup entry is read first, although the table line was noted before it.
        EXPECT_EQ(states[0].first.text, c.text);
        EXPECT_EQ(states[0].second.signalName, std::string(name.c_str()));
        EXPECT_EQ(states[1].first.text, c.text);
        // The reason is a C string: it ends at the first zero byte.
        EXPECT_EQ(states[1].second.error, std::string(c.text.c_str()));
    }
}

}  // namespace
