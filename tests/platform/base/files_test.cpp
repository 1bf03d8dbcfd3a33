/*
 * Checks the JzBase path and system helpers through their C interface: file-name parsing into
 * caller buffers, folder lookup driven by environment variables, temporary files and UUIDs,
 * directory creation and deletion, and the local clock. The string helpers all take an input, a
 * caller-owned buffer and its size, and report success as 0, which is the shape the Call helper
 * wraps.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "JzBase.h"

namespace fs = std::filesystem;

namespace {

// Runs one of the path helpers in a 256-byte buffer, reports a nonzero return together with the
// input, and returns the text as a std::string so that cases can be compared with EXPECT_EQ.
std::string Call(int (*fn)(const char*, char*, size_t), const char* in) {
    char buf[256];
    EXPECT_EQ(fn(in, buf, sizeof buf), 0) << in;
    return buf;
}

TEST(FileNames, Helpers) {
    // Each row gives an input path and its three expected results. Separators become forward
    // slashes and repeats collapse, so "C:\\scans\\\\x.tar.gz" becomes "C:/scans/x.tar.gz". The
    // name is what follows the last slash, which is empty for "/a//b/". The suffix is only what
    // follows the last dot of that name, so "/dir.d/file" has none.
    struct Case {
        const char* path;
        const char* standard;
        const char* name;
        const char* suffix;
    } cases[] = {
        {"/a/b/c.jpg", "/a/b/c.jpg", "c.jpg", "jpg"},
        {"C:\\scans\\\\x.tar.gz", "C:/scans/x.tar.gz", "x.tar.gz", "gz"},
        {"/a//b/", "/a/b/", "", ""},
        {"noext", "noext", "noext", ""},
        {"/dir.d/file", "/dir.d/file", "file", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(JzBase_StandardiseFileName, c.path), c.standard);
        EXPECT_EQ(Call(JzBase_GetFileName, c.path), c.name);
        EXPECT_EQ(Call(JzBase_GetFileSuffix, c.path), c.suffix);
    }
    // The 9-character name and its terminator cannot fit in 4 bytes, so the helper must report
    // failure rather than hand back a cut name.
    char tiny[4];
    EXPECT_NE(JzBase_GetFileName("/a/long-name", tiny, sizeof tiny), 0);
}

TEST(Folders, FollowTheEnvironment) {
    // The config folder is given without a trailing slash and the documents folder with one. Both
    // come back ending in exactly one slash, and so does TMPDIR.
    setenv("SCANHOST_CONFIG_DIR", "/tmp/cfg-x", 1);
    setenv("SCANHOST_DOCUMENTS_DIR", "/tmp/docs-x/", 1);
    setenv("TMPDIR", "/tmp", 1);
    char buf[256];
    JzBase_GetConfigPath(buf, sizeof buf);
    EXPECT_STREQ(buf, "/tmp/cfg-x/");
    JzBase_GetDocumentsPath(buf, sizeof buf);
    EXPECT_STREQ(buf, "/tmp/docs-x/");
    JzBase_GetTmpPath(buf, sizeof buf);
    EXPECT_STREQ(buf, "/tmp/");
    unsetenv("SCANHOST_CONFIG_DIR");
    unsetenv("SCANHOST_DOCUMENTS_DIR");
}

TEST(Files, TemporaryNamesAreFreshAndUuidsUnique) {
    std::set<std::string> names, uuids;
    for (int i = 0; i < 50; ++i) {
        char buf[256];
        // Each call creates the file on disk, so it must exist here. Unlinking it right away keeps
        // the 50 rounds from leaving files behind, and the final set sizes prove that no name or
        // UUID repeats.
        ASSERT_EQ(JzBase_GetTmpFileName(".jpg", buf, sizeof buf), 0);
        EXPECT_TRUE(fs::exists(buf));
        EXPECT_EQ(fs::path(buf).extension(), ".jpg");
        names.insert(buf);
        unlink(buf);
        ASSERT_EQ(JzBase_GetUuid(buf, sizeof buf), 0);
        // 36 characters is the length of the hyphenated text form of a UUID.
        EXPECT_EQ(strlen(buf), 36u);
        uuids.insert(buf);
    }
    EXPECT_EQ(names.size(), 50u);
    EXPECT_EQ(uuids.size(), 50u);
}

TEST(Files, CreateDirWithParentsAndDelete) {
    // The process id in the folder name keeps parallel test runs apart.
    fs::path root = fs::temp_directory_path() / ("jzdir-" + std::to_string(getpid()));
    fs::path deep = root / "a" / "b" / "c";
    // One call must create all three missing levels under root. A second call on the existing
    // folder also succeeds.
    ASSERT_EQ(JzBase_CreateDir(deep.c_str()), 0);
    EXPECT_EQ(JzBase_CreateDir(deep.c_str()), 0);  // already there is fine
    fs::path f = deep / "f.txt";
    FILE* fp = fopen(f.c_str(), "w");
    ASSERT_TRUE(fp);
    fclose(fp);
    EXPECT_NE(JzBase_CreateDir(f.c_str()), 0);  // a file is in the way
    EXPECT_EQ(JzBase_DeleteFile(f.c_str()), 0);
    // Deleting a file that is already gone reports failure.
    EXPECT_NE(JzBase_DeleteFile(f.c_str()), 0);
    fs::remove_all(root);
}

TEST(LocalTime, FieldsAreInRange) {
    JzTime t;
    ASSERT_EQ(JzBase_GetLocalTime(&t), 0);
    // month runs from 1 to 12, day_of_week is at most 6 and millisecond at most 999. The year
    // check assumes a clock set to 2024 or later.
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_LE(t.day_of_week, 6);
    EXPECT_LE(t.millisecond, 999);
}

}  // namespace
