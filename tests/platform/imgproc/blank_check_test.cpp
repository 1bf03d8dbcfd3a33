/*
 * Checks the blank-page verdict on A4 pages at 200 dpi that carry typical marks. Marks that must
 * not count as content are noise, dust, edge shadows and punch holes. Marks that must count are a
 * short line, a signature and a short text among dust. Each case is built once and cloned into
 * RGB, grey and one-bit form, and every form must get the same verdict. A second test covers the
 * margin parameter, refused input and tiny images.
 */
#include <cmath>
#include <functional>

#include "JzImgProc.h"
#include "page_fixture.h"

namespace {

using imgtest::Image;

constexpr int kDpi = 200;
// Converts millimetres to pixels at kDpi and rounds, e.g. Mm(210) = 210 / 25.4 * 200 + 0.5 =
// 1654.0, giving 1654.
int Mm(double mm) { return int(mm / 25.4 * kDpi + 0.5); }

// The page value is 250 rather than 255.
Image WhitePage() { return pagetest::Plain(Mm(210), Mm(297), JZ_IMAGE_RGB, 250, kDpi); }

Image TextPage(std::vector<std::string> lines, double top_mm) {
    pagetest::PageLayout layout;
    layout.dpi = kDpi;
    layout.lines = std::move(lines);
    layout.top_mm = top_mm;
    layout.left_mm = 60;
    return pagetest::RenderPage(layout);
}

void Dust(JzImage page) {
    // The products with 3571 and 7919, taken modulo the ranges, scatter 40 discs over x 20..190 mm
    // and y 25..275 mm. Every third disc has radius 2 and the rest radius 1, all at value 40.
    for (int i = 0; i < 40; ++i)
        pagetest::FillDisc(page, Mm(20) + (i * 3571) % Mm(170), Mm(25) + (i * 7919) % Mm(250),
                           i % 3 == 0 ? 2 : 1, 40);
}

void Signature(JzImage page) {
    // One-pixel discs are placed along 45 mm of a sine wave with a 4 mm amplitude, starting at 120
    // mm, 240 mm. Since x is divided by 9, one period spans about 57 pixels.
    for (int x = 0; x < Mm(45); ++x)
        pagetest::FillDisc(page, Mm(120) + x, Mm(240) + int(Mm(4) * std::sin(x / 9.0)), 1, 30);
}

// One page recipe: name labels the trace, make builds the page, and blank is the verdict expected
// for every type.
struct Case {
    const char* name;
    std::function<Image()> make;
    bool blank;
};

TEST(BlankCheck, RealisticPagesInEveryType) {
    const Case cases[] = {
        {"white page", [] { return WhitePage(); }, true},
        {"scanner noise and dust",
         [] {
             Image page = WhitePage();
             pagetest::AddNoise(page.get(), 6, 1);
             Dust(page.get());
             return page;
         },
         true},
        {"dark edge shadow",
         [] {
             Image page = WhitePage();
             pagetest::FillRect(page.get(), 0, 0, Mm(6), Mm(297), 50);
             pagetest::FillRect(page.get(), 0, Mm(293), Mm(210), Mm(297), 70);
             return page;
         },
         true},
        {"punch holes",
         [] {
             Image page = WhitePage();
             for (double y : {98.5, 148.5, 198.5})
                 pagetest::FillDisc(page.get(), Mm(12), Mm(y), Mm(3), 20);
             return page;
         },
         true},
        {"one short line of text", [] { return TextPage({"Meeting moved to Friday."}, 140); },
         false},
        {"a signature",
         [] {
             Image page = WhitePage();
             pagetest::AddNoise(page.get(), 6, 2);
             Signature(page.get());
             return page;
         },
         false},
        {"text among noise and dust",
         [] {
             Image page = TextPage({"Total: 42"}, 200);
             pagetest::AddNoise(page.get(), 6, 3);
             Dust(page.get());
             return page;
         },
         false},
    };
    for (const Case& c : cases) {
        Image page = c.make();
        // The same page is checked in all three types, so a verdict that depends on the pixel
        // format shows up as a failure.
        for (uint32_t type : {JZ_IMAGE_RGB, JZ_IMAGE_GRAY, JZ_IMAGE_BW}) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            JzImage converted = nullptr;
            ASSERT_EQ(0, JzBase_CloneImage(page.get(), type, JZ_ORIGIN_KEEP, &converted));
            Image typed(converted);
            int blank = -1;
            ASSERT_EQ(0, JzImgProc_ImageBlankCheck(typed.get(), nullptr, &blank));
            EXPECT_EQ(c.blank, blank != 0);
        }
    }
}

TEST(BlankCheck, ParametersAndBadInput) {
    Image page = WhitePage();
    // A 6 mm (47-pixel) dark strip at value 50 runs down the left edge.
    pagetest::FillRect(page.get(), 0, 0, Mm(6), Mm(297), 50);
    int blank = -1;
    // Without a margin the edge shadow is ink.
    JzBlankCheckParams no_margin{0, 70, 1.5};
    ASSERT_EQ(0, JzImgProc_ImageBlankCheck(page.get(), &no_margin, &blank));
    EXPECT_EQ(0, blank);
    // A first field of 600 must be refused.
    JzBlankCheckParams bad{600, 70, 1.5};
    EXPECT_NE(0, JzImgProc_ImageBlankCheck(page.get(), &bad, &blank));
    EXPECT_NE(0, JzImgProc_ImageBlankCheck(page.get(), nullptr, nullptr));
    EXPECT_NE(0, JzImgProc_ImageBlankCheck(nullptr, nullptr, &blank));
    // All-black one-bit images of 1, 2 and 7 pixels a side must be accepted; only the return code
    // is checked, not the verdict.
    for (uint32_t side : {1u, 2u, 7u}) {
        Image tiny = pagetest::Plain(side, side, JZ_IMAGE_BW, 0);
        EXPECT_EQ(0, JzImgProc_ImageBlankCheck(tiny.get(), nullptr, &blank)) << side;
    }
}

}  // namespace
