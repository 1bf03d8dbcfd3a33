// Cut-off and corrupted files of every format: recognised as nothing, loaded
// as nothing, never a crash (the sanitizer build checks for leaks too).
#include "test_support.h"

namespace {

using namespace imgtest;

// Parameterised by file extension. GoodFile saves a 97x61 synthetic page of the given type in the
// format chosen by the extension and returns the saved bytes for the tests to damage.
class DamagedFile : public ScratchTest, public testing::WithParamInterface<const char*> {
  protected:
    std::vector<uint8_t> GoodFile(uint32_t type) {
        Image page = Synthetic(97, 61, type);
        std::string path = PathOf(std::string("good.") + GetParam());
        EXPECT_EQ(0, JzImgFmt_SaveImage(page.get(), 0, nullptr, path.c_str()));
        return ReadFile(path);
    }
};

TEST_P(DamagedFile, CutShortIsNotAnImage) {
    for (uint32_t type : {uint32_t{JZ_IMAGE_RGB}, uint32_t{JZ_IMAGE_BW}}) {
        std::vector<uint8_t> good = GoodFile(type);
        ASSERT_GT(good.size(), 64u);
        size_t n = good.size();
        // The cuts fall at 0 and 3 bytes, at each quarter point and 8 bytes short of the end. Some
        // rounds therefore lose the header and others only the tail.
        for (size_t cut : {size_t{0}, size_t{3}, n / 4, n / 2, 3 * n / 4, n - 8}) {
            std::string path = PathOf(std::string("cut.") + GetParam());
            WriteFile(path, good.data(), cut);
            int code = -1;
            EXPECT_EQ(0, JzImgFmt_GetImgFmtType(path.c_str(), &code));
            // A cut file is reported as format code 0 with a success return, not as an error.
            EXPECT_EQ(0, code) << "cut at " << cut << " of " << n << ", type " << type;
            JzImage image = reinterpret_cast<JzImage>(1);
            // The handle starts non-null so that a failed load can be seen to reset it.
            EXPECT_NE(0, JzImgFmt_LoadImage(path.c_str(), 0, nullptr, 0, 1, &image))
                << "cut at " << cut << " of " << n;
            EXPECT_EQ(nullptr, image);
            JzImageInfo info{};
            // Asking only for the image info must fail on the cut file too.
            EXPECT_NE(0, JzImgFmt_LoadImage(path.c_str(), 0, &info, 0, 0, nullptr))
                << "cut at " << cut;
        }
    }
}

TEST_P(DamagedFile, CorruptedBytesNeverCrash) {
    std::vector<uint8_t> good = GoodFile(JZ_IMAGE_RGB);
    // A fixed seed makes the 40 rounds of damage the same on every run.
    uint32_t seed = 12345;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bad = good;
        // Round r damages 1 + r % 8 bytes. Xoring with a value from 1 to 255 always changes the
        // chosen byte.
        for (int i = 0; i < 1 + round % 8; ++i) {
            seed = seed * 1103515245 + 12345;
            bad[(seed >> 8) % bad.size()] ^= static_cast<uint8_t>(1 + (seed >> 24) % 255);
        }
        std::string path = PathOf(std::string("bad.") + GetParam());
        WriteFile(path, bad.data(), bad.size());
        int code = -1;
        JzImgFmt_GetImgFmtType(path.c_str(), &code);
        JzImage image = nullptr;
        // Either outcome is allowed. A successful load must give a non-empty image, which is then
        // destroyed, and a failed one must leave the handle null.
        if (JzImgFmt_LoadImage(path.c_str(), 0, nullptr, 0, 1, &image) == 0) {
            JzImageInfo info = Info(image);
            EXPECT_GT(info.width, 0u);
            JzBase_DestroyImage(image);
        } else {
            EXPECT_EQ(nullptr, image);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedFile,
                         testing::Values("jpg", "bmp", "png", "tif", "pdf", "ofd"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Names each instance after its extension, such as
                             // Formats/DamagedFile.CutShortIsNotAnImage/jpg.
                             return info.param;
                         });

TEST(Detect, NotImagesAndMissingFiles) {
    int code = -1;
    // A missing file gives code 0 and a success return. /dev/null with nowhere to put the code
    // reports failure.
    EXPECT_EQ(0, JzImgFmt_GetImgFmtType("/nonexistent/file.jpg", &code));
    EXPECT_EQ(0, code);
    EXPECT_NE(0, JzImgFmt_GetImgFmtType("/dev/null", nullptr));
    code = -1;
    EXPECT_EQ(0, JzImgFmt_GetImgFmtType("/dev/null", &code));
    EXPECT_EQ(0, code);
}

class DetectZip : public ScratchTest {};

TEST_F(DetectZip, AZipWithoutOfdXmlIsNotOfd) {
    std::string dir = PathOf("z");
    std::filesystem::create_directories(dir);
    WriteFile(dir + "/other.xml", reinterpret_cast<const uint8_t*>("<a/>"), 4);
    std::string zip = PathOf("plain.ofd");
    int status = -1;
    // Builds a real zip holding only other.xml with python3's zipfile module and gives it the .ofd
    // extension. The test therefore needs python3, and it checks that the extension alone does not
    // make a file count as OFD.
    RunTool("cd '" + dir + "' && python3 -c \"import zipfile; zipfile.ZipFile('" + zip +
                "','w').write('other.xml')\"",
            &status);
    ASSERT_EQ(0, status);
    int code = -1;
    JzImgFmt_GetImgFmtType(zip.c_str(), &code);
    EXPECT_EQ(0, code);
}

}  // namespace
