// What Explorer and inventory tools read of VeskNT.exe: its version
// resource, in the one version of the project.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "version.h"

namespace {

// Looks in the 040904B0 string table alone, so a value that is absent, empty or kept under another
// language and code page comes back as "(none)", and the caller's comparison then shows that text.
std::string StringValue(const std::vector<char>& info, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) {
        return "(none)";
    }
    // The length counts the terminating null, which is dropped here; the zero check above keeps
    // this subtraction from wrapping.
    return std::string(value, length - 1);
}

TEST(VersionResourceTest, TheProgramNamesItsVersionAndItself)
{
    const char* program = std::getenv("VESK_PROGRAM");
    ASSERT_NE(program, nullptr);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(program, &ignored);
    ASSERT_NE(size, 0u) << program;
    // Must outlive `fixed`, which VerQueryValueA points into this buffer.
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(program, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    int major = std::atoi(kVersion);
    // atoi stops at the first non-digit, so "2.7.1" gives major 2 and minor 7; without a dot,
    // find's npos + 1 wraps to 0 and minor equals major.
    int minor = std::atoi(std::string(kVersion).substr(std::string(kVersion).find('.') + 1).c_str());
    // Major sits in the high 16 bits and minor in the low: 2.7 is 0x00020007.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(major << 16 | minor));
    EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(major << 16 | minor));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(StringValue(info, "FileVersion"), kVersion);
    EXPECT_EQ(StringValue(info, "ProductVersion"), kVersion);
    EXPECT_EQ(StringValue(info, "FileDescription"), "Vesk Schedule Service");
    EXPECT_EQ(StringValue(info, "OriginalFilename"), "VeskNT.exe");
    EXPECT_EQ(StringValue(info, "ProductName"), "VeskNT");
}

}  // namespace
