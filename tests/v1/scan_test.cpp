/*
 * Tests how scanned pages are stored, named, listed and announced by the legacy manager.
 * StoreScannedPage is driven directly with synthetic frames. The fixture tests scan through the
 * virtual scanner's eSCL devices, each test using a device of its own. They compare the folder's
 * image list, the stored bytes and the data URLs the receiver collected. DataUrlBytes turns an
 * announced URL back into bytes, so it can be compared with a stored file or measured with SizeOf.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "JzBase.h"
#include "JzImgFmt.h"
#include "legacy_fixture.h"
#include "v1/ImageFolder.h"
#include "v1/ScannedPage.h"

namespace {

// The bytes a data URL carries; empty when it is no Base64 JPEG URL.
std::vector<unsigned char> DataUrlBytes(const std::string& url) {
    const std::string prefix = "data:image/jpeg;base64,";
    // rfind at position 0 is a prefix test; any URL without the Base64 JPEG prefix yields empty
    // bytes.
    if (url.rfind(prefix, 0) != 0) return {};
    const char* text = url.c_str() + prefix.size();
    const size_t length = url.size() - prefix.size();
    size_t size = 0;
    // This first call, with no output buffer, is used to learn the decoded size before the vector
    // is allocated.
    if (JzBase_Base64Decode(text, length, nullptr, &size) != 0) return {};
    std::vector<unsigned char> bytes(size);
    if (JzBase_Base64Decode(text, length, bytes.data(), &size) != 0) return {};
    return bytes;
}

// A JPEG page goes out as the very bytes stored; another stored format is
// still announced as a JPEG of the same page. Grey pages are stored as colour.
TEST_F(LegacyTest, StoredPageAndItsDataUrl) {
    struct Case {
        const char* format;
        SANE_Frame frame;
        int stored_format;
        bool url_is_file;
    } const cases[] = {
        {"jpg", SANE_FRAME_RGB, JZ_FMT_JPG, true},
        {"jpg", SANE_FRAME_GRAY, JZ_FMT_JPG, true},
        {"png", SANE_FRAME_RGB, JZ_FMT_PNG, false},
    };
    // Both dimensions are odd, and bytes_per_line is exactly width times channels, so rows carry
    // no padding.
    constexpr int kWidth = 301, kHeight = 211;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.frame == SANE_FRAME_RGB ? " colour" : " grey"));
        const int channels = c.frame == SANE_FRAME_RGB ? 3 : 1;
        std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * kHeight * channels);
        // The varying byte pattern keeps the page from being flat.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 % 251);
        sane_image page{};
        page.header.format = c.frame;
        page.header.last_frame = SANE_TRUE;
        page.header.bytes_per_line = kWidth * channels;
        page.header.pixels_per_line = kWidth;
        page.header.lines = kHeight;
        page.header.depth = 8;
        page.data = rows.data();
        // Each case gets its own folder (jpg3/, jpg1/, png3/), so numbering starts at 1 and the
        // stored name is 1.<format>.
        const std::string folder =
            root_ + "/documents/" + c.format + std::to_string(channels) + "/";
        const ver_1::PagePlacement where{folder, c.format, "", false};

        ver_1::StoredPage stored;
        ASSERT_EQ(ver_1::StoreScannedPage(page, where, &stored), 0);
        EXPECT_EQ(stored.name, std::string("1.") + c.format);
        EXPECT_EQ(ver_1::ReadImageList(folder), ver_1::ImageList{stored.name});
        int format = 0;
        JzImageInfo info{};
        ASSERT_EQ(JzImgFmt_GetImgFmtType(stored.path.c_str(), &format), 0);
        EXPECT_EQ(format, c.stored_format);
        ASSERT_EQ(JzImgFmt_LoadImage(stored.path.c_str(), 0, &info, 0, 0, nullptr), 0);
        EXPECT_EQ(info.type, uint32_t{JZ_IMAGE_RGB});

        const std::vector<unsigned char> sent = DataUrlBytes(stored.data_url);
        std::vector<unsigned char> file;
        ASSERT_TRUE(ver_1::ReadWholeFile(stored.path, &file));
        // 0xFF 0xD8 opens every JPEG stream, so the URL holds a JPEG even for the png case.
        ASSERT_GT(sent.size(), 2u);
        EXPECT_EQ(sent[0], 0xFF);
        EXPECT_EQ(sent[1], 0xD8);
        // For jpg the URL carries the stored file's bytes exactly; for png it is a separate JPEG
        // encoding of the page.
        EXPECT_EQ(sent == file, c.url_is_file);
        const std::string sent_path = root_ + "/sent.jpg";
        WriteText(sent_path, std::string(sent.begin(), sent.end()));
        // Writing the decoded URL to a file lets SizeOf confirm it keeps the page's 301 by 211
        // size.
        EXPECT_EQ(SizeOf(sent_path), std::make_pair(kWidth, kHeight));
    }
}

// The next number is one past the largest number found among the names, compared numerically. So
// 3.jpg and 10.jpg give 11, not 4. x.jpg has no number and is skipped, while 2.png gives 3.png.
TEST(ImageNameTest, NextNameFollowsTheLargestNumber) {
    EXPECT_EQ(ver_1::NextImageName({}, "jpg"), "1.jpg");
    EXPECT_EQ(ver_1::NextImageName({"3.jpg", "10.jpg"}, "jpg"), "11.jpg");
    EXPECT_EQ(ver_1::NextImageName({"x.jpg", "2.png"}, "png"), "3.png");
}

TEST_F(LegacyTest, ScannedPagesGoIntoTheDeviceFolderAndList) {
    Start();
    Open("escl:https://192.168.1.1:443");
    ver_1::LegacyParams p;
    manager_->GetParams(&p);
    p.single = true;
    p.autofeeder = false;  // one sheet
    ASSERT_TRUE(manager_->SetParams(p));
    const auto pages = ScanAll();
    ASSERT_EQ(pages, std::vector<std::string>{"1.jpg"});
    const std::string folder = Folder(manager_->device_name());
    // The device name holds '/' and ':' yet names one folder right below the image folders.
    EXPECT_EQ(folder.find(root_ + "/documents/"), 0u);
    // Counts the slashes after root_ and the 11 characters of "/documents/"; exactly two are
    // allowed there, so the '/' in the device name adds no folder levels.
    EXPECT_EQ(std::count(folder.begin() + static_cast<long>(root_.size()) + 11, folder.end(), '/'),
              2);
    EXPECT_EQ(ver_1::ReadImageList(folder), pages);
    std::vector<unsigned char> stored;
    ASSERT_TRUE(ver_1::ReadWholeFile(folder + "1.jpg", &stored));
    // The one announced URL must decode to exactly the bytes of the stored 1.jpg.
    EXPECT_EQ(DataUrlBytes(image_urls_[0]), stored);
    EXPECT_GT(SizeOf(folder + "1.jpg").first, 0);
}

TEST_F(LegacyTest, InsertBeforePutsAScanInArrivalOrderOrAppends) {
    Start();
    Open("escl:https://192.168.1.2:443");
    ver_1::LegacyParams p;
    manager_->GetParams(&p);
    p.autofeeder = false;  // one sheet, two sides
    ASSERT_TRUE(manager_->SetParams(p));
    const std::string folder = Folder(manager_->device_name());
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) PutPage(folder, name, 8, 8);

    // Numbering continues past 3.jpg, so the two sides become 4.jpg and 5.jpg, and they enter the
    // list before 2.jpg in the order they arrived.
    auto pages = ScanAll("2.jpg", true);
    ASSERT_EQ(pages, (std::vector<std::string>{"4.jpg", "5.jpg"}));
    EXPECT_EQ(ver_1::ReadImageList(folder),
              (ver_1::ImageList{"1.jpg", "4.jpg", "5.jpg", "2.jpg", "3.jpg"}));

    // 9.jpg is not in the list, so this scan's 6.jpg and 7.jpg are appended at the end.
    pages = ScanAll("9.jpg", true);
    EXPECT_EQ(ver_1::ReadImageList(folder),
              (ver_1::ImageList{"1.jpg", "4.jpg", "5.jpg", "2.jpg", "3.jpg", "6.jpg", "7.jpg"}));
}

TEST_F(LegacyTest, EveryPageListedOnceWhileFolderOperationsRun) {
    Start();
    Open("escl:https://192.168.1.3:443");
    const std::string pid = manager_->device_name();
    ASSERT_TRUE(manager_->StartScan("", false));
    std::string url, name;
    ver_1::ImageList names;
    std::vector<std::string> urls;
    bool refused_all = true;
    // Each round tries every folder operation and a settings change while the scan started above
    // has not been finished. refused_all stays true only if every single call returned false.
    for (int round = 0; round < 200; ++round) {
        refused_all &= !manager_->GetImageByPid(pid, &names, &urls);
        refused_all &= !manager_->ExchangeFolderImage(pid, 0, 1);
        refused_all &= !manager_->DeleteFolderImage(pid, "1.jpg");
        refused_all &= !manager_->MergeHorizontal(pid, true, {0, 1}, &name, &url);
        refused_all &= !manager_->DeleteAllImage(pid);
        ver_1::LegacyParams p;
        refused_all &= !manager_->SetParams(p);
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits up to 60 seconds for the receiver to count a finish, then delivers the finish
        // message by hand, since the pump never does.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return finished_ > 0; });
    }
    manager_->OnScanFinishedMsg();
    EXPECT_TRUE(refused_all);
    const auto list = ver_1::ReadImageList(Folder(pid));
    // The device yields 20 pages. Each of 1.jpg to 20.jpg must be listed exactly once, in the
    // order the receiver announced them.
    ASSERT_EQ(list.size(), 20u);
    std::map<std::string, int> count;
    for (const auto& n : list) ++count[n];
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(count[std::to_string(i) + ".jpg"], 1) << i;
    EXPECT_EQ(images_, list);
}

}  // namespace
