// A realistic table of entries of which none is due at one given minute: the
// time fields an administrator writes (single values, lists, ranges, wrapped
// ranges, steps and `*`), seven commands in ten quoted with arguments, and
// every line 51 bytes with its CR LF. A line that would be due at the minute
// is drawn again, so that a tick over the table starts nothing and its cost
// is the reading of lines alone.
#pragma once

#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace realistic {

inline constexpr size_t kLineBytes = 51;  // CR LF included

struct Field {
    std::string text;
    bool holds[64] = {};  // which values 0 to 63 the text matches
};

inline int Draw(std::mt19937& random, int low, int high)
{
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
}

// One field of the range [low, high]; `anyShare` in ten are `*`.
inline Field MakeField(std::mt19937& random, int low, int high, int anyShare)
{
    Field field;
    auto hold = [&field](int from, int to, int step) {
        for (int v = 0; v < 64; ++v) {
            bool inside = from <= to ? v >= from && v <= to : v >= from || v <= to;
            field.holds[v] = field.holds[v] || (inside && v % step == 0);
        }
    };
    int shape = Draw(random, 0, 9);
    if (shape < anyShare) {
        field.text.push_back('*');
        hold(0, 63, 1);
        return field;
    }
    // Ranges as administrators write them: a few values wide (10-14, 8-18),
    // wrapped across the end of the field's range (55-5, 22-2).
    int span = (high - low + 1) / 6;
    int a = Draw(random, low, high);
    int b = std::min(high, a + Draw(random, 1, span));
    if (a == b) {
        a = b - 1;
    }
    int wrapFrom = high - Draw(random, 0, span / 2);
    int wrapTo = low + Draw(random, 0, span / 2);
    switch (shape % 6) {
    case 0:  // a single value
    case 1:
        field.text = std::to_string(a);
        hold(a, a, 1);
        break;
    case 2: {  // a list
        int c = Draw(random, low, high);
        if (c == a) {
            c = b;
        }
        field.text = std::to_string(std::min(a, c)) + "," + std::to_string(std::max(a, c));
        hold(a, a, 1);
        hold(c, c, 1);
        break;
    }
    case 3:  // a range
        field.text = std::to_string(a) + "-" + std::to_string(b);
        hold(a, b, 1);
        break;
    case 4:  // a wrapped range
        field.text = std::to_string(wrapFrom) + "-" + std::to_string(wrapTo);
        hold(wrapFrom, wrapTo, 1);
        break;
    default: {  // a step, over every value or over a range
        static const int kSteps[] = {2, 3, 5, 10, 15, 20};
        int step = kSteps[random() % 6];
        if (random() % 2 == 0) {
            field.text = "*/" + std::to_string(step);
            hold(0, 63, step);
        } else {
            field.text = std::to_string(a) + "-" + std::to_string(b) + "/" + std::to_string(step);
            hold(a, b, step);
        }
        break;
    }
    }
    return field;
}

// One line of kLineBytes - 2 characters that is not due at any of `avoid`.
inline std::string MakeLine(std::mt19937& random, const std::vector<std::tm>& avoid)
{
    static const char* const kFolders[] = {"C:\\Tools\\", "D:\\Jobs\\", "C:\\Scripts\\", "E:\\Batch\\"};
    static const char* const kArguments[] = {" /daily", " -q", " /target:D:\\B", " -m payroll", " /all /v"};
    for (;;) {
        Field minute = MakeField(random, 0, 59, 1);
        Field hour = MakeField(random, 0, 23, 4);
        Field day = MakeField(random, 1, 31, 8);
        Field weekday = MakeField(random, 0, 6, 7);
        if (std::any_of(avoid.begin(), avoid.end(), [&](const std::tm& tick) {
                return minute.holds[tick.tm_min] && hour.holds[tick.tm_hour] && day.holds[tick.tm_mday] &&
                       weekday.holds[tick.tm_wday];
            })) {
            continue;
        }
        std::string line = minute.text + " " + hour.text + " " + day.text + " " + weekday.text + " ";
        bool quoted = random() % 10 < 7;
        std::string folder = kFolders[random() % 4];
        std::string arguments = quoted ? kArguments[random() % 5] : "";
        size_t fixed = line.size() + folder.size() + 4 /* .exe */ + arguments.size() + (quoted ? 2 : 0);
        if (fixed + 3 > kLineBytes - 2) {
            continue;  // no room for a name of three letters
        }
        std::string name(kLineBytes - 2 - fixed, 'x');
        for (char& c : name) {
            c = static_cast<char>('a' + random() % 26);
        }
        std::string command = folder + name + ".exe" + arguments;
        return line + (quoted ? "\"" + command + "\"" : command);
    }
}

inline std::string MakeTable(int lines, const std::vector<std::tm>& avoid, unsigned seed = 51)
{
    std::mt19937 random(seed);
    std::string table;
    table.reserve(static_cast<size_t>(lines) * kLineBytes);
    for (int i = 0; i < lines; ++i) {
        table += MakeLine(random, avoid);
        table += "\r\n";
    }
    return table;
}

inline std::string MakeTable(int lines, const std::tm& avoid, unsigned seed = 51)
{
    return MakeTable(lines, std::vector<std::tm>{avoid}, seed);
}

}  // namespace realistic
