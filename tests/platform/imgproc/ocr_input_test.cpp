// The OCR manager's refusals: cheap enough for every build, the sanitizer
// build included.
#include <cstdlib>
#include <filesystem>

#include "JzImgProc.h"
#include "page_fixture.h"

namespace {

using imgtest::Image;

class OcrInput : public imgtest::ScratchTest {};

TEST_F(OcrInput, MissingDataGivesNoManager) {
    const char* old = std::getenv("TESSDATA_PREFIX");
    // The old value is copied, because the pointer from getenv may no longer be valid after
    // setenv.
    std::string saved = old ? old : "";
    // The scratch folder holds no recognition data, so creating the manager must fail.
    setenv("TESSDATA_PREFIX", dir_.c_str(), 1);
    // The manager is primed with a non-null value so the check below proves that a failed call
    // resets it to nullptr.
    JzOCRMgr manager = reinterpret_cast<JzOCRMgr>(this);
    EXPECT_NE(0, JzImgProc_CreateOCRMgr(&manager));
    EXPECT_EQ(nullptr, manager);
    // The variable is restored, or removed if it was unset, so the tests that follow see the
    // original environment.
    if (old) {
        setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    } else {
        unsetenv("TESSDATA_PREFIX");
    }
    EXPECT_NE(0, JzImgProc_CreateOCRMgr(nullptr));
    EXPECT_NE(0, JzImgProc_DestroyOCRMgr(nullptr));
}

// Sizes no page has are refused before any engine runs; nothing is written.
TEST_F(OcrInput, RefusesUnusableImagesAndPaths) {
    JzOCRMgr manager = nullptr;
    ASSERT_EQ(0, JzImgProc_CreateOCRMgr(&manager));
    ASSERT_NE(nullptr, manager);
    Image one = pagetest::Plain(1, 1, JZ_IMAGE_RGB, 255);
    Image huge = pagetest::Plain(20000, 20000, JZ_IMAGE_BW, 255);
    Image page = pagetest::Plain(200, 200, JZ_IMAGE_GRAY, 255);
    // A 1 by 1 image and a 20000 by 20000 image are both refused by both calls, and direction
    // stays 0.
    for (JzImage image : {one.get(), huge.get()}) {
        int direction = 0;
        EXPECT_NE(0, JzImgProc_ImageTextDirectOCR(manager, image, &direction));
        EXPECT_EQ(0, direction);
        EXPECT_NE(0, JzImgProc_ImageOCRToFile(manager, image, 0, PathOf("a.pdf").c_str()));
    }
    // Output paths are refused when they end in .txt, when they are just "pdf" with no dot, when
    // they are empty and when they are null.
    EXPECT_NE(0, JzImgProc_ImageOCRToFile(manager, page.get(), 0, PathOf("a.txt").c_str()));
    EXPECT_NE(0, JzImgProc_ImageOCRToFile(manager, page.get(), 0, PathOf("pdf").c_str()));
    EXPECT_NE(0, JzImgProc_ImageOCRToFile(manager, page.get(), 0, ""));
    EXPECT_NE(0, JzImgProc_ImageOCRToFile(manager, page.get(), 0, nullptr));
    EXPECT_NE(0, JzImgProc_ImageOCRToFile(nullptr, page.get(), 0, PathOf("a.pdf").c_str()));
    EXPECT_NE(0, JzImgProc_ImageOCRToFile(manager, nullptr, 0, PathOf("a.pdf").c_str()));
    EXPECT_NE(0, JzImgProc_ImageTextDirectOCR(manager, page.get(), nullptr));
    EXPECT_NE(0, JzImgProc_ImageTextDirectOCR(nullptr, page.get(), nullptr));
    // None of the refused calls may leave a file in the scratch folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
    EXPECT_EQ(0, JzImgProc_DestroyOCRMgr(manager));
}

}  // namespace
