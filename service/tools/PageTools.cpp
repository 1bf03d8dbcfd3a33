// The tools that cut or turn one page: split, clip, deskew, direction.
#include "JzImgProc.h"
#include "files/OcrFiles.h"
#include "tools/ImageHandle.h"
#include "tools/Tools.h"

namespace tools {

namespace {

// Writes the image's region as a new result; false when the base library
// refuses the region (outside the image) or the write fails.
bool SaveRegion(const ToolTarget& target, JzImage image, const JzRect& region, std::string* path) {
    // When the region is refused, this returns before the clone, so there is nothing to reset.
    if (JzBase_SetImageROI(image, &region) != 0) return false;
    ImageHandle part;
    bool ok = JzBase_CloneImage(image, JZ_IMAGE_KEEP, JZ_ORIGIN_KEEP, part.out()) == 0 && part &&
              SaveResultImage(target, part.get(), path) == 0;
    // The reset comes after the clone and the save, whether they worked or not. It leaves the
    // whole image in place for the next region, as in SplitImage.
    JzBase_ResetImageROI(image);
    return ok;
}

}  // namespace

// location is the cut coordinate. Example: a width of 100 with horz and 40 gives columns 0..40 and
// 40..100. Each part is saved on its own, and a refused part is dropped; the call fails only when
// neither part was written.
int SplitImage(const ToolTarget& target, const std::string& path, const std::string& mode,
               int location, std::vector<std::string>* out) {
    out->clear();
    if (path.empty() || location < 0 || (mode != "horz" && mode != "vert")) return -1;
    ImageHandle image;
    if (!LoadImage(path, JZ_IMAGE_KEEP, &image)) return -1;
    JzImageInfo info{};
    JzBase_GetImageInfo(image.get(), &info);
    int32_t w = static_cast<int32_t>(info.width), h = static_cast<int32_t>(info.height);
    JzRect parts[2];
    if (mode == "horz") {
        parts[0] = {0, 0, location, h};
        parts[1] = {location, 0, w, h};
    } else {
        parts[0] = {0, 0, w, location};
        parts[1] = {0, location, w, h};
    }
    for (const JzRect& region : parts) {
        std::string written;
        if (SaveRegion(target, image.get(), region, &written)) out->push_back(written);
    }
    // Reports success if at least one part was written.
    return out->empty() ? -1 : 0;
}

// Example: x 0 and width 10 cut columns 0..10. A corner past INT32_MAX, such as x INT32_MAX with
// width 1, is refused before the file is even loaded.
int ClipImage(const ToolTarget& target, const std::string& path, int x, int y, int width,
              int height, std::string* out) {
    out->clear();
    if (path.empty() || x < 0 || y < 0 || width <= 0 || height <= 0) return -1;
    // In 64 bits: a corner past the int range is outside every image.
    int64_t right = int64_t{x} + width, bottom = int64_t{y} + height;
    if (right > INT32_MAX || bottom > INT32_MAX) return -1;
    ImageHandle image;
    if (!LoadImage(path, JZ_IMAGE_KEEP, &image)) return -1;
    JzRect region{x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    return SaveRegion(target, image.get(), region, out) ? 0 : -1;
}

// An empty or unreadable path fails in LoadImage. The straightened result is a new image; the
// loaded one is only read.
int DeskewImage(const ToolTarget& target, const std::string& path, std::string* out) {
    out->clear();
    ImageHandle image;
    if (!LoadImage(path, JZ_IMAGE_KEEP, &image)) return -1;
    ImageHandle straight;
    if (JzImgProc_ImageAutoCrop(image.get(), 1, 1, 1, 0, 0, 0, 0, 1, straight.out()) != 0 ||
        !straight)
        return -1;
    return SaveResultImage(target, straight.get(), out);
}

int CorrectImageDirection(const ToolTarget& target, const std::string& path, std::string* out) {
    out->clear();
    ImageHandle image;
    if (!LoadImage(path, JZ_IMAGE_KEEP, &image)) return -1;
    // Stays upright when detection fails or reports nothing, and the page is then saved as an
    // unchanged copy.
    int direction = JZ_DIRECTION_UPRIGHT;
    {
        // The manager is scoped to this block, so it is released before the rotation and the save.
        files::OcrManagerPtr manager = files::NewOcrManager();
        if (!manager) return -1;
        // Detection that fails leaves the page as it is.
        JzImgProc_ImageTextDirectOCR(manager.get(), image.get(), &direction);
    }

    JzImageInfo info{};
    JzBase_GetImageInfo(image.get(), &info);
    ImageHandle turned;
    int rc = -1;
    bool quarter = direction == JZ_DIRECTION_TURN_LEFT || direction == JZ_DIRECTION_TURN_RIGHT;
    if (quarter || direction == JZ_DIRECTION_HALF_TURN) {
        // Quarter turns swap the sides. Example: 300 by 200 becomes 200 by 300, while a half turn
        // keeps 300 by 200.
        uint32_t w = quarter ? info.height : info.width, h = quarter ? info.width : info.height;
        if (JzBase_CreateImage(w, h, info.type, info.origin, turned.out()) == 0 && turned) {
            if (direction == JZ_DIRECTION_TURN_LEFT)
                rc = JzBase_ImageRotateLeft(image.get(), turned.get());
            else if (direction == JZ_DIRECTION_TURN_RIGHT)
                rc = JzBase_ImageRotateRight(image.get(), turned.get());
            else
                rc = JzBase_ImageRotate180(image.get(), turned.get());
        }
    } else {
        // Upright or any other direction value gives a plain clone, so a result file is still
        // written.
        rc = JzBase_CloneImage(image.get(), info.type, info.origin, turned.out());
    }
    // A failed rotation or clone, or a missing target image, returns -1 and writes nothing.
    if (rc != 0 || !turned) return -1;
    return SaveResultImage(target, turned.get(), out);
}

}  // namespace tools
