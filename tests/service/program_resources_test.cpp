// What Windows, Explorer and inventory tools read of VeskNT.exe: its version
// resource, in the one version of the project, and its manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scheduler/log_messages.h"
#include "scheduler/run_events.h"
#include "version.h"

namespace {

// Looks in one language and code page table alone, so a value filed under another table comes back
// as "(none)", just like a missing or empty one. That text then shows in the failed comparison.
std::string StringValue(const std::vector<char>& info, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    // The call sets value to point into info and copies nothing. The test for a zero length keeps
    // length - 1 below from wrapping round to a huge size.
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) {
        return "(none)";
    }
    // The length counts the closing null, which the string must not hold: "VeskNT" is reported as
    // 7 and kept as 6 characters.
    return std::string(value, length - 1);
}

TEST(ProgramResourcesTest, TheProgramNamesItsVersionAndItself)
{
    const char* program = std::getenv("VESK_PROGRAM");
    ASSERT_NE(program, nullptr);
    DWORD ignored = 0;
    // The size is 0 when the file cannot be read or has no version resource; stopping here keeps
    // an empty buffer from the calls below.
    DWORD size = GetFileVersionInfoSizeA(program, &ignored);
    ASSERT_NE(size, 0u) << program;
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(program, 0, size, info.data()));

    // Points into info once the root block is found, so info must stay alive and unchanged while
    // it is read.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    int major = std::atoi(kVersion);
    // Takes what follows the first dot, and atoi stops at the next character that is no digit, so
    // a version "2.7.1" gives major 2 and minor 7. kVersion must hold a dot.
    int minor = std::atoi(std::string(kVersion).substr(std::string(kVersion).find('.') + 1).c_str());
    // The major number fills the high 16 bits and the minor the low 16: 2.7 becomes 0x00020007.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(major << 16 | minor));
    EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(major << 16 | minor));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(StringValue(info, "FileVersion"), kVersion);
    EXPECT_EQ(StringValue(info, "ProductVersion"), kVersion);
    EXPECT_EQ(StringValue(info, "FileDescription"), "Vesk Schedule Service");
    EXPECT_EQ(StringValue(info, "OriginalFilename"), "VeskNT.exe");
    EXPECT_EQ(StringValue(info, "ProductName"), "VeskNT");
}

// An event of the program as the event log's readers show it: its message
// with its strings put in.
std::string Rendered(HMODULE module, DWORD id, std::vector<const char*> strings)
{
    // A message longer than this buffer makes the call fail, and so reads as "(no message ...)".
    char text[1024] = "";
    // With the argument array flag the last parameter is a plain array of pointers, hence the
    // cast. The system is not told how many there are, so strings must hold at least one for each
    // insert of the message.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, id,
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text,
                                  reinterpret_cast<va_list*>(const_cast<char**>(strings.data())));
    return length != 0 ? std::string(text, length) : "(no message " + std::to_string(id) + ")";
}

TEST(ProgramResourcesTest, EveryEventRendersAsTheTextTheSystemLogGetsNatively)
{
    const char* program = std::getenv("VESK_PROGRAM");
    ASSERT_NE(program, nullptr);
    // Mapped as data, the program's resources can be read without running its code or loading the
    // libraries it imports.
    HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << program;
    char expected[512];
    // The service's own events: both strings, in their order, a line each.
    EXPECT_EQ(Rendered(module, kEventProblem, {"VeskNT error: 6", "SetServiceStatus"}),
              "VeskNT error: 6\r\nSetServiceStatus\r\n");
    // The expected text comes from the printf format in the header and the rendered one from the
    // program's message resource, so a change to one without the other fails here. The message
    // adds the line end itself.
    std::snprintf(expected, sizeof expected, kEventTextTaskNotStarted, "C:\\Tools\\x.exe", "Access is denied. (0x5)");
    EXPECT_EQ(Rendered(module, kEventTaskNotStarted, {"C:\\Tools\\x.exe", "Access is denied. (0x5)"}),
              std::string(expected) + "\r\n");
    // A job's failure ends with where its output is, or with nothing.
    const char* output = " Its output is in \"C:\\Tools\\VeskNT\\Output\\20261223-1805-line12.txt\".";
    std::snprintf(expected, sizeof expected, kEventTextTaskFailed, "cmd /c exit 3", "exit code 3", "0.316", output);
    EXPECT_EQ(Rendered(module, kEventTaskFailed, {"cmd /c exit 3", "exit code 3", "0.316", output}),
              std::string(expected) + "\r\n");
    // The empty last string is still passed, because the message has an insert for it. The output
    // sentence above begins with its own space, so leaving it out leaves no gap.
    std::snprintf(expected, sizeof expected, kEventTextTaskTimedOut, "poll.exe", "90", "exit code 1460", "5400.012",
                  "");
    EXPECT_EQ(Rendered(module, kEventTaskTimedOut, {"poll.exe", "90", "exit code 1460", "5400.012", ""}),
              std::string(expected) + "\r\n");
    FreeLibrary(module);
}

TEST(ProgramResourcesTest, TheManifestAsksForNoElevationNorRedirectionAndNamesWindows7On)
{
    const char* program = std::getenv("VESK_PROGRAM");
    ASSERT_NE(program, nullptr);
    HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << program;
    // Windows looks for a program's own manifest under the number 1, so one stored under another
    // number would not take effect.
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(module, found);
    ASSERT_NE(loaded, nullptr);
    // Copied before the module is freed, since the locked pointer lies inside it. The length is
    // given because resource data need not end in a null.
    std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    FreeLibrary(module);
    // asInvoker: a requested level also ends the file and registry
    // virtualization that would hide a log in the VirtualStore.
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\" />"), std::string::npos);
    for (const char* windows : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a", "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
                                "1f676c76-80e1-4239-95bb-83d0f6d0da78", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) {
        // The element is matched as written, spacing and braces included, so reformatting the
        // manifest also fails this.
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + windows + "}\" />"), std::string::npos) << windows;
    }
    std::string version(kVersion);
    std::string quad = std::to_string(std::atoi(version.c_str())) + "." +
                       std::to_string(std::atoi(version.substr(version.find('.') + 1).c_str())) + ".0.0";
    EXPECT_NE(manifest.find("name=\"VeskNT\" version=\"" + quad + "\""), std::string::npos) << manifest;
}

}  // namespace
