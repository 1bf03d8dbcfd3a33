/*
 * Tests how device names become single path components and how the legacy manager keeps, loads and
 * saves per-device settings in the sandbox's config/config1.ini. The fixture tests call Start
 * before opening or saving anything. They then check three things: the settings held by the
 * manager, the text of the ini file, and the string values the settings pushed to the backend.
 * LastSet reads that last group back from RecordingSane by option title.
 */
#include <sys/stat.h>

#include <set>

#include "files/PathComponent.h"
#include "legacy_fixture.h"
#include "v1/LegacyParams.h"

namespace {

// Takes sane.mutex while reading string_sets. Later entries overwrite earlier ones in the loop, so
// for two sets of one title the second wins. When no set was recorded for the title, an empty
// string is returned.
std::string LastSet(RecordingSane& sane, const std::string& title) {
    std::lock_guard<std::mutex> lock(sane.mutex);
    std::string value;
    for (const auto& [t, v] : sane.string_sets)
        if (t == title) value = v;
    return value;
}

// Each text must become one component that no other text shares; seen catches collisions. For
// example, the name holding '/' and the same name with the slashes percent-encoded must give two
// different components.
TEST(PathComponentTest, NamesBecomeOneDistinctComponent) {
    const char* texts[] = {"escl:https://192.168.1.5:443",
                           "escl:https:%2F%2F192.168.1.5:443",
                           "..",
                           ".",
                           "...",
                           "%2E%2E",
                           "a\\b",
                           "a/b",
                           "JZ DS-520 USB",
                           "扫描仪"};
    std::set<std::string> seen;
    for (const char* text : texts) {
        const std::string c = SafePathComponent(text);
        EXPECT_TRUE(IsSinglePathComponent(c)) << text << " -> " << c;
        EXPECT_TRUE(seen.insert(c).second) << text << " shares " << c;
    }
    // Empty input and a 300-character name both map to the empty string, which the bad_names check
    // below rejects as a component.
    EXPECT_EQ(SafePathComponent(""), "");
    EXPECT_EQ(SafePathComponent(std::string(300, 'a')), "");
    const std::string bad_names[] = {
        "", ".", "..", "a/b", "/etc", "a\\b", std::string("a\0b", 3), std::string(300, 'x')};
    for (const auto& bad : bad_names) EXPECT_FALSE(IsSinglePathComponent(bad)) << bad;
}

// Once Dev A is open and its resolution changed to 300, the arrival of Dev B must neither switch
// devices nor reset the settings.
TEST_F(LegacyTest, SecondDeviceStaysClosedAndFirstKeepsSettings) {
    Start();
    const std::string names[] = {"Dev A", "Dev B"};
    Open(names[0]);
    ver_1::LegacyParams params;
    manager_->GetParams(&params);
    params.resolution = 300;
    ASSERT_TRUE(manager_->SetParams(params));
    manager_->OnDeviceArrivedMsg(names[1]);
    EXPECT_EQ(manager_->device_name(), names[0]);
    ASSERT_TRUE(manager_->GetParams(&params));
    EXPECT_EQ(params.resolution, 300);
    EXPECT_EQ(params.device, names[0]);

    // The departure of a device that is not open changes nothing; only the open device's departure
    // clears device_name.
    manager_->OnDeviceLeftMsg(names[1]);
    EXPECT_EQ(manager_->device_name(), names[0]);
    manager_->OnDeviceLeftMsg(names[0]);
    EXPECT_EQ(manager_->device_name(), "");
}

// Opening a device whose section is missing writes that section back with defaults. Only the
// permission bits are compared, through & 0777, and they must be owner read and write alone.
TEST_F(LegacyTest, MissingSectionGivesMissingDefaultsWrittenBack0600) {
    Start();
    Open("Dev A");
    const std::string ini = root_ + "/config/config1.ini";
    struct stat st {};
    ASSERT_EQ(stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ver_1::LegacyParams loaded;
    ver_1::LoadParams(&loaded, manager_->device_name());
    EXPECT_EQ(loaded.ftpPath, "");
    EXPECT_EQ(loaded.format, "jpg");
    EXPECT_EQ(loaded.uploadMode, 2);
    EXPECT_NE(ReadText(ini).find("ftpPath="), std::string::npos);
    EXPECT_EQ(LastSet(sane_, "颜色模式"), "256级灰度");
}

TEST_F(LegacyTest, UnknownTextsKeepFieldsAndAutoColourReadsAsColour) {
    // The device refuses changes to its colour mode and orientation, so they
    // keep "颜色自动识别" and a text the settings have no value for.
    Start();
    // Orientation 90 is saved before the device is opened, so opening loads it from the file.
    ver_1::LegacyParams stored;
    stored.orentation = 90;
    ASSERT_EQ(ver_1::SaveParams(stored, "Dev Locked"), 0);
    Open("Dev Locked");
    ver_1::LegacyParams params;
    ASSERT_TRUE(manager_->GetParams(&params));
    // The device keeps its auto colour text, which must read back as the colour value 2; SetParams
    // then writes 24位彩色 for it.
    EXPECT_EQ(params.pixel, 2);
    EXPECT_EQ(params.orentation, 90);
    ASSERT_TRUE(manager_->SetParams(params));
    EXPECT_EQ(LastSet(sane_, "颜色模式"), "24位彩色");
    EXPECT_EQ(LastSet(sane_, "文稿方向"), "90°");
}

// Each hostile name must round-trip to its own value without creating, or overwriting, a section
// of another name.
TEST_F(LegacyTest, SectionNamesCannotBreakTheFile) {
    Start();
    const std::string hostile[] = {"a]\nb=c", "x]\r\n[Dev A", "扫描仪 = 1", "[y]",
                                   "%5D",     " y",           "y "};
    int n = 0;
    for (const auto& name : hostile) {
        ver_1::LegacyParams p;
        // Resolutions 100 to 106 give every name a value the second loop can tell apart.
        p.resolution = 100 + n++;
        p.ftpPassword = "secret";
        EXPECT_EQ(ver_1::SaveParams(p, name), 0) << name;
    }
    n = 0;
    for (const auto& name : hostile) {
        ver_1::LegacyParams p;
        ver_1::LoadParams(&p, name);
        EXPECT_EQ(p.resolution, 100 + n++) << name;
    }
    ver_1::LegacyParams a;
    ver_1::LoadParams(&a, "Dev A");
    // Dev A still reads 200, not the 101 given to "x]\r\n[Dev A", so that name wrote no section
    // called Dev A.
    EXPECT_EQ(a.resolution, 200);
    ver_1::LegacyParams broken;
    broken.httpUrl = "http://h/\n[Dev A]\nresolution=1";
    // A value holding line breaks is refused with -1 instead of being written, and Dev A still
    // reads 200 afterwards.
    EXPECT_EQ(ver_1::SaveParams(broken, "z"), -1);
    ver_1::LoadParams(&a, "Dev A");
    EXPECT_EQ(a.resolution, 200);
    const std::string text = ReadText(root_ + "/config/config1.ini");
    // Neither a carriage return nor the text [y] may appear anywhere in the file, whatever the
    // section names held.
    EXPECT_EQ(text.find("\r"), std::string::npos);
    EXPECT_EQ(text.find("[y]"), std::string::npos);
}

}  // namespace
