// JzImgFmt: image files (JPEG, BMP, PNG, TIFF, PDF, OFD) and multi-page
// writers (TIFF, PDF, OFD).
//
// Every operation returns 0 on success and non-zero on failure. Formats are
// recognised by content, never by the file name, when reading; when writing
// with format 0 the file name's extension chooses. Damaged input gives a
// failure result, never a crash. A writer is used by one thread at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "JzBase.h"
#include "JzBaseImage.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    JZ_FMT_UNKNOWN = 0,
    JZ_FMT_JPG = 1,
    JZ_FMT_BMP = 2,
    JZ_FMT_PNG = 3,
    JZ_FMT_TIF = 4,
    JZ_FMT_PDF = 5,
    JZ_FMT_OFD = 6,
};

// TIFF Compression tag values accepted in JzSaveOptions.
enum {
    JZ_TIFF_NONE = 1,
    JZ_TIFF_CCITT_G4 = 4,
    JZ_TIFF_LZW = 5,
    JZ_TIFF_JPEG = 7,
};

// A null options pointer means JPEG quality 80, LZW (CCITT G4 for 1-bit
// images) and TIFF JPEG quality 80. Qualities outside 0..100 are clamped.
// A 1-bit image stays 1-bit wherever the format allows it (BMP, PNG, TIFF, PDF,
// OFD); in a TIFF asking for JPEG it is stored with CCITT G4, and a colour or
// grey image stored with CCITT G4 is made 1-bit first (threshold at mid-grey).
typedef struct JzSaveOptions {
    int32_t jpeg_quality;
    int32_t tiff_compression;
    int32_t tiff_jpeg_quality;
} JzSaveOptions;

typedef struct JzImageWriterObj* JzImageWriter;

// *code receives the format (1..6) of a file this library can read, else 0;
// the result is 0 whenever *code was set, including code 0.
int JzImgFmt_GetImgFmtType(const char* path, int* code);

// format 0 detects from the content; any other code must match it. With image
// null only info is filled (origin reported as stored); otherwise the decoded
// image is converted to type (0 keeps the stored type) and origin (0 means 1).
// TIFF, PDF and OFD give their first page. The image carries the file's
// resolution, 200 dpi when it has none.
// Sizes are bounded before anything is allocated: at most 131072 pixels on a
// side and 1 GiB for the decoded pixels with the decoder's working memory (a
// progressive JPEG's coefficients count too); a PNG, a Huffman-coded JPEG or
// a TIFF (uncompressed, PackBits, LZW, Deflate, JPEG or CCITT) whose header
// declares more pixels than its data could code is refused as damaged. The file is read into memory
// first, so another process changing it meanwhile can make the load fail but never crash it.
int JzImgFmt_LoadImage(const char* path, int format, JzImageInfo* info, uint32_t type,
                       uint32_t origin, JzImage* image);

// JzImgFmt_LoadImage for a picture that will be shown smaller: the image may
// come back smaller than the file, but never smaller than cover_width x
// cover_height (nor larger than the file). A JPEG is decoded at the smallest
// DCT scaling (1/8 to 1) that covers the size, which costs a fraction of a
// full decode; other formats load whole. info, when given, describes the
// returned image.
int JzImgFmt_LoadImageCovering(const char* path, int format, uint32_t cover_width,
                               uint32_t cover_height, uint32_t type, uint32_t origin,
                               JzImage* image);

// Writes the whole image (its region plays no part). format 0 chooses by the
// extension: jpg/jpeg, bmp, png, tif/tiff, pdf, ofd. 0 means the complete file
// was written; on failure no partial file is left behind.
int JzImgFmt_SaveImage(JzImage image, int format, const JzSaveOptions* options, const char* path);

// *out receives a JzBase buffer holding a complete JPEG file.
int JzImgFmt_SaveJpegImageToBuffer(JzImage image, const JzSaveOptions* options, JzBuffer* out);

// Multi-page writers. Pages are written to the file as they are added, so
// memory stays bounded by one page. Close completes the file and releases the
// writer, also after a failed page; a file closed with no page is removed.
// format 0 chooses by the extension (tif/tiff, pdf, ofd); 4, 5, 6 choose
// directly.
int JzImgFmt_OpenImageWriter(const char* path, int format, JzImageWriter* out);
int JzImgFmt_SaveImageToWriter(JzImageWriter writer, JzImage image, const JzSaveOptions* options);
int JzImgFmt_CloseImageWriter(JzImageWriter writer);

// The same writers by family; a family's add and close refuse a writer of
// another kind. PDF and OFD pages are JPEG-coded (1-bit pages CCITT G4 in PDF,
// 1-bit PNG in OFD); TIFF pages use the defaults described above.
int JzImgFmt_OpenPdfImageWriter(const char* path, JzImageWriter* out);
int JzImgFmt_SaveJpegImageToPdfImageWriter(JzImageWriter writer, JzImage image,
                                           const JzSaveOptions* options);
int JzImgFmt_ClosePdfImageWriter(JzImageWriter writer);

int JzImgFmt_OpenOfdImageWriter(const char* path, JzImageWriter* out);
int JzImgFmt_SaveJpegImageToOfdImageWriter(JzImageWriter writer, JzImage image,
                                           const JzSaveOptions* options);
int JzImgFmt_CloseOfdImageWriter(JzImageWriter writer);

// A piece of text found on a page: UTF-8, and the box it covers in pixels of
// the page image (0,0 is the top-left corner; right and bottom exclusive).
typedef struct JzPageText {
    const char* text;
    JzRect box;
} JzPageText;

// Adds a page to an OFD writer with the texts laid invisibly over the image
// where they appear, so that readers can search, select and copy them. Texts
// that are empty, not UTF-8 or outside the page are left out.
int JzImgFmt_SaveImageWithTextToOfdImageWriter(JzImageWriter writer, JzImage image,
                                               const JzSaveOptions* options,
                                               const JzPageText* texts, size_t count);

int JzImgFmt_OpenTiffWriter(const char* path, JzImageWriter* out);
int JzImgFmt_SaveImageToTiffWriter(JzImageWriter writer, JzImage image,
                                   const JzSaveOptions* options);
int JzImgFmt_CloseTiffWriter(JzImageWriter writer);

#ifdef __cplusplus
}
#endif
