/*
 * Exercises the legacy manager's image-folder operations on real JPEG files in the sandbox:
 * listing, merging, splitting, reordering, saving, deleting, packing into documents, and refusing
 * names that point outside the folders. Each test works on the folder of device "Dev A", filled by
 * PutPage, which also appends each name to that folder's list file. In these tests new pages are
 * numbered on from the last one, so after three pages the first output is 4.jpg. A lowered
 * file-size limit makes pack writing fail part way through.
 */
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "JzImgFmt.h"
#include "legacy_fixture.h"
#include "support/command_output.h"

namespace {

class FolderTest : public LegacyTest {
  protected:
    void SetUp() override {
        LegacyTest::SetUp();
        // The manager is built before the folder path is taken; no device is opened, since the
        // folder operations here need only the pid.
        Start();
        folder_ = Folder(pid_);
    }
    // Three pages, 1000x600, 200x300 and 1000x600.
    void ThreePages() {
        PutPage(folder_, "1.jpg", 1000, 600);
        PutPage(folder_, "2.jpg", 200, 300);
        PutPage(folder_, "3.jpg", 1000, 600);
    }
    // Reads the list file directly, so a test can compare the stored order with what the manager
    // returned.
    ver_1::ImageList List() { return ver_1::ReadImageList(folder_); }

    std::string pid_ = "Dev A";
    std::string folder_;
};

TEST_F(FolderTest, ListingPrunesNamesOfMissingFiles) {
    ThreePages();
    // The file goes but its name stays in the list, leaving a stale entry the listing has to drop.
    std::filesystem::remove(folder_ + "2.jpg");
    ver_1::ImageList names;
    std::vector<std::string> urls;
    ASSERT_TRUE(manager_->GetImageByPid(pid_, &names, &urls));
    EXPECT_EQ(names, (ver_1::ImageList{"1.jpg", "3.jpg"}));
    EXPECT_EQ(urls.size(), 2u);
    // The pruned list is also written back to the folder's list file.
    EXPECT_EQ(List(), names);
}

TEST_F(FolderTest, MergeTakesPositionsInOrderAndSkipsBadOnes) {
    ThreePages();
    std::string name, url;
    // Positions index the list: {1, 0} puts 2.jpg (200x300) before 1.jpg (1000x600), so side by
    // side the width is 200+1000=1200 and the height the taller 600.
    ASSERT_TRUE(manager_->MergeHorizontal(pid_, true, {1, 0}, &name, &url));
    EXPECT_EQ(name, "4.jpg");
    EXPECT_EQ(SizeOf(folder_ + "4.jpg"), std::make_pair(1200, 600));
    ASSERT_TRUE(manager_->MergeHorizontal(pid_, false, {1, 0}, &name, &url));
    // Stacked, the width is the wider 1000 and the height 300+600=900.
    EXPECT_EQ(SizeOf(folder_ + name), std::make_pair(1000, 900));

    // Two out-of-range positions, an empty list and 600 repeated positions each produce no page,
    // yet the call still returns true with empty outputs.
    const std::vector<std::vector<int>> nothing = {{5, -1}, {}, std::vector<int>(600, 0)};
    for (const auto& positions : nothing) {
        ASSERT_TRUE(manager_->MergeHorizontal(pid_, true, positions, &name, &url));
        EXPECT_EQ(name, "");
        EXPECT_EQ(url, "");
    }
    // Only the two good merges added names: 3 + 2 = 5.
    EXPECT_EQ(List().size(), 5u);
}

TEST_F(FolderTest, MergePlacesThePagesInTheGivenOrder) {
    // Grey 0 makes 1.jpg black and 255 makes 2.jpg white, so {1, 0} puts the white page first.
    PutPage(folder_, "1.jpg", 10, 10, 0);
    PutPage(folder_, "2.jpg", 10, 10, 255);
    std::string name, url;
    ASSERT_TRUE(manager_->MergeHorizontal(pid_, true, {1, 0}, &name, &url));
    JzImage merged = nullptr;
    ASSERT_EQ(JzImgFmt_LoadImage((folder_ + name).c_str(), 0, nullptr, JZ_IMAGE_RGB, 1, &merged),
              0);
    uint8_t* data = nullptr;
    JzBase_GetImageData(merged, &data);
    // Three bytes per RGB pixel: offset 6 is x=2 in the first row, inside the left page, and
    // offset 51 is x=17, inside the right page that starts at x=10. Thresholds instead of exact
    // values allow for JPEG loss.
    EXPECT_GT(data[3 * 2], 200);  // left: the white page
    EXPECT_LT(data[3 * 17], 60);  // right: the black one
    JzBase_DestroyImage(merged);

    // Stacked, the narrow page leaves an area no page covers: it is white.
    PutPage(folder_, "4.jpg", 40, 10, 0);
    // Position 3 is the black 40x10 page 4.jpg and position 0 the black 10x10 page 1.jpg, so the
    // stack is 40 wide and 10+10=20 high.
    ASSERT_TRUE(manager_->MergeHorizontal(pid_, false, {3, 0}, &name, &url));
    ASSERT_EQ(JzImgFmt_LoadImage((folder_ + name).c_str(), 0, nullptr, JZ_IMAGE_RGB, 1, &merged),
              0);
    JzImageInfo info{};
    JzBase_GetImageInfo(merged, &info);
    EXPECT_EQ(info.width, 40u);
    EXPECT_EQ(info.height, 20u);
    JzBase_GetImageData(merged, &data);
    // Row 5 lies in the top page and row 15 in the bottom one; x=30 is past the bottom page's
    // 10-pixel width, so only uncovered area can be white there.
    EXPECT_LT(data[info.stride * 5 + 3 * 30], 60);    // the wide black page on top
    EXPECT_GT(data[info.stride * 15 + 3 * 30], 200);  // beside the narrow one below
    JzBase_DestroyImage(merged);
}

TEST_F(FolderTest, SplitSizesAndBadSplitPoints) {
    ThreePages();
    ver_1::ImageList names;
    std::vector<std::string> urls;
    // Splitting 3.jpg (1000x600) horizontally at x=400 gives widths 400 and 1000-400=600, each
    // keeping the full height.
    ASSERT_TRUE(manager_->Split(pid_, "3.jpg", true, 400, 0, &names, &urls));
    EXPECT_EQ(names, (ver_1::ImageList{"4.jpg", "5.jpg"}));
    EXPECT_EQ(SizeOf(folder_ + "4.jpg"), std::make_pair(400, 600));
    EXPECT_EQ(SizeOf(folder_ + "5.jpg"), std::make_pair(600, 600));
    // A vertical split uses the second coordinate: y=200 gives heights 200 and 600-200=400.
    ASSERT_TRUE(manager_->Split(pid_, "3.jpg", false, 0, 200, &names, &urls));
    EXPECT_EQ(SizeOf(folder_ + names[0]), std::make_pair(1000, 200));
    EXPECT_EQ(SizeOf(folder_ + names[1]), std::make_pair(1000, 400));
    // The source page stays in the list and both splits' outputs are appended after it.
    EXPECT_EQ(List(),
              (ver_1::ImageList{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg"}));

    // Zero, negative, exactly the page size (leaving an empty second part), far beyond it, and the
    // smallest int all give no pages in either direction. The smallest int is written as
    // -2147483647 - 1 because 2147483648 doesn't fit in an int literal.
    const int bad[][2] = {{0, 0}, {-5, -5}, {1000, 600}, {5000, 5000}, {-2147483647 - 1, 0}};
    for (const auto& at : bad) {
        for (bool horizontal : {true, false}) {
            ASSERT_TRUE(manager_->Split(pid_, "3.jpg", horizontal, at[0], at[1], &names, &urls));
            EXPECT_TRUE(names.empty()) << at[0] << "," << at[1];
        }
    }
    // No bad split point added a page, so the count stays at 7.
    EXPECT_EQ(List().size(), 7u);
}

TEST_F(FolderTest, ExchangeDeleteAndSave) {
    ThreePages();
    // Index 3 is one past the last of three pages and -1 is negative, so both swaps are refused
    // and the order is untouched.
    EXPECT_FALSE(manager_->ExchangeFolderImage(pid_, 0, 3));
    EXPECT_FALSE(manager_->ExchangeFolderImage(pid_, -1, 0));
    EXPECT_EQ(List(), (ver_1::ImageList{"1.jpg", "2.jpg", "3.jpg"}));
    // Valid indices swap the two names' places in the folder's list.
    EXPECT_TRUE(manager_->ExchangeFolderImage(pid_, 0, 2));
    EXPECT_EQ(List(), (ver_1::ImageList{"3.jpg", "2.jpg", "1.jpg"}));

    // Only the text after the first comma is decoded.
    EXPECT_TRUE(manager_->SaveImageData(pid_, "2.jpg", "data:x/y;base64,aGVsbG8="));
    // The decoded bytes replace the page as they are, with no check that they form an image.
    EXPECT_EQ(ReadText(folder_ + "2.jpg"), "hello");
    // A text that does not decode leaves the page as it was.
    EXPECT_FALSE(manager_->SaveImageData(pid_, "2.jpg", "data:,@@@@"));
    // An empty payload after the comma is refused as well, and the earlier content survives both
    // failures.
    EXPECT_FALSE(manager_->SaveImageData(pid_, "2.jpg", "data:image/jpeg;base64,"));
    EXPECT_EQ(ReadText(folder_ + "2.jpg"), "hello");

    // The first delete removes the name; a second delete of the same name fails.
    EXPECT_TRUE(manager_->DeleteFolderImage(pid_, "2.jpg"));
    EXPECT_FALSE(manager_->DeleteFolderImage(pid_, "2.jpg"));
    EXPECT_EQ(List(), (ver_1::ImageList{"3.jpg", "1.jpg"}));
    // DeleteAllImage empties the list and removes the page files.
    EXPECT_TRUE(manager_->DeleteAllImage(pid_));
    EXPECT_TRUE(List().empty());
    EXPECT_FALSE(Exists(folder_ + "1.jpg"));
}

// A file-size limit stands in for a full disk: writes past it fail.
class FileSizeLimit {
  public:
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process. Only the soft limit is lowered, so the destructor can raise it back up to the saved
    // value.
    explicit FileSizeLimit(rlim_t bytes) {
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the signal disposition, so no write can exceed the limit while
    // the default action is back.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*old_signal_)(int) = SIG_DFL;
};

TEST_F(FolderTest, APackThatDoesNotFitIsRefusedAndRemoved) {
    ThreePages();
    for (auto kind : {ver_1::PackKind::kPdf, ver_1::PackKind::kTiff, ver_1::PackKind::kOfd,
                      ver_1::PackKind::kZip}) {
        const std::string out = root_ + "/full-disk.pack";
        // A first write with no limit measures the full size of this kind of pack; two thirds of
        // it is then the room allowed.
        ASSERT_TRUE(manager_->WritePack(kind, pid_, out));
        const auto whole = std::filesystem::file_size(out);
        std::filesystem::remove(out);
        bool written = true;
        {
            // Room for part of the document: the first pages go in, the end does not.
            FileSizeLimit limit(whole * 2 / 3);
            // The limit ends with its scope, before the checks below touch the file system.
            written = manager_->WritePack(kind, pid_, out);
        }
        EXPECT_FALSE(written) << static_cast<int>(kind);
        // A failed write must not leave a partial file at the target path.
        EXPECT_FALSE(Exists(out)) << static_cast<int>(kind);
    }
}

TEST_F(FolderTest, PacksOpenInTheirReaders) {
    std::string text;
    // With no pages yet the PDF pack is refused and the output text stays empty.
    EXPECT_FALSE(manager_->PackBase64(ver_1::PackKind::kPdf, pid_, &text));
    EXPECT_EQ(text, "");
    ThreePages();
    const std::string out = root_ + "/pack.";
    ASSERT_TRUE(manager_->WritePack(ver_1::PackKind::kPdf, pid_, out + "pdf"));
    const std::string pdf = testsupport::CommandOutput("pdfinfo " + out + "pdf 2>&1");
    const size_t pages = pdf.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << pdf;
    // The number starts six characters past "Pages:", and strtol skips the spaces before it.
    EXPECT_EQ(std::strtol(pdf.c_str() + pages + 6, nullptr, 10), 3) << pdf;
    ASSERT_TRUE(manager_->WritePack(ver_1::PackKind::kTiff, pid_, out + "tif"));
    // grep -c counts the lines naming an image width, one per TIFF directory, so three pages give
    // "3" and a newline.
    EXPECT_EQ(
        testsupport::CommandOutput("tiffinfo " + out + "tif 2>/dev/null | grep -c 'Image Width'"),
        "3\n");
    ASSERT_TRUE(manager_->WritePack(ver_1::PackKind::kZip, pid_, out + "zip"));
    const std::string zip = testsupport::CommandOutput("unzip -l " + out + "zip");
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
        EXPECT_NE(zip.find(name), std::string::npos) << zip;
    ASSERT_TRUE(manager_->WritePack(ver_1::PackKind::kOfd, pid_, out + "ofd"));
    // SizeOf loads the OFD output as an image and reads the first page's 1000x600 size.
    EXPECT_EQ(SizeOf(out + "ofd"), std::make_pair(1000, 600));

    std::vector<unsigned char> bytes;
    ASSERT_TRUE(manager_->PackBytes(ver_1::PackKind::kZip, pid_, &bytes));
    // A zip archive starts with the letter P.
    EXPECT_EQ(bytes[0], 'P');
    ASSERT_TRUE(manager_->PackBase64(ver_1::PackKind::kPdf, pid_, &text));
    // rfind from position 0 tests only for a prefix.
    EXPECT_EQ(text.rfind("JVBERi", 0), 0u);
    // Packing to bytes or to text must leave no temporary files in the sandbox tmp folder.
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/tmp"));
}

TEST_F(FolderTest, HostileNamesStayInsideTheImageFolders) {
    ThreePages();
    const std::string canary = root_ + "/canary.jpg";
    // The canary sits at the sandbox root, outside the documents folder, within reach of the
    // relative names below; its bytes must come through unchanged.
    PutPage(root_ + "/", "canary.jpg", 4, 4);
    const std::string before = ReadText(canary);
    const std::string hostile[] = {"../x",
                                   "/etc",
                                   "a/b",
                                   "..",
                                   "",
                                   std::string("a\0b", 3),
                                   std::string(300, 'n'),
                                   "../../canary.jpg",
                                   "../canary.jpg"};
    std::string s;
    ver_1::ImageList names;
    std::vector<std::string> urls;
    std::vector<unsigned char> bytes;
    for (const auto& bad : hostile) {
        // Each hostile string is tried once as the pid with an ordinary page name, and once as the
        // page name under the real pid.
        for (const std::string& pid : {bad, pid_}) {
            const std::string image = pid == pid_ ? bad : "1.jpg";
            manager_->GetImageByPid(pid, &names, &urls);
            manager_->GetImageByName(pid, image, &s);
            EXPECT_EQ(s, "") << pid << " " << image;
            manager_->SaveImageData(pid, image, "aGVsbG8=");
            manager_->DeleteFolderImage(pid, image);
            manager_->Split(pid, image, true, 2, 2, &names, &urls);
            manager_->MergeHorizontal(pid, true, {0}, &s, &s);
            manager_->ExchangeFolderImage(pid, 0, 1);
            manager_->PackBytes(ver_1::PackKind::kZip, pid, &bytes);
            manager_->GetSerialNumber(pid, &s);
            // DeleteAllImage runs only for hostile pids, so the real folder keeps its pages for
            // the later rounds.
            if (pid != pid_) manager_->DeleteAllImage(pid);
        }
    }
    EXPECT_EQ(ReadText(canary), before);
    // Nothing new beside the documents folder, and nothing new outside the image folders.
    std::vector<std::string> top;
    // The root should hold only what the fixture made, the canary, and the list file its PutPage
    // wrote at the root.
    for (const auto& e : std::filesystem::directory_iterator(root_))
        top.push_back(e.path().filename());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"canary.jpg", "config", "devices.json", "documents",
                                             "images.txt", "tmp"}));
    const std::string images = root_ + "/documents/v1_tests";
    // Every path under documents must lie inside the v1_tests image root.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_ + "/documents"))
        EXPECT_EQ(e.path().string().rfind(images, 0), 0u) << e.path();
}

}  // namespace
