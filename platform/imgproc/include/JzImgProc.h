// JzImgProc: processing of scanned pages (scaling, blank-page check, crop and
// deskew, area clean-up, text watermarks) and text recognition (direction of
// the text, searchable PDF and OFD documents).
//
// Every operation returns 0 on success and non-zero on failure; bad input
// (null handles, unsupported types, empty text, tiny or oversized images)
// fails or does nothing, never crashes. An image is used by one thread at a
// time; an OCR manager may be handed from one thread to another.
#pragma once

#include <stdint.h>

#include "JzBaseImage.h"

#ifdef __cplusplus
extern "C" {
#endif

// Scales the whole source (its region plays no part) into the whole
// destination, converting the type when the two differ. Downscaling averages
// every source pixel a destination pixel covers, so small thumbnails of text
// pages stay legible; a 1-bit destination is dithered. mode is reserved: pass 1.
int JzImgProc_ResizeImage(JzImage source, JzImage destination, int mode);

// Tuning of the blank-page check. A null pointer takes the defaults, which
// suit pages scanned at 150 to 600 dpi.
typedef struct JzBlankCheckParams {
    // Border ignored on every side, in thousandths of the page's width and
    // height (default 80: edge shadows, punch holes, staples).
    int32_t margin_permille;
    // How much darker than the paper a pixel must be to count as ink, in grey
    // levels (default 70).
    int32_t ink_contrast;
    // Ink blobs up to this size in millimetres are dust and count as nothing
    // (default 1.5).
    double speck_mm;
} JzBlankCheckParams;

// *blank becomes non-zero when the page holds no ink beyond dust and noise
// inside its margins.
int JzImgProc_ImageBlankCheck(JzImage image, const JzBlankCheckParams* params, int* blank);

// Finds the page against the scanner's background, straightens it and cuts it
// out into a new image of the source's type (the caller destroys it).
//   crop: cut the page from the background; deskew: straighten it;
//   fill: paint what the turn exposes in the paper's colour instead of white;
//   margin_*: pixels kept around the page (0 cuts tight);
//   auto_level: tell page from background by the image's own levels (1) or by
//   a fixed mid-grey (0).
// When no page stands out from the background the whole image is taken and
// straightened by its text lines. The usual call is (1, 1, 1, 0, 0, 0, 0, 1).
int JzImgProc_ImageAutoCrop(JzImage image, int crop, int deskew, int fill, int margin_left,
                            int margin_top, int margin_right, int margin_bottom, int auto_level,
                            JzImage* out);

// Decontamination modes.
enum {
    JZ_CLEAN_INSIDE = 1,
    JZ_CLEAN_OUTSIDE = 2,
};

// Fills the inside (mode 1) or the outside (mode 2) of the rectangle x, y,
// width, height with colour (red in bits 0-7, green 8-15, blue 16-23; grey
// images take its luminance, 1-bit images black or white). A rectangle partly
// outside the image is clipped. destination is source or an image of the same
// size and type, which then receives the cleaned copy.
int JzImgProc_ImageDecontamination(JzImage source, JzImage destination, int mode, int x, int y,
                                   int width, int height, uint32_t colour);

// Watermark positions inside the image's current region.
enum {
    JZ_MARK_LEFT = 1,
    JZ_MARK_TOP = 2,
    JZ_MARK_RIGHT = 3,
    JZ_MARK_BOTTOM = 4,
    JZ_MARK_LEFT_TOP = 5,
    JZ_MARK_RIGHT_TOP = 6,
    JZ_MARK_LEFT_BOTTOM = 7,
    JZ_MARK_RIGHT_BOTTOM = 8,
    JZ_MARK_CENTER = 9,
    JZ_MARK_LOCATION = 10,  // top-left corner of the text at x, y of the region
};

typedef struct JzWatermarkFont {
    char name[64];  // typeface, UTF-8, zero-terminated; looked up through fontconfig
    int32_t size;   // pixel height of the em square
    int32_t bold;
    int32_t underline;
    int32_t italic;
    int32_t strikeout;
} JzWatermarkFont;

// Draws text (UTF-8) into the image's current region at the position code,
// blended with colour (red bits 0-7, green 8-15, blue 16-23) at the opacity in
// bits 24-31 (0 leaves the image unchanged, 255 is opaque). Text that does not
// fit is clipped to the region. Chinese typeface names such as "宋体" find an
// installed Chinese font.
int JzImgProc_AddImageWatermark(JzImage image, const char* text, uint32_t colour, int position,
                                int x, int y, const JzWatermarkFont* font);

// Text recognition (Chinese and English). A manager holds the recognition
// engines, loaded on first use; it serves one call at a time and may be used
// from any thread.
typedef struct JzOCRMgrObj* JzOCRMgr;

// *out is null when the recognition data is not installed.
int JzImgProc_CreateOCRMgr(JzOCRMgr* out);
int JzImgProc_DestroyOCRMgr(JzOCRMgr manager);

// Direction codes: how the page must be turned to stand upright.
enum {
    JZ_DIRECTION_UPRIGHT = 0,
    JZ_DIRECTION_TURN_LEFT = 2,
    JZ_DIRECTION_TURN_RIGHT = 3,
    JZ_DIRECTION_HALF_TURN = 4,
};

// *direction receives one of the codes above; it is left alone when the page
// holds too little text to tell.
int JzImgProc_ImageTextDirectOCR(JzOCRMgr manager, JzImage image, int* direction);

// Writes the page with an invisible layer of the recognised text: a PDF or an
// OFD chosen by the path's extension (pdf, ofd; any case). flags is reserved:
// pass 0. On failure no file is left at the path.
int JzImgProc_ImageOCRToFile(JzOCRMgr manager, JzImage image, int flags, const char* path);

#ifdef __cplusplus
}
#endif
