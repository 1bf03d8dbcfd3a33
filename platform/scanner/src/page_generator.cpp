// Generated document pages: a heading, paragraphs in English and Chinese and
// a page number, laid out by Pango so text-direction detection, deskew and
// blank checks have real text to work on.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "page_source.h"
#include "paper_sizes.h"

namespace vscanner {
namespace {

// Margin on every side of the text block, in millimetres.
constexpr double kMarginMm = 20;

// Body text cycled through the pages; English and Chinese entries alternate, so consecutive
// paragraphs change script.
const char* const kParagraphs[] = {
    "The scanning service keeps every page in a named batch, with a thumbnail, tags and a position "
    "that the client can change at any time. Pages can be merged into multi-page documents, split, "
    "deskewed and uploaded to a server once the batch is complete.",
    "扫描服务将每一页保存在指定的批次中，并为其生成缩略图、标签和顺序号。客户端可以随时调整页面顺序"
    "，"
    "也可以将多页合并为一个文档，进行拆分、纠偏，并在批次完成后上传到服务器。",
    "Document scanners feed sheets one after another from the input tray. Both sides of a sheet "
    "are "
    "captured in a single pass when duplex scanning is selected, and blank backs can be dropped on "
    "the fly so that only written pages reach the archive.",
    "文档扫描仪从进纸器中逐张送入纸张。选择双面扫描时，一次送纸即可同时获取纸张的正反两面；"
    "启用跳过空白页功能后，空白的背面会被自动剔除，只有包含内容的页面才会进入档案。",
    "Quarterly figures: revenue rose by 12.5 percent to 4.8 million, operating costs fell "
    "slightly, "
    "and the number of processed documents reached 1,250,000 for the first time.",
    "季度数据：营业收入增长百分之十二点五，达到四百八十万元；运营成本略有下降；"
    "本季度处理的文件数量首次超过一百二十五万份。",
};

// Release the Pango layout and font description when their unique_ptr goes out of scope.
struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
struct FontDeleter {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// Draws wrapped text at (x, y) in the current source colour within width millimetres. It can
// return the laid-out height in millimetres, which callers use to advance y.
void DrawText(cairo_t* cr, double x, double y, double width, const std::string& text,
              const char* font, double size_pt, PangoAlignment align = PANGO_ALIGN_LEFT,
              double* height_out = nullptr) {
    std::unique_ptr<PangoLayout, GObjectDeleter> layout(pango_cairo_create_layout(cr));
    // User space is millimetres, so one point is 25.4 / 72 units.
    pango_cairo_context_set_resolution(pango_layout_get_context(layout.get()), 25.4);
    std::unique_ptr<PangoFontDescription, FontDeleter> description(
        pango_font_description_from_string(font));
    // Pango sizes and widths are in Pango units, so point and millimetre values are multiplied by
    // PANGO_SCALE.
    pango_font_description_set_size(description.get(), static_cast<int>(size_pt * PANGO_SCALE));
    pango_layout_set_font_description(layout.get(), description.get());
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    // Word-char wrapping can also break Chinese text, which has no spaces, as well as English.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout.get(), align);
    // Only left-aligned text is justified; centred headings and footers are not.
    pango_layout_set_justify(layout.get(), align == PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    if (height_out) {
        int w = 0, h = 0;
        pango_layout_get_size(layout.get(), &w, &h);
        *height_out = static_cast<double>(h) / PANGO_SCALE;
    }
}

// Lays out page `number` on a `width` x `height` mm page whose top-left is the origin.
void DrawDocument(cairo_t* cr, double width, double height, int number) {
    // Page 1 gets the cover heading and page n the heading of section n-1; the body and footer
    // follow the same way on every page.
    double text_width = width - 2 * kMarginMm;
    double y = kMarginMm, used = 0;
    if (number == 1) {
        // The cover carries colour (a blue heading and a red seal) so colour
        // detection has something to find; later pages are black text only.
        cairo_set_source_rgb(cr, 0.05, 0.2, 0.6);
        DrawText(cr, kMarginMm, y, text_width, "Annual Archive Report 年度档案报告",
                 "Noto Sans CJK SC Bold", 20, PANGO_ALIGN_CENTER, &used);
        cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
        cairo_set_line_width(cr, 1.2);
        const double seal_x = width - kMarginMm - 18, seal_y = height - kMarginMm - 30;
        cairo_new_path(cr);
        cairo_arc(cr, seal_x, seal_y, 16, 0, 2 * M_PI);
        cairo_stroke(cr);
        DrawText(cr, seal_x - 16, seal_y - 2.5, 32, "档案专用章", "Noto Sans CJK SC Bold", 10,
                 PANGO_ALIGN_CENTER);
    } else {
        cairo_set_source_rgb(cr, 0, 0, 0);
        char heading[64];
        std::snprintf(heading, sizeof heading, "Section %d 第 %d 节", number - 1, number - 1);
        DrawText(cr, kMarginMm, y, text_width, heading, "Noto Sans CJK SC Bold", 16,
                 PANGO_ALIGN_LEFT, &used);
    }
    // used holds the heading height returned by DrawText, and 6 mm of space follows it.
    y += used + 6;
    cairo_set_source_rgb(cr, 0, 0, 0);
    const int count = static_cast<int>(std::size(kParagraphs));
    for (int i = 0; y < height - kMarginMm - 30; ++i) {
        DrawText(cr, kMarginMm, y, text_width, kParagraphs[(number + i) % count],
                 "Noto Serif CJK SC", 11, PANGO_ALIGN_LEFT, &used);
        y += used + 4;
    }
    char footer[32];
    std::snprintf(footer, sizeof footer, "- %d -", number);
    // The footer starts 4 mm below the bottom margin line and is centred.
    DrawText(cr, kMarginMm, height - kMarginMm + 4, text_width, footer, "Noto Serif CJK SC", 10,
             PANGO_ALIGN_CENTER);
}

// Faint dust a scanner glass always picks up; blank checks must see past it.
void DrawDust(cairo_t* cr, double width, double height, int number) {
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    for (int i = 0; i < 3; ++i) {
        // Positions depend only on the side number, so a given side always gets the same three
        // specks, kept 10 mm inside each edge.
        double x = std::fmod(37.0 * (number + i * 7), width - 20) + 10;
        double y = std::fmod(53.0 * (number + i * 5), height - 20) + 10;
        cairo_new_path(cr);
        cairo_arc(cr, x, y, 0.15, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// Picks entry side-1 of a list and wraps around, so a short list repeats over the sides; rotate
// {0, 90} gives 0 to odd sides and 90 to even ones. An empty list gives the value-initialised
// default.
template <typename T>
T Cycled(const std::vector<T>& values, int side) {
    return values.empty() ? T{} : values[(side - 1) % values.size()];
}

class GeneratedSource : public PageSource {
  public:
    explicit GeneratedSource(const PageSourceConfig& config) : config_(config) {
        // An unknown paper name falls back to A4.
        if (!LookupPaper(config.paper, paper_)) LookupPaper("A4", paper_);
    }

    SidePage Side(int side) override {
        SidePage page;
        page.width_mm = paper_.width_mm;
        page.height_mm = paper_.height_mm;
        // Normalises the rotation to 0..359, so -90 becomes 270.
        page.content_rotation = ((Cycled(config_.rotate, side) % 360) + 360) % 360;
        page.skew = Cycled(config_.skew, side);
        // A side is blank when it is a back with blank_backs set, or when it is listed in
        // blank_sides; blank sides still get dust.
        bool blank = (config_.blank_backs && side % 2 == 0) ||
                     std::find(config_.blank_sides.begin(), config_.blank_sides.end(), side) !=
                         config_.blank_sides.end();
        double width = page.width_mm, height = page.height_mm;
        int rotation = page.content_rotation;
        // The lambda captures everything by value, so it stays valid after Side returns and does
        // not depend on this source.
        page.draw = [width, height, rotation, side, blank](cairo_t* cr) {
            if (blank) {
                DrawDust(cr, width, height, side);
                return;
            }
            // A rotated document is laid out on the turned page and then turned onto the sheet.
            bool turned = rotation == 90 || rotation == 270;
            double layout_w = turned ? height : width, layout_h = turned ? width : height;
            cairo_save(cr);
            cairo_translate(cr, width / 2, height / 2);
            cairo_rotate(cr, rotation * M_PI / 180);
            cairo_translate(cr, -layout_w / 2, -layout_h / 2);
            DrawDocument(cr, layout_w, layout_h, side);
            cairo_restore(cr);
        };
        return page;
    }

  private:
    PageSourceConfig config_;
    PaperSize paper_;
};

}  // namespace

// The source keeps its own copy of config.
std::unique_ptr<PageSource> MakeGeneratedSource(const PageSourceConfig& config) {
    return std::make_unique<GeneratedSource>(config);
}

}  // namespace vscanner
