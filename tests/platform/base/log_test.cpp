/*
 * Checks the JzBase log writer: how an overlong message is cut and marked, and how a full log file
 * is moved aside. The Log fixture points SCANHOST_CONFIG_DIR at an empty per-process folder, where
 * the writer keeps <process name>.log. LastLine rereads that whole file to return its newest line.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "JzBase.h"
#include "JzBaseStrings.h"

namespace fs = std::filesystem;

namespace {

class Log : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("log-" + std::to_string(getpid()));
        // The folder is removed and not recreated, so the writer has to create it on the first
        // write.
        fs::remove_all(dir_);
        setenv("SCANHOST_CONFIG_DIR", dir_.c_str(), 1);
        log_ = dir_ / (jzbase::ProcessName() + ".log");
    }
    void TearDown() override {
        unsetenv("SCANHOST_CONFIG_DIR");
        fs::remove_all(dir_);
    }
    std::string LastLine() {
        std::ifstream in(log_);
        std::string line, last;
        while (std::getline(in, line)) last = line;
        return last;
    }
    fs::path dir_, log_;
};

TEST_F(Log, LongTextIsCutAndMarked) {
    const std::string text(64 * 1024, 'h');
    // The formatted message is 7 bytes of "header " plus 65536 letters, 65543 bytes in all.
    // Keeping 4096 bytes leaves 61447 to report in the marker, and the 4200 limit leaves room for
    // the line prefix and the marker.
    ASSERT_EQ(JzBase_WriteInfo(8, "header %s", text.c_str()), 0);
    const std::string line = LastLine();
    EXPECT_LT(line.size(), 4200u);
    EXPECT_NE(line.find("[" + std::to_string(64 * 1024 + 7 - 4096) + " bytes cut]"),
              std::string::npos);
    // A cut never splits a UTF-8 sequence.
    const std::string chinese = std::string(4095, 'a') + "错误";
    // With 4095 single-byte letters first, a 4096-byte limit falls inside the first multi-byte
    // character. The whole sequence must be dropped, so a search for one of its bytes must find
    // nothing.
    ASSERT_EQ(JzBase_WriteInfo(8, "%s", chinese.c_str()), 0);
    EXPECT_EQ(LastLine().find("\xE9"), std::string::npos);
}

TEST_F(Log, FullFileMovesAsideKeepingOnePrevious) {
    const std::string text(4000, 'x');
    // 4400 lines of about 4 KB each make roughly 17.6 MB, more than two 8 MiB files. The file
    // therefore moves aside at least twice, yet the folder must end up holding only the log and
    // its .1 copy.
    for (int i = 0; i < 2 * 2200; ++i) ASSERT_EQ(JzBase_WriteInfo(8, "%d %s", i, text.c_str()), 0);
    const fs::path previous = log_.string() + ".1";
    ASSERT_TRUE(fs::exists(previous));
    // The previous file may run past 8 MiB by at most one line of about 4 KB.
    EXPECT_LE(fs::file_size(previous), 8u * 1024 * 1024 + 4200);
    EXPECT_LT(fs::file_size(log_), 8u * 1024 * 1024);
    // The newest line holds the bracketed first argument followed by the last index, 4399.
    EXPECT_NE(LastLine().find("[8] " + std::to_string(2 * 2200 - 1) + " x"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

}  // namespace
