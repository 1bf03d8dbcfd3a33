#include <algorithm>
#include <map>

#include "legacy_fixture.h"

namespace {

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
    EXPECT_EQ(std::count(folder.begin() + static_cast<long>(root_.size()) + 11, folder.end(), '/'),
              2);
    EXPECT_EQ(ver_1::ReadImageList(folder), pages);
    EXPECT_EQ(image_urls_[0].rfind("data:image/jpeg;base64,/9j/", 0), 0u);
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

    auto pages = ScanAll("2.jpg", true);
    ASSERT_EQ(pages, (std::vector<std::string>{"4.jpg", "5.jpg"}));
    EXPECT_EQ(ver_1::ReadImageList(folder),
              (ver_1::ImageList{"1.jpg", "4.jpg", "5.jpg", "2.jpg", "3.jpg"}));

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
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return finished_ > 0; });
    }
    manager_->OnScanFinishedMsg();
    EXPECT_TRUE(refused_all);
    const auto list = ver_1::ReadImageList(Folder(pid));
    ASSERT_EQ(list.size(), 20u);
    std::map<std::string, int> count;
    for (const auto& n : list) ++count[n];
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(count[std::to_string(i) + ".jpg"], 1) << i;
    EXPECT_EQ(images_, list);
}

}  // namespace
