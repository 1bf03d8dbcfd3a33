// Merge: the readable inputs side by side (horz) or one above the other
// (vert) on a white page, separated by the interval. A first pass reads only
// the sizes, so one input at a time is in memory besides the result.
#include <cstdint>
#include <cstring>

#include "tools/ImageHandle.h"
#include "tools/Tools.h"

namespace tools {

namespace {

bool ValidAlignment(const std::string& mode, const std::string& align) {
    if (mode == "horz") return align == "top" || align == "bottom" || align == "center";
    if (mode == "vert") return align == "left" || align == "right" || align == "center";
    return false;
}

// Position across the merge direction: start, end or centre of the free space.
int32_t Across(const std::string& align, int64_t space) {
    if (align == "top" || align == "left") return 0;
    if (align == "bottom" || align == "right") return static_cast<int32_t>(space);
    return static_cast<int32_t>(space / 2);
}

}  // namespace

int MergeImage(const ToolTarget& target, const std::vector<std::string>& paths,
               const std::string& mode, const std::string& align, int interval, std::string* out) {
    out->clear();
    if (paths.empty() || interval < 0 || !ValidAlignment(mode, align)) return -1;
    bool horz = mode == "horz";

    // 64-bit totals: a long list or a huge interval must not wrap into a
    // small page; the base library refuses what is too large.
    int64_t along = 0, across = 0;
    for (const std::string& path : paths) {
        JzImageInfo info{};
        if (path.empty() || JzImgFmt_LoadImage(path.c_str(), 0, &info, 0, 0, nullptr) != 0)
            continue;
        int64_t length = horz ? info.width : info.height;
        int64_t breadth = horz ? info.height : info.width;
        along = along != 0 ? along + interval + length : length;
        if (breadth > across) across = breadth;
        if (along > UINT32_MAX) return -1;
    }
    int64_t width = horz ? along : across, height = horz ? across : along;

    ImageHandle result;
    if (JzBase_CreateImage(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                           JZ_IMAGE_RGB, JZ_ORIGIN_TOP, result.out()) != 0 ||
        !result)
        return -1;
    JzImageInfo info{};
    uint8_t* data = nullptr;
    if (JzBase_GetImageInfo(result.get(), &info) != 0 ||
        JzBase_GetImageData(result.get(), &data) != 0)
        return -1;
    memset(data, 255, size_t{info.stride} * info.height);

    int64_t offset = 0;
    for (const std::string& path : paths) {
        ImageHandle part;
        if (!LoadImage(path, JZ_IMAGE_RGB, &part)) continue;
        JzImageInfo size{};
        JzBase_GetImageInfo(part.get(), &size);
        if (offset != 0) offset += interval;
        JzRect region{};
        if (horz) {
            region.left = static_cast<int32_t>(offset);
            region.top = Across(align, height - size.height);
            offset += size.width;
        } else {
            region.top = static_cast<int32_t>(offset);
            region.left = Across(align, width - size.width);
            offset += size.height;
        }
        region.right = region.left + static_cast<int32_t>(size.width);
        region.bottom = region.top + static_cast<int32_t>(size.height);
        // A file changed between the passes may no longer fit: leave it out.
        if (JzBase_SetImageROI(result.get(), &region) != 0) continue;
        JzBase_CopyImage(part.get(), result.get());
        JzBase_ResetImageROI(result.get());
    }
    return SaveResultImage(target, result.get(), out);
}

}  // namespace tools
