// Multi-page writers, checked with independent tools: pdfinfo, pdfimages and
// pdftoppm for PDF, tiffinfo for TIFF, file(1) for single images, and for OFD
// an XML walk of the package down to every image, which our reader loads.
#include <zip.h>

#include <fstream>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "test_support.h"

namespace {

using namespace imgtest;

// The text with every run of blanks made one space, so tool output can be
// matched without caring for column alignment.
std::string Squash(const std::string& text) {
    // Spaces and tabs collapse into one space while newlines stay, so "a \t  b" becomes "a b" and
    // tool output can still be searched line by line.
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() == ' ') continue;
            c = ' ';
        }
        out += c;
    }
    return out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Each search resumes one character after the last match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct PageCase {
    uint32_t width, height, type, dpi;
};

// Letter at 100 dpi in colour, at 200 dpi in 1-bit, and A4 at 75 dpi in grey.
const PageCase kPages[] = {
    {850, 1100, JZ_IMAGE_RGB, 100}, {1700, 2200, JZ_IMAGE_BW, 200}, {620, 877, JZ_IMAGE_GRAY, 75}};

class Writers : public ScratchTest {
  protected:
    // The writer is chosen from the path's extension (format 0), and the three kPages are written
    // in order. Failures are recorded rather than fatal, and the path is returned even when
    // opening failed, so the caller's checks still report.
    std::string WriteDocument(const char* name, const JzSaveOptions* options = nullptr) {
        std::string path = PathOf(name);
        JzImageWriter writer = nullptr;
        EXPECT_EQ(0, JzImgFmt_OpenImageWriter(path.c_str(), 0, &writer));
        if (!writer) return path;
        for (const PageCase& p : kPages) {
            Image page = Synthetic(p.width, p.height, p.type, p.dpi);
            EXPECT_EQ(0, JzImgFmt_SaveImageToWriter(writer, page.get(), options));
        }
        EXPECT_EQ(0, JzImgFmt_CloseImageWriter(writer));
        return path;
    }
};

TEST_F(Writers, PdfPagesSizesAndEncodings) {
    if (!HaveTool("pdfinfo") || !HaveTool("pdfimages")) GTEST_SKIP() << "poppler-utils missing";
    std::string path = WriteDocument("doc.pdf");
    int status = -1;
    std::string info = Squash(RunTool("pdfinfo -f 1 -l 3 '" + path + "'", &status));
    ASSERT_EQ(0, status) << info;
    EXPECT_NE(std::string::npos, info.find("Pages: 3")) << info;
    // Page size is pixels / dpi * 72 points. 850 / 100 and 1700 / 200 are both 8.5 in, or 612 pt.
    // 620 / 75 * 72 = 595.2 and 877 / 75 * 72 = 841.92.
    EXPECT_NE(std::string::npos, info.find("Page 1 size: 612 x 792 pts")) << info;
    EXPECT_NE(std::string::npos, info.find("Page 2 size: 612 x 792 pts")) << info;
    EXPECT_NE(std::string::npos, info.find("Page 3 size: 595.2 x 841.92 pts")) << info;
    EXPECT_EQ(std::string::npos, info.find("Syntax Error")) << info;

    std::string images = Squash(RunTool("pdfimages -list '" + path + "'", &status));
    ASSERT_EQ(0, status) << images;
    // pdfimages -list columns run page, number, type, width, height, colour, components, bits per
    // component and encoding. Colour and grey pages must be JPEG-coded and the 1-bit page
    // CCITT-coded.
    EXPECT_NE(std::string::npos, images.find(" 1 0 image 850 1100 rgb 3 8 jpeg ")) << images;
    EXPECT_NE(std::string::npos, images.find(" 2 1 image 1700 2200 gray 1 1 ccitt ")) << images;
    EXPECT_NE(std::string::npos, images.find(" 3 2 image 620 877 gray 1 8 jpeg ")) << images;
}

// Reads a binary PNM (P4 or P5) written by the poppler tools.
bool ReadPnm(const std::string& path, std::string& magic, uint32_t& w, uint32_t& h,
             std::vector<uint8_t>& pixels) {
    // Header fields are read with >>; only P5 carries a maximum value. One whitespace byte ends
    // the header. P4 rows are padded to whole bytes. Returns false when parsing failed or the data
    // is shorter than the header claims.
    std::vector<uint8_t> bytes = ReadFile(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    in >> magic >> w >> h;
    if (magic == "P5") {
        uint32_t max = 0;
        in >> max;
    }
    in.get();
    size_t size = magic == "P4" ? size_t{(w + 7) / 8} * h : size_t{w} * h;
    size_t at = static_cast<size_t>(in.tellg());
    if (!in || at + size > bytes.size()) return false;
    pixels.assign(bytes.begin() + at, bytes.begin() + at + size);
    return true;
}

TEST_F(Writers, PdfOneBitPageDecodesAndRendersToThePage) {
    if (!HaveTool("pdfimages") || !HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
    std::string path = WriteDocument("doc.pdf");
    Image page = Synthetic(1700, 2200, JZ_IMAGE_BW, 200);
    // Reads the source bit with the same bit order as Synthetic, where 1 is black, as in PBM.
    auto black = [&](uint32_t x, uint32_t y) {
        return (Row(page.get(), y)[x / 8] >> (7 - x % 8)) & 1;
    };

    // Poppler's CCITT decoder gives back exactly our bits (PBM: 1 = black).
    int status = -1;
    RunTool("pdfimages -f 2 -l 2 '" + path + "' '" + PathOf("img") + "'", &status);
    ASSERT_EQ(0, status);
    std::string magic;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> pixels;
    // pdfimages numbers extracted images from 000 under the given prefix; only page 2 was
    // extracted.
    ASSERT_TRUE(ReadPnm(PathOf("img-000.pbm"), magic, w, h, pixels));
    ASSERT_EQ(1700u, w);
    ASSERT_EQ(2200u, h);
    size_t wrong = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            wrong +=
                black(x, y) != ((pixels[size_t{y} * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1);
    EXPECT_EQ(0u, wrong);

    // Rendered at the page's resolution, the page is the image. Poppler's
    // image scaler softens single-pixel detail, so only pixels at least two
    // pixels away from any edge of the pattern are compared.
    RunTool("pdftoppm -f 2 -l 2 -r 200 -gray '" + path + "' '" + PathOf("render") + "'", &status);
    ASSERT_EQ(0, status);
    // pdftoppm names its output after the page number, here 2.
    ASSERT_TRUE(ReadPnm(PathOf("render-2.pgm"), magic, w, h, pixels));
    ASSERT_EQ(1700u, w);
    ASSERT_EQ(2200u, h);
    size_t compared = 0;
    wrong = 0;
    for (uint32_t y = 2; y + 2 < h; ++y)
        for (uint32_t x = 2; x + 2 < w; ++x) {
            // Keeps pixels at least two away from every 16-pixel checker border and on diagonals
            // with (x + y) % 7 equal to 3 or 4. Those diagonals are three steps from the stroke at
            // residue 0, so no stroke lies within two pixels horizontally or vertically. Black
            // must render at 64 or darker, white at 192 or lighter.
            bool calm = x % 16 >= 2 && x % 16 < 14 && y % 16 >= 2 && y % 16 < 14 &&
                        ((x + y) % 7 == 3 || (x + y) % 7 == 4);
            if (!calm) continue;
            ++compared;
            uint8_t v = pixels[size_t{y} * w + x];
            wrong += black(x, y) ? v > 64 : v < 192;
        }
    // Guards against the filter leaving too few pixels to prove anything: at least a tenth of the
    // page must be compared.
    EXPECT_GT(compared, size_t{w} * h / 10);
    EXPECT_EQ(0u, wrong);
}

TEST_F(Writers, TiffPagesWithEachCompression) {
    if (!HaveTool("tiffinfo")) GTEST_SKIP() << "libtiff-tools missing";
    std::string path = PathOf("doc.tif");
    JzImageWriter writer = nullptr;
    ASSERT_EQ(0, JzImgFmt_OpenTiffWriter(path.c_str(), &writer));
    // Four RGB pages use compressions 1, 5, 7 and 4; the expected list shows the Group 4 page
    // coded as CCITT. A 1-bit page with no options then expects Group 4 as well.
    const int compressions[] = {1, 5, 7, 4};
    for (int c : compressions) {
        Image page = Synthetic(300, 200, JZ_IMAGE_RGB, 150);
        JzSaveOptions options{80, c, 70};
        EXPECT_EQ(0, JzImgFmt_SaveImageToWriter(writer, page.get(), &options)) << c;
    }
    Image bw = Synthetic(300, 200, JZ_IMAGE_BW, 150);
    EXPECT_EQ(0, JzImgFmt_SaveImageToTiffWriter(writer, bw.get(), nullptr));
    // Closing with the PDF function must fail without closing the TIFF writer, which the next line
    // still closes successfully.
    EXPECT_NE(0, JzImgFmt_ClosePdfImageWriter(writer)) << "a TIFF writer is not a PDF writer";
    ASSERT_EQ(0, JzImgFmt_CloseTiffWriter(writer));

    int status = -1;
    std::string info = RunTool("tiffinfo '" + path + "'", &status);
    ASSERT_EQ(0, status) << info;
    EXPECT_EQ(5u, Count(info, "TIFF Directory at offset"));
    std::vector<std::string> schemes;
    const std::string label = "Compression Scheme: ";
    // Collects each directory's scheme text up to the end of its line, in file order.
    for (size_t at = info.find(label); at != std::string::npos; at = info.find(label, at + 1)) {
        size_t begin = at + label.size();
        schemes.push_back(info.substr(begin, info.find('\n', begin) - begin));
    }
    std::vector<std::string> want = {"None", "LZW", "JPEG", "CCITT Group 4", "CCITT Group 4"};
    EXPECT_EQ(want, schemes) << info;
    EXPECT_NE(std::string::npos, info.find("Resolution: 150, 150 pixels/inch")) << info;

    JzImageInfo first{};
    // An info-only load reads just the first directory: the 300-pixel-wide uncompressed RGB page.
    ASSERT_EQ(0, JzImgFmt_LoadImage(path.c_str(), JZ_FMT_TIF, &first, 0, 0, nullptr));
    EXPECT_EQ(300u, first.width);
    EXPECT_EQ(uint32_t{JZ_IMAGE_RGB}, first.type);
}

TEST_F(Writers, SingleImagesAreWhatFileSaysTheyAre) {
    if (!HaveTool("file")) GTEST_SKIP() << "file missing";
    struct Case {
        const char* ext;
        uint32_t type;
        const char* says;
    } cases[] = {{"jpg", JZ_IMAGE_RGB,
                  "JPEG image data, JFIF standard 1.01, resolution (DPI), density 300x300"},
                 {"png", JZ_IMAGE_BW, "PNG image data, 64 x 48, 1-bit grayscale"},
                 {"bmp", JZ_IMAGE_RGB, "PC bitmap, Windows 3.x format, 64 x 48 x 24"},
                 {"tif", JZ_IMAGE_GRAY, "TIFF image data, little-endian"},
                 {"pdf", JZ_IMAGE_RGB, "PDF document, version 1.4"},
                 {"ofd", JZ_IMAGE_RGB, "Zip archive data"}};
    for (const Case& c : cases) {
        Image page = Synthetic(64, 48, c.type);
        std::string path = PathOf(std::string("one.") + c.ext);
        ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), 0, nullptr, path.c_str()));
        std::string said = RunTool("file -b '" + path + "'");
        // Only a substring must match, so extra details file prints around it do not matter.
        EXPECT_NE(std::string::npos, said.find(c.says)) << c.ext << ": " << said;
    }
}

// --- OFD package walk ------------------------------------------------------

struct ZipCloser {
    // Closes the archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Returns an empty string when the entry is missing or cannot be opened. The size comes from
// zip_stat.
std::string Entry(zip_t* zip, const std::string& name) {
    zip_stat_t st;
    if (zip_stat(zip, name.c_str(), 0, &st) != 0) return {};
    zip_file_t* f = zip_fopen(zip, name.c_str(), 0);
    if (!f) return {};
    std::string out(st.size, '\0');
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    return out;
}

pugi::xml_node Find(pugi::xml_node node, const char* path) {
    return node.first_element_by_path(path);
}

// Every byte of a BMP: header, bottom-up rows in blue-green-red order, zero
// row padding. Widths give each padding length and a lone pixel, and the wide
// page spans several of the writer's blocks.
TEST_F(Writers, BmpBytesAreExact) {
    struct Case {
        uint32_t w, h, type;
    };
    const Case cases[] = {{1, 3, JZ_IMAGE_RGB},  {2, 2, JZ_IMAGE_RGB}, {3, 2, JZ_IMAGE_RGB},
                          {5, 3, JZ_IMAGE_GRAY}, {9, 2, JZ_IMAGE_BW},  {5000, 150, JZ_IMAGE_RGB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " type " << c.type);
        Image page = Synthetic(c.w, c.h, c.type, 200);
        std::string path = PathOf("exact.bmp");
        ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), 0, nullptr, path.c_str()));
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        auto u32 = [&](size_t at) {
            return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24;
        };
        // Bits per pixel. Grey uses a 256-entry palette and 1-bit a 2-entry one; 24-bit has none.
        const uint32_t bits = c.type == JZ_IMAGE_RGB ? 24 : c.type == JZ_IMAGE_GRAY ? 8 : 1;
        const uint32_t palette = bits == 24 ? 0 : 1u << bits;
        // Rows are padded to multiples of 4 bytes. A 1-pixel RGB row is (24 + 31) / 32 * 4 = 4
        // bytes, a 5-pixel grey row 8, and a 9-pixel 1-bit row 4.
        const uint32_t row_bytes = (c.w * bits + 31) / 32 * 4;
        // 54 is the 14-byte file header plus the 40-byte info header; palette entries are 4 bytes
        // each.
        const uint32_t offset = 54 + palette * 4;
        ASSERT_EQ(size_t{offset} + row_bytes * c.h, file.size());
        EXPECT_EQ('B', file[0]);
        EXPECT_EQ('M', file[1]);
        EXPECT_EQ(file.size(), u32(2));
        EXPECT_EQ(0u, u32(6));
        EXPECT_EQ(offset, u32(10));
        EXPECT_EQ(40u, u32(14));
        EXPECT_EQ(c.w, u32(18));
        EXPECT_EQ(c.h, u32(22));
        // Planes (1) in the low 16 bits and bits per pixel in the high 16.
        EXPECT_EQ(1u | bits << 16, u32(26));
        EXPECT_EQ(0u, u32(30));
        EXPECT_EQ(row_bytes * c.h, u32(34));
        EXPECT_EQ(7874u, u32(38));  // 200 dpi in pixels per metre
        EXPECT_EQ(7874u, u32(42));
        EXPECT_EQ(palette, u32(46));
        EXPECT_EQ(0u, u32(50));
        for (uint32_t i = 0; i < palette; ++i) {
            // In the 1-bit palette, index 0 is white and 1 black, so the page's bits are stored
            // unchanged. The grey palette maps each index to its own level.
            const uint32_t v = bits == 1 ? (i == 0 ? 255 : 0) : i;
            ASSERT_EQ(v | v << 8 | v << 16, u32(54 + i * 4)) << "palette " << i;
        }
        const uint32_t used = (c.w * bits + 7) / 8;
        for (uint32_t y = 0; y < c.h; ++y) {
            // Rows are stored bottom-up, so file row y holds page row h - 1 - y.
            const uint8_t* src = Row(page.get(), c.h - 1 - y);
            const uint8_t* row = file.data() + offset + size_t{row_bytes} * y;
            for (uint32_t i = 0; i < used; ++i) {
                // i - i % 3 is the start of the pixel, and + 2 - i % 3 reverses the channel order,
                // so the file's first byte of a pixel is the source's third (blue).
                const uint8_t want = bits == 24 ? src[i - i % 3 + 2 - i % 3] : src[i];
                ASSERT_EQ(want, row[i]) << "row " << y << " byte " << i;
            }
            for (uint32_t i = used; i < row_bytes; ++i)
                ASSERT_EQ(0, row[i]) << "padding of row " << y;
        }
    }
}

TEST_F(Writers, OfdPackageIsCompleteAndEveryPageLoads) {
    std::string path = WriteDocument("doc.ofd");
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(
        zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    ASSERT_TRUE(zip) << error;

    pugi::xml_document root, doc, res;
    ASSERT_TRUE(root.load_string(Entry(zip.get(), "OFD.xml").c_str()));
    // Every OFD.xml must declare this namespace URI for the ofd prefix, because the lookups below
    // use that prefix.
    EXPECT_STREQ("http://www.ofdspec.org/2016", root.first_child().attribute("xmlns:ofd").value());
    std::string doc_path = Find(root, "ofd:OFD/ofd:DocBody/ofd:DocRoot").text().get();
    ASSERT_TRUE(doc.load_string(Entry(zip.get(), doc_path).c_str())) << doc_path;
    // Locations inside Document.xml are relative to its own folder, so this prefix is kept for
    // them.
    std::string folder = doc_path.substr(0, doc_path.rfind('/') + 1);
    std::string res_path =
        folder + Find(doc, "ofd:Document/ofd:CommonData/ofd:DocumentRes").text().get();
    ASSERT_TRUE(res.load_string(Entry(zip.get(), res_path).c_str())) << res_path;
    // The resource file's BaseLoc names the folder that holds the media files.
    std::string res_folder = folder + res.first_child().attribute("BaseLoc").value() + "/";

    int index = 0;
    for (pugi::xml_node page : Find(doc, "ofd:Document/ofd:Pages").children("ofd:Page")) {
        ASSERT_LT(index, 3);
        const PageCase& expected = kPages[index++];
        pugi::xml_document content;
        std::string page_path = folder + page.attribute("BaseLoc").value();
        ASSERT_TRUE(content.load_string(Entry(zip.get(), page_path).c_str())) << page_path;
        double x, y, w_mm, h_mm;
        ASSERT_EQ(4, std::sscanf(Find(content, "ofd:Page/ofd:Area/ofd:PhysicalBox").text().get(),
                                 "%lf %lf %lf %lf", &x, &y, &w_mm, &h_mm));
        // The physical box is in millimetres: pixels * 25.4 / dpi, so 850 pixels at 100 dpi give
        // 215.9 mm.
        EXPECT_NEAR(expected.width * 25.4 / expected.dpi, w_mm, 0.01);
        EXPECT_NEAR(expected.height * 25.4 / expected.dpi, h_mm, 0.01);
        pugi::xml_node object = Find(content, "ofd:Page/ofd:Content/ofd:Layer/ofd:ImageObject");
        ASSERT_TRUE(object);
        std::string id = object.attribute("ResourceID").value();
        // The image object refers to its picture by ID; the matching MultiMedia entry names the
        // file.
        pugi::xml_node media = res.find_node([&](pugi::xml_node n) {
            return std::string(n.name()) == "ofd:MultiMedia" && id == n.attribute("ID").value();
        });
        ASSERT_TRUE(media) << "resource " << id;
        std::string file = res_folder + media.child("ofd:MediaFile").text().get();
        std::string bytes = Entry(zip.get(), file);
        ASSERT_FALSE(bytes.empty()) << file;

        // The loader takes paths, so the media bytes go through a scratch file.
        std::string out = PathOf("media.bin");
        WriteFile(out, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        JzImage raw = nullptr;
        ASSERT_EQ(0, JzImgFmt_LoadImage(out.c_str(), 0, nullptr, 0, 1, &raw)) << file;
        Image loaded(raw);
        EXPECT_EQ(expected.width, Info(loaded.get()).width);
        EXPECT_EQ(expected.type, Info(loaded.get()).type);
    }
    EXPECT_EQ(3, index);

    JzImage raw = nullptr;
    // Loading the OFD itself gives its first page, whose 100 dpi must be carried through.
    ASSERT_EQ(0, JzImgFmt_LoadImage(path.c_str(), JZ_FMT_OFD, nullptr, 0, 1, &raw));
    Image first(raw);
    uint32_t xdpi = 0, ydpi = 0;
    JzBase_GetImageResolution(first.get(), &xdpi, &ydpi);
    EXPECT_EQ(100u, xdpi);
}

TEST_F(Writers, FamiliesAndEmptyDocuments) {
    std::string pdf = PathOf("family.pdf");
    JzImageWriter writer = nullptr;
    ASSERT_EQ(0, JzImgFmt_OpenPdfImageWriter(pdf.c_str(), &writer));
    Image page = Synthetic(100, 100, JZ_IMAGE_RGB);
    // A PDF writer refuses TIFF pages but accepts JPEG pages written through the PDF function.
    EXPECT_NE(0, JzImgFmt_SaveImageToTiffWriter(writer, page.get(), nullptr));
    EXPECT_EQ(0, JzImgFmt_SaveJpegImageToPdfImageWriter(writer, page.get(), nullptr));
    EXPECT_EQ(0, JzImgFmt_ClosePdfImageWriter(writer));
    int code = 0;
    JzImgFmt_GetImgFmtType(pdf.c_str(), &code);
    EXPECT_EQ(JZ_FMT_PDF, code);

    for (const char* name : {"empty.pdf", "empty.tif", "empty.ofd"}) {
        std::string path = PathOf(name);
        ASSERT_EQ(0, JzImgFmt_OpenImageWriter(path.c_str(), 0, &writer)) << name;
        // Closing a document with no pages fails and leaves no file at the path.
        EXPECT_NE(0, JzImgFmt_CloseImageWriter(writer)) << name;
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
    EXPECT_NE(0, JzImgFmt_OpenImageWriter(PathOf("doc.png").c_str(), 0, &writer));
    // PNG is not a multi-page format, so opening fails and the handle stays null.
    EXPECT_EQ(nullptr, writer);
    ASSERT_EQ(0, JzImgFmt_OpenOfdImageWriter(PathOf("x.ofd").c_str(), &writer));
    EXPECT_EQ(0, JzImgFmt_SaveJpegImageToOfdImageWriter(writer, page.get(), nullptr));
    EXPECT_EQ(0, JzImgFmt_CloseOfdImageWriter(writer));
}

// A file exists only under a hidden temporary name until it is complete;
// then it replaces what its path named, a symbolic link itself rather than
// the link's target. Nothing temporary is left behind.
TEST_F(Writers, FilesAppearWholeAndReplaceLinksInsteadOfFollowingThem) {
    namespace fs = std::filesystem;
    // Never created, so each symlink dangles; a save that followed the link would create it.
    fs::path elsewhere = dir_ / "elsewhere";
    Image page = Synthetic(64, 48, JZ_IMAGE_RGB);
    const char* names[] = {"page.jpg", "page.bmp", "page.png", "page.tif", "page.pdf", "page.ofd"};
    for (const char* name : names) {
        std::string path = PathOf(name);
        fs::create_symlink(elsewhere, path);
        ASSERT_EQ(0, JzImgFmt_SaveImage(page.get(), 0, nullptr, path.c_str())) << name;
        EXPECT_FALSE(fs::exists(elsewhere)) << name << " was written through the link";
        // symlink_status does not follow links, so this checks that the link itself was replaced
        // by a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << name;
    }
    for (const char* name : {"open.tif", "open.pdf", "open.ofd"}) {
        std::string path = PathOf(name);
        JzImageWriter writer = nullptr;
        ASSERT_EQ(0, JzImgFmt_OpenImageWriter(path.c_str(), 0, &writer)) << name;
        EXPECT_EQ(0, JzImgFmt_SaveImageToWriter(writer, page.get(), nullptr)) << name;
        // While the writer is open, nothing is visible under the final path.
        EXPECT_FALSE(fs::exists(path)) << name << " is visible before it is complete";
        EXPECT_EQ(0, JzImgFmt_CloseImageWriter(writer)) << name;
        EXPECT_TRUE(fs::is_regular_file(path)) << name;
    }
    size_t files = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    // Six single images plus three documents. Any leftover temporary file, or a file created
    // through a link, would raise the count.
    EXPECT_EQ(std::size(names) + 3, files);
}

}  // namespace

namespace {

// Text layers: escaped, unfilled text objects whose IDs stay unique across
// pages and within the document's declared maximum; unusable texts are left
// out; writers of other kinds refuse text.
TEST_F(Writers, OfdTextLayerOverEachPage) {
    std::string path = PathOf("text.ofd");
    JzImageWriter writer = nullptr;
    ASSERT_EQ(0, JzImgFmt_OpenOfdImageWriter(path.c_str(), &writer));
    Image page = Synthetic(400, 300, JZ_IMAGE_RGB, 100);
    // Kept, with escaping: the markup characters and the Chinese text. Expected to be left out:
    // the invalid UTF-8 bytes, the box reaching past the 400-pixel page width, and the empty
    // string.
    const JzPageText first[] = {{"<a&b>", {10, 10, 110, 40}},
                                {"\xff\xfe", {10, 50, 50, 60}},
                                {"outside", {350, 10, 450, 40}},
                                {"", {10, 10, 20, 20}},
                                {"中文", {20, 100, 120, 150}}};
    const JzPageText second[] = {{"page two", {0, 0, 400, 300}}};
    EXPECT_EQ(0, JzImgFmt_SaveImageWithTextToOfdImageWriter(writer, page.get(), nullptr, first, 5));
    EXPECT_EQ(0,
              JzImgFmt_SaveImageWithTextToOfdImageWriter(writer, page.get(), nullptr, second, 1));
    EXPECT_EQ(0, JzImgFmt_CloseOfdImageWriter(writer));

    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY, &error));
    ASSERT_TRUE(zip);
    pugi::xml_document doc;
    // The package layout is fixed: document 0 with page folders numbered from 0.
    ASSERT_TRUE(doc.load_string(Entry(zip.get(), "Doc_0/Document.xml").c_str()));
    int max_id = Find(doc, "ofd:Document/ofd:CommonData/ofd:MaxUnitID").text().as_int();
    std::vector<std::string> texts;
    std::set<int> ids;
    for (const char* name : {"Doc_0/Pages/Page_0/Content.xml", "Doc_0/Pages/Page_1/Content.xml"}) {
        pugi::xml_document content;
        ASSERT_TRUE(content.load_string(Entry(zip.get(), name).c_str())) << name;
        // Every object in the layer, the image included, must have an ID unique across both pages
        // and no higher than MaxUnitID.
        for (pugi::xml_node n : Find(content, "ofd:Page/ofd:Content/ofd:Layer").children()) {
            int id = n.attribute("ID").as_int();
            EXPECT_TRUE(ids.insert(id).second) << id;
            EXPECT_LE(id, max_id);
            if (std::string(n.name()) != "ofd:TextObject") continue;
            EXPECT_STREQ("false", n.attribute("Fill").value());
            texts.push_back(n.child("ofd:TextCode").text().get());
        }
    }
    EXPECT_EQ((std::vector<std::string>{"<a&b>", "中文", "page two"}), texts);
    // Text requires a font declared among the document's resources.
    EXPECT_NE(std::string::npos, Entry(zip.get(), "Doc_0/DocumentRes.xml").find("ofd:Font "));

    ASSERT_EQ(0, JzImgFmt_OpenPdfImageWriter(PathOf("t.pdf").c_str(), &writer));
    // The OFD text function refuses a writer of another kind.
    EXPECT_NE(0,
              JzImgFmt_SaveImageWithTextToOfdImageWriter(writer, page.get(), nullptr, second, 1));
    JzImgFmt_ClosePdfImageWriter(writer);
}

}  // namespace
