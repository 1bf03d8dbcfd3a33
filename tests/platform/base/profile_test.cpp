/*
 * Checks the INI-style profile functions of JzBase: reading ints and strings with defaults,
 * writing single keys or whole sections, the mode of new files, what writes refuse, and removal of
 * files left by an interrupted write. Each test works on config2.ini in its own folder, named
 * after the process id and the test, which SetUp creates and TearDown removes. Read returns the
 * whole file so tests can compare exact text. GetString reads into a 256-byte buffer with "dflt"
 * as the default.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "JzBase.h"
#include "JzBaseStrings.h"

namespace fs = std::filesystem;

namespace {

class Profile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("profile-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = (dir_ / "config2.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Read() {
        std::ifstream in(file_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string GetString(const char* section, const char* key, const char* def = "dflt") {
        char buf[256];
        EXPECT_EQ(JzBase_GetProfileString(file_.c_str(), section, key, def, buf, sizeof buf), 0);
        return buf;
    }
    fs::path dir_;
    std::string file_;
};

TEST_F(Profile, MissingFileSectionOrKeyGivesDefault) {
    int v = 0;
    // With no file at all, both the int read and the string read still return 0 and hand back the
    // default.
    EXPECT_EQ(JzBase_GetProfileInt(file_.c_str(), "connect", "port", 38999, &v), 0);
    EXPECT_EQ(v, 38999);
    EXPECT_EQ(GetString("global", "file_save_path"), "dflt");
    std::ofstream(file_) << "[connect]\nport=40000\n";
    EXPECT_EQ(GetString("other", "port"), "dflt");
    EXPECT_EQ(GetString("connect", "host"), "dflt");
    std::string missing_dir = (dir_ / "no" / "such" / "x.ini").string();
    // A path whose folders do not exist also gives the default. Only the value is checked here,
    // not the return code.
    JzBase_GetProfileInt(missing_dir.c_str(), "connect", "port", 7, &v);
    EXPECT_EQ(v, 7);
}

TEST_F(Profile, RoundTripAndCaseInsensitiveNames) {
    ASSERT_EQ(JzBase_SetProfileInt(file_.c_str(), "connect", "port", 40000), 0);
    // The value holds UTF-8 text, a space and an '=' sign, and must read back unchanged. A reader
    // that split the line at any '=' after the key's own would break it.
    ASSERT_EQ(JzBase_SetProfileString(file_.c_str(), "global", "file_name_prefix", "扫描 a=b"), 0);
    int v = 0;
    // Section and key are looked up in a different letter case from the one they were written in.
    JzBase_GetProfileInt(file_.c_str(), "CONNECT", "Port", 1, &v);
    EXPECT_EQ(v, 40000);
    EXPECT_EQ(GetString("global", "file_name_prefix"), "扫描 a=b");
    struct stat st;
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // new profile files may hold credentials
}

TEST_F(Profile, SetKeepsEveryOtherLineAndReplacesInPlace) {
    // The starting file has a comment, a blank line between sections and an existing key in each
    // section.
    std::ofstream(file_) << "; comment\n[connect]\nport=1\nhost=127.0.0.1\n\n[global]\nkey=old\n";
    ASSERT_EQ(JzBase_SetProfileInt(file_.c_str(), "connect", "port", 2), 0);
    ASSERT_EQ(JzBase_SetProfileString(file_.c_str(), "connect", "new", "x"), 0);
    ASSERT_EQ(JzBase_SetProfileString(file_.c_str(), "global", "key", "new"), 0);
    ASSERT_EQ(JzBase_SetProfileString(file_.c_str(), "extra", "a", "b"), 0);
    // Expected result: port is replaced on its own line. The new key goes after the last key of
    // [connect] and before the blank line. [global] is edited in place, and the unknown section is
    // appended at the end with its key. The comment stays.
    EXPECT_EQ(Read(),
              "; comment\n[connect]\nport=2\nhost=127.0.0.1\nnew=x\n\n[global]\nkey=new\n"
              "[extra]\na=b\n");
}

TEST_F(Profile, RefusesLineBreaksAndWritesNothingToAMissingFolder) {
    // A line break in a value would start new lines in the file, so the value is refused before
    // anything is written. The file must still not exist afterwards.
    EXPECT_NE(JzBase_SetProfileString(file_.c_str(), "global", "k", "a\n[connect]\nport=1"), 0);
    EXPECT_FALSE(fs::exists(file_));
    std::string missing = (dir_ / "none" / "c.ini").string();
    EXPECT_NE(JzBase_SetProfileInt(missing.c_str(), "s", "k", 1), 0);
}

TEST_F(Profile, SectionSetWritesAllKeysOrNone) {
    // Key b exists before the section write, so it is replaced in place while a and c are appended
    // after it. The null value for c is written as an empty value.
    ASSERT_EQ(JzBase_SetProfileString(file_.c_str(), "dev", "b", "old"), 0);
    const char* keys[] = {"a", "b", "c"};
    const char* values[] = {"1", "2", nullptr};
    ASSERT_EQ(JzBase_SetProfileSection(file_.c_str(), "dev", keys, values, 3), 0);
    EXPECT_EQ(Read(), "[dev]\nb=2\na=1\nc=\n");
    const char* refused[] = {"x", "y\nz=1", "\r"};
    const char* one[] = {"9", "9", "9"};
    // One bad value, whether a line break or a lone carriage return, makes the whole call return
    // -1. A section name holding ']' does the same. After both refusals the file text is exactly
    // as before, so nothing is partly written.
    EXPECT_EQ(JzBase_SetProfileSection(file_.c_str(), "dev", keys, refused, 3), -1);
    EXPECT_EQ(JzBase_SetProfileSection(file_.c_str(), "d]ev", keys, one, 3), -1);
    EXPECT_EQ(Read(), "[dev]\nb=2\na=1\nc=\n");
}

TEST_F(Profile, LongValuesReadBackWhole) {
    const std::string value(1000, 'v');
    ASSERT_EQ(JzBase_SetProfileString(file_.c_str(), "global", "k", value.c_str()), 0);
    // The C++ jzbase::ProfileString returns the full 1000-character value. The C call into 16
    // bytes reports failure instead of cutting the value.
    EXPECT_EQ(jzbase::ProfileString(file_, "global", "k", "d"), value);
    EXPECT_EQ(jzbase::ProfileString(file_, "global", "missing", "d"), "d");
    char small[16];
    EXPECT_NE(JzBase_GetProfileString(file_.c_str(), "global", "k", "", small, sizeof small), 0);
}

TEST_F(Profile, LeftoversOfAnInterruptedSetAreRemovedAndNothingElse) {
    // Leftovers are the profile name plus a dot and six letters or digits. Five characters, a '-',
    // another base name or an extra prefix do not match. The folder whose suffix is six letters is
    // kept because it is not a file.
    const char* leftovers[] = {"config2.ini.Ab3xYz", "config2.ini.000000"};
    const char* others[] = {"config2.ini", "config2.ini.Ab3xY", "config2.ini.Ab3x-z",
                            "config.ini.Ab3xYz", "xconfig2.ini.Ab3xYz"};
    for (const char* name : leftovers) std::ofstream(dir_ / name) << "[global]\n";
    for (const char* name : others) std::ofstream(dir_ / name) << "[global]\n";
    fs::create_directory(dir_ / "config2.ini.folder");
    EXPECT_EQ(JzBase_RemoveProfileLeftovers(file_.c_str()), 0);
    for (const char* name : leftovers) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const char* name : others) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir_ / "config2.ini.folder"));
    // A profile path in a missing folder has nothing to clean and still reports 0.
    EXPECT_EQ(JzBase_RemoveProfileLeftovers((dir_ / "none" / "c.ini").c_str()), 0);
}

TEST_F(Profile, NonNumericIntGivesDefault) {
    std::ofstream(file_) << "[version]\nverNum=abc\n";
    int v = 0;
    // A value that is not a number gives the default rather than 0.
    JzBase_GetProfileInt(file_.c_str(), "version", "verNum", 2, &v);
    EXPECT_EQ(v, 2);
}

}  // namespace
