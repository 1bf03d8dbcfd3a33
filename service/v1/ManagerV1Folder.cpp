// The folder operations on pages: list, fetch, replace, delete, swap, merge
// and split. Folder and page names from the client are checked by
// ImageFolder and LoadPage/SavePage, so none reaches outside the image folders.
#include <algorithm>

#include "JzBase.h"
#include "files/PathComponent.h"
#include "jzutil/ImagePtr.h"
#include "v1/ManagerV1.h"
#include "v1/RestArgs.h"

namespace ver_1 {

namespace {

// Positions and regions beyond this many are refused: a merge of more pages
// than a client can have asked for sensibly is not worth the memory.
constexpr size_t kMaxMergePages = 500;

// info starts zeroed, so an image whose query fails reads as 0 by 0.
JzImageInfo InfoOf(JzImage image) {
    JzImageInfo info{};
    JzBase_GetImageInfo(image, &info);
    return info;
}

// Copies the region of source into destination at (x, y); both must lie inside.
bool Blit(JzImage source, const JzRect& from, JzImage destination, const JzRect& to) {
    // Both regions of interest are reset after the copy, whatever its outcome, so later uses see
    // each image whole.
    if (JzBase_SetImageROI(source, &from) != 0) return false;
    bool ok =
        JzBase_SetImageROI(destination, &to) == 0 && JzBase_CopyImage(source, destination) == 0;
    JzBase_ResetImageROI(source);
    JzBase_ResetImageROI(destination);
    return ok;
}

}  // namespace

// The name comes from the current list and the settings' format. The list is rewritten only after
// the page file is saved; an empty name means the save failed and nothing was listed.
std::string ManagerV1::AppendPage(const std::string& folder, JzImage image) {
    ImageList list = ReadImageList(folder);
    const std::string name = NextImageName(list, settings_.format);
    if (SavePage(image, folder, name) != 0) return {};
    list.push_back(name);
    WriteImageList(folder, list);
    return name;
}

// Pages that fail to load are left out of both outputs.
bool ManagerV1::GetImageByPid(const std::string& pid, ImageList* names,
                              std::vector<std::string>* urls) {
    names->clear();
    urls->clear();
    if (scanning_) return false;
    const std::string folder = ImageFolder(pid);
    const ImageList list = ReadImageList(folder);
    JzBase_WriteInfo(16, "filePath=%s", folder.c_str());
    for (const auto& name : list) {
        jzutil::ImagePtr page = LoadPage(folder, name);
        if (!page) continue;
        names->push_back(name);
        urls->push_back(JpegDataUrl(page.get()));
    }
    // When any page was dropped, the list on disk is rewritten to name only the pages that loaded.
    if (names->size() != list.size()) WriteImageList(folder, *names);
    return true;
}

bool ManagerV1::BookSort(const std::string& pid) {
    if (scanning_) return false;
    const std::string folder = ImageFolder(pid);
    ImageList list = ReadImageList(folder);
    // stable_sort keeps names whose numbers compare equal in their current order.
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return IntegerByText(a) < IntegerByText(b);
    });
    return WriteImageList(folder, list) == 0;
}

bool ManagerV1::GetImageByName(const std::string& pid, const std::string& image, std::string* url) {
    url->clear();
    if (scanning_) return false;
    jzutil::ImagePtr page = LoadPage(ImageFolder(pid), image);
    // A page that does not load still gives true, with url empty.
    if (page.get()) *url = JpegDataUrl(page.get());
    return true;
}

bool ManagerV1::SaveImageData(const std::string& pid, const std::string& image,
                              const std::string& text) {
    if (scanning_) return false;
    const std::string folder = ImageFolder(pid);
    if (folder.empty() || !IsSinglePathComponent(image)) return false;
    // Everything after the first comma is taken as Base64, so a data URL such as
    // "data:image/jpeg;base64,XYZ" decodes "XYZ". Text without a comma is decoded whole.
    const size_t comma = text.find(',');
    const std::string data = comma == std::string::npos ? text : text.substr(comma + 1);
    if (data.empty()) return false;
    size_t size = 0;
    // The first call, with no buffer, only measures the decoded size. The second call fills the
    // buffer and sets size to the bytes actually written.
    if (JzBase_Base64Decode(data.data(), data.size(), nullptr, &size) != 0) return false;
    std::vector<unsigned char> bytes(size);
    if (JzBase_Base64Decode(data.data(), data.size(), bytes.data(), &size) != 0) return false;
    // The file is written under the given name; the folder's list is not changed.
    return WritePageBytes(folder + image, bytes.data(), size) == 0;
}

bool ManagerV1::DeleteFolderImage(const std::string& pid, const std::string& image) {
    if (scanning_) return false;
    const std::string folder = ImageFolder(pid);
    if (folder.empty() || !IsSinglePathComponent(image)) return false;
    // The list is touched only after the file is gone. Only the first matching entry is removed,
    // and a name missing from the list still counts as success.
    if (JzBase_DeleteFile((folder + image).c_str()) != 0) return false;
    ImageList list = ReadImageList(folder);
    auto it = std::find(list.begin(), list.end(), image);
    if (it != list.end()) list.erase(it);
    WriteImageList(folder, list);
    return true;
}

bool ManagerV1::DeleteAllImage(const std::string& pid) {
    if (scanning_) return false;
    const std::string folder = ImageFolder(pid);
    // An unknown folder has nothing to delete, which counts as success.
    if (folder.empty()) return true;
    // Names that are not a single path component are skipped, and delete failures are ignored. The
    // list is emptied either way.
    for (const auto& name : ReadImageList(folder))
        if (IsSinglePathComponent(name)) JzBase_DeleteFile((folder + name).c_str());
    WriteImageList(folder, {});
    return true;
}

bool ManagerV1::ExchangeFolderImage(const std::string& pid, int i, int j) {
    if (scanning_) return false;
    const std::string folder = ImageFolder(pid);
    ImageList list = ReadImageList(folder);
    const int n = static_cast<int>(list.size());
    // Both indices must fall inside the list. Equal indices are allowed and rewrite the list
    // unchanged.
    if (i < 0 || j < 0 || i >= n || j >= n) return false;
    std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
    return WriteImageList(folder, list) == 0;
}

bool ManagerV1::GetLastBatch(std::string* name) {
    name->clear();
    if (scanning_) return false;
    *name = device_name_;
    return true;
}

bool ManagerV1::GetSerialNumber(const std::string& pid, std::string* out) {
    out->clear();
    if (scanning_) return false;
    *out = pid;
    return true;
}

bool ManagerV1::MergeHorizontal(const std::string& pid, bool horizontal,
                                const std::vector<int>& positions, std::string* name,
                                std::string* url) {
    name->clear();
    url->clear();
    if (scanning_) return false;
    // Past this point, every refusal returns true with name and url empty; only a running scan
    // gives false.
    if (positions.size() > kMaxMergePages) return true;
    const std::string folder = ImageFolder(pid);
    const ImageList list = ReadImageList(folder);
    std::vector<jzutil::ImagePtr> pages;
    uint64_t width = 0, height = 0;
    for (int position : positions) {
        // Out-of-range positions and pages that fail to load are skipped. A repeated position puts
        // that page in more than once.
        if (position < 0 || static_cast<size_t>(position) >= list.size()) continue;
        jzutil::ImagePtr page = LoadPage(folder, list[static_cast<size_t>(position)]);
        if (!page) continue;
        const JzImageInfo info = InfoOf(page.get());
        // Horizontally the widths add up and the tallest page sets the height; vertically it is
        // the reverse. For example, pages of 100x200 and 150x180 give 250x200 side by side, or
        // 150x380 stacked. Sums of up to 500 sides fit easily in 64 bits.
        width = horizontal ? width + info.width : std::max<uint64_t>(width, info.width);
        height = horizontal ? std::max<uint64_t>(height, info.height) : height + info.height;
        pages.push_back(std::move(page));
    }
    // The image library's side limit bounds the merged page too.
    constexpr uint64_t kMaxSide = 131072;
    // No page loaded, or a side beyond the limit, means nothing is merged.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return true;
    JzImage merged_image = nullptr;
    if (JzBase_CreateImage(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                           JZ_IMAGE_RGB, 1, &merged_image) != 0)
        return true;
    jzutil::ImagePtr merged(merged_image);
    // A new image's pixels are whatever the memory held: areas no page covers
    // would otherwise show it to the client.
    uint8_t* pixels = nullptr;
    const JzImageInfo merged_info = InfoOf(merged.get());
    // The whole buffer, stride times height, is set to 0xFF, which is white for these RGB bytes.
    // If the data pointer cannot be had, the image is left as it is.
    if (JzBase_GetImageData(merged.get(), &pixels) == 0 && pixels)
        std::fill(pixels, pixels + static_cast<size_t>(merged_info.stride) * merged_info.height,
                  0xFF);
    // Each page starts where the previous one ended along the merge direction. In the 250x200
    // example, the second page covers x 100 to 250, and its rows 180 to 200 stay white.
    int32_t offset = 0;
    for (const auto& page : pages) {
        const JzImageInfo info = InfoOf(page.get());
        const int32_t w = static_cast<int32_t>(info.width), h = static_cast<int32_t>(info.height);
        const JzRect to =
            horizontal ? JzRect{offset, 0, offset + w, h} : JzRect{0, offset, w, offset + h};
        // A failed copy leaves the merge unsaved: true with an empty name.
        if (!Blit(page.get(), JzRect{0, 0, w, h}, merged.get(), to)) return true;
        offset += horizontal ? w : h;
    }
    *name = AppendPage(folder, merged.get());
    if (!name->empty()) *url = JpegDataUrl(merged.get());
    return true;
}

bool ManagerV1::Split(const std::string& pid, const std::string& image, bool horizontal, int x,
                      int y, ImageList* names, std::vector<std::string>* urls) {
    names->clear();
    urls->clear();
    if (scanning_) return false;
    const std::string folder = ImageFolder(pid);
    jzutil::ImagePtr source = LoadPage(folder, image);
    if (!source) return true;
    const JzImageInfo info = InfoOf(source.get());
    const int32_t w = static_cast<int32_t>(info.width), h = static_cast<int32_t>(info.height);
    // A split point on or outside the edge leaves one part empty: nothing to write.
    const int32_t at = horizontal ? x : y;
    if (at <= 0 || at >= (horizontal ? w : h)) return true;
    // For a page 300 wide, a horizontal split at x = 120 gives parts 120 and 180 wide, each of
    // full height.
    const JzRect parts[2] = {horizontal ? JzRect{0, 0, at, h} : JzRect{0, 0, w, at},
                             horizontal ? JzRect{at, 0, w, h} : JzRect{0, at, w, h}};
    for (const JzRect& region : parts) {
        // The rectangles are left, top, right, bottom, so the difference gives each part's size.
        const int32_t pw = region.right - region.left, ph = region.bottom - region.top;
        JzImage part_image = nullptr;
        if (JzBase_CreateImage(static_cast<uint32_t>(pw), static_cast<uint32_t>(ph), JZ_IMAGE_RGB,
                               1, &part_image) != 0)
            continue;
        jzutil::ImagePtr part(part_image);
        // Each part is saved on its own, and a part that fails is skipped. The outputs can
        // therefore hold zero, one or two pages, and the source page is kept.
        if (!Blit(source.get(), region, part.get(), JzRect{0, 0, pw, ph})) continue;
        const std::string name = AppendPage(folder, part.get());
        if (name.empty()) continue;
        names->push_back(name);
        urls->push_back(JpegDataUrl(part.get()));
    }
    return true;
}

}  // namespace ver_1
