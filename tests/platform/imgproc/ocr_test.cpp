// Text direction and searchable documents on rendered pages. These run the
// recognition engines for real and take seconds, so they are built only
// outside the sanitizer build.
#include <zip.h>

#include <thread>

#include "JzImgProc.h"
#include "page_fixture.h"

namespace {

using imgtest::Image;

// Deleter that lets a unique_ptr destroy the manager through the library call.
struct ManagerCloser {
    void operator()(JzOCRMgr m) const { JzImgProc_DestroyOCRMgr(m); }
};
using Manager = std::unique_ptr<JzOCRMgrObj, ManagerCloser>;

// On failure this records a test failure and returns an empty Manager, so callers still check it
// with ASSERT_TRUE.
Manager NewManager() {
    JzOCRMgr raw = nullptr;
    EXPECT_EQ(0, JzImgProc_CreateOCRMgr(&raw));
    return Manager(raw);
}

const std::vector<std::string> kEnglish = {
    "The quick brown fox jumps over the lazy dog.",
    "Scanning service invoices arrive every Monday.",
    "Please return the signed contract before June.",
    "Quarterly figures show steady growth in exports.",
    "Meeting notes were filed in the archive room.",
    "All pages must be straight and easy to read.",
};
const std::vector<std::string> kChinese = {
    "扫描服务每天处理大量文件和发票。", "请在六月之前寄回签好的合同。",
    "季度数据显示出口稳步增长。",       "会议记录已经存放在档案室里。",
    "所有页面都必须清晰易读。",         "我们的工作时间是周一到周五。",
};

// Renders a 180 by 120 mm grey page at 150 dpi, with a 12 mm left and top margin.
Image Page(const std::vector<std::string>& lines, const char* family, double pt = 14) {
    pagetest::PageLayout layout;
    layout.width_mm = 180;
    layout.height_mm = 120;
    layout.dpi = 150;
    layout.left_mm = 12;
    layout.top_mm = 12;
    layout.font_pt = pt;
    layout.family = family;
    layout.lines = lines;
    return pagetest::RenderPage(layout, JZ_IMAGE_GRAY);
}

// Whitespace is dropped so that Chinese words can be matched even when the extracted text has
// spaces or line breaks between characters. The cast avoids passing a negative char to isspace.
std::string Squeeze(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

TEST(OcrDirection, EnglishAndChinesePagesInAllFourTurns) {
    Manager manager = NewManager();
    ASSERT_TRUE(manager);
    struct Turn {
        int clockwise_quarters;
        int expected;
    };
    // A page turned a quarter to the right must be turned back to the left.
    const Turn turns[] = {{0, 0}, {1, 2}, {2, 4}, {3, 3}};
    for (bool chinese : {false, true}) {
        Image page = chinese ? Page(kChinese, "Noto Serif CJK SC") : Page(kEnglish, "DejaVu Serif");
        for (const Turn& t : turns) {
            SCOPED_TRACE(std::string(chinese ? "Chinese" : "English") + " turned " +
                         std::to_string(t.clockwise_quarters));
            // With no turn the original page is used, and turned stays empty.
            Image turned = t.clockwise_quarters
                               ? pagetest::QuarterTurns(page.get(), t.clockwise_quarters)
                               : nullptr;
            int direction = 0;
            ASSERT_EQ(0, JzImgProc_ImageTextDirectOCR(
                             manager.get(), turned ? turned.get() : page.get(), &direction));
            EXPECT_EQ(t.expected, direction);
        }
    }
}

class OcrDocument : public imgtest::ScratchTest {};

TEST_F(OcrDocument, SearchablePdfCarriesEnglishAndChineseWords) {
    // The test needs the pdftotext tool installed.
    ASSERT_TRUE(imgtest::HaveTool("pdftotext"));
    Manager manager = NewManager();
    ASSERT_TRUE(manager);
    std::vector<std::string> lines = {kEnglish[0], kChinese[0], kEnglish[2], kChinese[1]};
    Image page = Page(lines, "Noto Serif CJK SC", 16);
    // The extension is given in upper case, so the PDF output is expected to be chosen regardless
    // of case.
    std::string path = PathOf("page.PDF");
    ASSERT_EQ(0, JzImgProc_ImageOCRToFile(manager.get(), page.get(), 0, path.c_str()));
    std::string text = imgtest::RunTool("pdftotext -enc UTF-8 '" + path + "' -");
    for (const char* word : {"quick", "brown", "contract", "June"})
        EXPECT_NE(std::string::npos, text.find(word)) << text;
    std::string squeezed = Squeeze(text);
    // The Chinese words are searched for in the squeezed text, and the English words above in the
    // raw text.
    for (const char* word : {"扫描服务", "发票", "合同"})
        EXPECT_NE(std::string::npos, squeezed.find(word)) << text;
    // The page image is there: the PDF renders with dark text.
    EXPECT_NE(std::string::npos, imgtest::RunTool("pdfimages -list '" + path + "'").find("image"));
    // Nothing but the document is left in the folder.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_), {}));
}

// Reads one entry of a zip archive, here an OFD file. It returns an empty string if the archive
// will not open or the entry is missing, which makes the searches below fail. Reading stops when
// zip_fread returns 0 or a negative error.
std::string ZipEntry(const std::string& path, const char* name) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) return {};
    std::string out;
    if (zip_file_t* file = zip_fopen(zip, name, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(file, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        zip_fclose(file);
    }
    zip_close(zip);
    return out;
}

TEST_F(OcrDocument, OfdCarriesTheTextOverTheImage) {
    Manager manager = NewManager();
    ASSERT_TRUE(manager);
    Image page = Page({kEnglish[1], kChinese[2]}, "Noto Serif CJK SC", 18);
    std::string path = PathOf("page.ofd");
    ASSERT_EQ(0, JzImgProc_ImageOCRToFile(manager.get(), page.get(), 0, path.c_str()));
    std::string content = ZipEntry(path, "Doc_0/Pages/Page_0/Content.xml");
    EXPECT_NE(std::string::npos, content.find("ImageObject"));
    EXPECT_NE(std::string::npos, content.find("Fill=\"false\""));
    // The text of every text object, in order.
    std::string text;
    // Each search resumes one character after the previous match. The inner text of every TextCode
    // element is appended with no separator, so a phrase split across elements can still be found
    // whole.
    for (size_t at = content.find("<ofd:TextCode"); at != std::string::npos;
         at = content.find("<ofd:TextCode", at + 1)) {
        size_t begin = content.find('>', at) + 1;
        text += content.substr(begin, content.find("</ofd:TextCode>", begin) - begin);
    }
    for (const char* word : {"Scanning", "invoices", "Monday", "季度数据显示出口"})
        EXPECT_NE(std::string::npos, text.find(word)) << text;
    // The file still reads back as an image.
    JzImageInfo info{};
    // The OFD file is loaded as an image, and its width must equal the width of the rendered page.
    EXPECT_EQ(0, JzImgFmt_LoadImage(path.c_str(), 0, &info, 0, 0, nullptr));
    EXPECT_EQ(imgtest::Info(page.get()).width, info.width);
}

// An empty page has no text to find: no direction, and a document without
// text (its time is in the benchmark).
TEST_F(OcrDocument, EmptyPageHasNoDirectionAndNoText) {
    Manager manager = NewManager();
    ASSERT_TRUE(manager);
    Image blank = pagetest::Plain(1654, 2339, JZ_IMAGE_GRAY, 255, 200);
    int direction = 0;
    // The return code is not checked; only the direction must stay 0.
    JzImgProc_ImageTextDirectOCR(manager.get(), blank.get(), &direction);
    EXPECT_EQ(0, direction);
    std::string path = PathOf("blank.pdf");
    ASSERT_EQ(0, JzImgProc_ImageOCRToFile(manager.get(), blank.get(), 0, path.c_str()));
    EXPECT_EQ("", Squeeze(imgtest::RunTool("pdftotext '" + path + "' -")));
}

// One manager, used from one thread and then from another.
TEST_F(OcrDocument, ManagerMovesBetweenThreads) {
    Manager manager = NewManager();
    ASSERT_TRUE(manager);
    Image page = Page({kEnglish[3]}, "DejaVu Serif", 18);
    int results[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        std::string path = PathOf("t" + std::to_string(i) + ".pdf");
        // i and path are captured by value. Each worker is joined before the next one starts, so
        // the one manager is used by two different threads, never at the same time.
        std::thread worker([&, i, path] {
            results[i] = JzImgProc_ImageOCRToFile(manager.get(), page.get(), 0, path.c_str());
        });
        worker.join();
    }
    EXPECT_EQ(0, results[0]);
    EXPECT_EQ(0, results[1]);
}

}  // namespace
