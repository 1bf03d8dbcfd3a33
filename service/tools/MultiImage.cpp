// Multi-page file: each readable input becomes the next page of a TIFF, PDF
// or OFD, written to the file as it is added, so memory holds one page
// whatever the page count.
#include "JzImgFmt.h"
#include "files/GlobalConfig.h"
#include "files/ResultFiles.h"
#include "tools/ImageHandle.h"
#include "tools/Tools.h"

namespace tools {

int MakeMultiImage(const ToolTarget& target, const std::vector<std::string>& paths,
                   const std::string& format, const std::string& compression, int quality,
                   std::string* out) {
    out->clear();
    if (paths.empty()) return -1;
    if (format != "tif" && format != "pdf" && format != "ofd") return -1;
    if (compression != "none" && compression != "lzw" && compression != "jpeg" &&
        compression != "ccitt-g4")
        return -1;
    if (static_cast<unsigned>(quality) > 100) return -1;

    JzSaveOptions options{80, files::TiffCompressionCode(compression), quality};
    auto write = [&](const std::string& staging) {
        JzImageWriter writer = nullptr;
        if (JzImgFmt_OpenImageWriter(staging.c_str(), 0, &writer) != 0 || !writer) return false;
        int pages = 0;
        for (const std::string& path : paths) {
            ImageHandle page;
            if (!LoadImage(path, JZ_IMAGE_KEEP, &page)) continue;
            if (JzImgFmt_SaveImageToWriter(writer, page.get(), &options) == 0) ++pages;
        }
        return JzImgFmt_CloseImageWriter(writer) == 0 && pages > 0;
    };
    if (files::WriteResultFile(target.config, target.temp, format, write, out) != 0) return -1;
    KeepOutput(target, *out);
    return 0;
}

}  // namespace tools
