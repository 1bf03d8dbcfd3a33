/*
 * Stores one scanned page. It copies the SANE image and converts any non-RGB page to RGB. It then
 * names the page from the folder's image list, saves it, inserts the name into the list and writes
 * the list back. Finally it fills in the JPEG data URL.
 */
#include "v1/ScannedPage.h"

#include <algorithm>

#include "JzBase.h"
#include "device/SaneEvents.h"
#include "v1/ImageFolder.h"

namespace ver_1 {

int StoreScannedPage(const sane_image& page, const PagePlacement& where, StoredPage* out) {
    jzutil::ImagePtr image = CopySanePage(page);
    if (!image) return -1;
    JzImageInfo info{};
    JzBase_GetImageInfo(image.get(), &info);
    if (info.type != JZ_IMAGE_RGB) {
        // Grey and black-and-white pages are stored as colour pages.
        JzImage rgb = nullptr;
        const int converted = JzBase_CloneImage(image.get(), JZ_IMAGE_RGB, 1, &rgb);
        // The clone result is owned before the check, so a failed conversion releases it and the
        // original.
        image.reset(rgb);
        if (converted != 0 || !image) return -1;
    }

    ImageList list = ReadImageList(where.folder);
    out->name = NextImageName(list, where.format);
    out->path = where.folder + out->name;
    // A stored JPEG already is the data URL's JPEG: the page is coded once.
    const bool jpeg = where.format == "jpg" || where.format == "jpeg";
    const int saved = jpeg ? SaveJpegPage(image.get(), where.folder, out->name, &out->data_url)
                           : SavePage(image.get(), where.folder, out->name);
    // The list is written only after a successful save, so a failure leaves no listed file.
    if (saved != 0) {
        JzBase_WriteInfo(8, "scanned page %s could not be saved", out->name.c_str());
        return -1;
    }
    auto at = list.end();
    if (where.insert) at = std::find(list.begin(), list.end(), where.insert_before);
    list.insert(at, out->name);
    WriteImageList(where.folder, list);

    if (!jpeg) out->data_url = JpegDataUrl(image.get());
    return 0;
}

}  // namespace ver_1
