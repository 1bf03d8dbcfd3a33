// JzBase image objects: pixel buffers of three types with a row stride, an
// origin, a current region (ROI) and a resolution.
//
// Every operation returns 0 on success and non-zero on failure. Handles are
// opaque; whoever creates, clones or loads an image destroys it. An image is
// not locked: one thread at a time may use it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct JzImageObj* JzImage;

// Image types. In a clone, load or from-data request, 0 keeps the source's type.
enum {
    JZ_IMAGE_KEEP = 0,
    JZ_IMAGE_BW = 1,    // one bit per pixel, most significant bit first, 1 = black
    JZ_IMAGE_GRAY = 2,  // one byte per pixel, 0 = black
    JZ_IMAGE_RGB = 4,   // three bytes per pixel: red, green, blue
};

// Origins. 1: the first row in memory is the top row of the picture; 2: it is
// the bottom row. In a create or load request 0 means 1; in a clone request 0
// keeps the source's.
enum {
    JZ_ORIGIN_KEEP = 0,
    JZ_ORIGIN_TOP = 1,
    JZ_ORIGIN_BOTTOM = 2,
};

// Resolution given to an image whose source does not say.
#define JZ_IMAGE_DEFAULT_DPI 200u

typedef struct JzImageInfo {
    uint32_t width;
    uint32_t height;
    uint32_t type;
    uint32_t stride;  // bytes from one row to the next; rows of images we
                      // allocate are padded to a multiple of 4 bytes
    uint32_t origin;
} JzImageInfo;

// Pixels, in picture coordinates (0,0 is the top-left corner whatever the
// origin); right and bottom are exclusive.
typedef struct JzRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} JzRect;

// A new image; the pixel content is undefined.
int JzBase_CreateImage(uint32_t width, uint32_t height, uint32_t type, uint32_t origin,
                       JzImage* out);

// An image over the caller's rows, described by info (type 1, 2 or 4; origin 1
// or 2). When type is 0 or info's type and origin equals info's origin, the
// image uses the rows in place and the caller keeps them alive until it
// destroys the image; otherwise the pixels are converted into the image's own
// memory. region, when not null, becomes the image's current region.
int JzBase_CreateImageFromData(void* rows, const JzImageInfo* info, const JzRect* region,
                               uint32_t type, uint32_t origin, JzImage* out);

// A new image holding the source's current region (the whole image when none
// is set), converted to type (0 keeps) and origin (0 keeps). The resolution is
// kept; the clone has no region.
int JzBase_CloneImage(JzImage image, uint32_t type, uint32_t origin, JzImage* out);

// Copies the source's region into the destination's region; both regions must
// have the same size. Pixels are converted when the types differ.
int JzBase_CopyImage(JzImage source, JzImage destination);

int JzBase_DestroyImage(JzImage image);
int JzBase_GetImageInfo(JzImage image, JzImageInfo* info);
// First byte of the pixel rows in memory order: one row every stride bytes.
int JzBase_GetImageData(JzImage image, uint8_t** data);

// Refused (non-zero, region unchanged) unless 0 <= left < right <= width and
// 0 <= top < bottom <= height.
int JzBase_SetImageROI(JzImage image, const JzRect* region);
// The current region; the whole image when none is set.
int JzBase_GetImageROI(JzImage image, JzRect* region);
int JzBase_ResetImageROI(JzImage image);

// The destination is created by the caller with the same type as the source:
// width and height swapped for the quarter turns, the same size for the half
// turn. The whole source is turned (its region plays no part); the destination
// takes the source's resolution, axes swapped for the quarter turns.
int JzBase_ImageRotateLeft(JzImage source, JzImage destination);
int JzBase_ImageRotateRight(JzImage source, JzImage destination);
int JzBase_ImageRotate180(JzImage source, JzImage destination);

// Dots per inch along x and y; 200 until set. Zero values are refused.
int JzBase_SetImageResolution(JzImage image, uint32_t xdpi, uint32_t ydpi);
int JzBase_GetImageResolution(JzImage image, uint32_t* xdpi, uint32_t* ydpi);

#ifdef __cplusplus
}
#endif
