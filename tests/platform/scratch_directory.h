// A fresh directory of real files for one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Ties a directory of real files to the fixture's life: SetUp makes it before the test body, which
// reaches files in it through PathOf, and TearDown deletes whatever is left.
class ScratchDirectoryTest : public ::testing::Test {
protected:
    std::filesystem::path directory_;

    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name lacks its suite's, so the clock's count also keeps apart tests of the
        // same name.
        directory_ = std::filesystem::temp_directory_path() /
                     (std::string("vesk-") + test->name() + "-" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(directory_);
    }

    void TearDown() override
    {
        std::error_code ignored;
        // With an error code this doesn't throw, so a leftover that cannot be deleted doesn't fail
        // the test.
        std::filesystem::remove_all(directory_, ignored);
    }

    std::string PathOf(const std::string& name) const { return (directory_ / name).string(); }

    static void WriteFile(const std::string& path, const std::string& content)
    {
        // Binary mode keeps "\n" one byte on Windows too.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        // A missing file reads as "", just like an empty one.
        content << in.rdbuf();
        return content.str();
    }
};
