/*
 * Finds Tesseract's data files, builds engines on demand, and prepares pages for them.
 * CreateOCRMgr stores a folder that holds all the trained data. The orientation engine and the
 * text engine are each loaded from that folder on their first request and kept in the manager.
 * OcrInput turns away images of unsuitable size before converting them, and SetPage gives an
 * engine its mode, image and resolution. Callers hold the manager's lock while they use an engine
 * and clear it afterwards.
 */
#include "ocr_manager.h"

#include <sys/stat.h>

#include <cstdlib>

namespace jzimgproc {
namespace {

// "+" loads Simplified Chinese and English into one engine.
constexpr const char* kLanguages = "chi_sim+eng";
// All three files must sit in one folder for it to be chosen.
constexpr const char* kDataFiles[] = {"osd.traineddata", "eng.traineddata", "chi_sim.traineddata"};
// Where Debian's packages put the data when TESSDATA_PREFIX does not say.
constexpr const char* kDataFolders[] = {"/usr/share/tesseract-ocr/5/tessdata/",
                                        "/usr/share/tesseract-ocr/4.00/tessdata/",
                                        "/usr/share/tessdata/"};

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasAllData(const std::string& folder) {
    for (const char* file : kDataFiles)
        if (!IsFile(folder + file)) return false;
    return true;
}

std::string FindDataFolder() {
    // A non-empty TESSDATA_PREFIX is the only folder checked; if its files are missing the result
    // is empty, with no fallback. A slash is appended so that file names can be joined on.
    if (const char* env = std::getenv("TESSDATA_PREFIX"); env && *env) {
        std::string folder = env;
        if (folder.back() != '/') folder += '/';
        return HasAllData(folder) ? folder : std::string();
    }
    for (const char* folder : kDataFolders)
        if (HasAllData(folder)) return folder;
    return {};
}

std::unique_ptr<tesseract::TessBaseAPI> LoadEngine(const std::string& folder, const char* language,
                                                   tesseract::OcrEngineMode mode) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // A failed Init gives null, which leaves the manager's member empty.
    if (api->Init(folder.c_str(), language, mode) != 0) return nullptr;
    // Tesseract's own diagnostics would otherwise go to the service's stderr.
    api->SetVariable("debug_file", "/dev/null");
    return api;
}

}  // namespace

PixPtr OcrInput(JzImage image) {
    JzImageInfo info{};
    // The product is taken in 64 bits so large sides cannot wrap past the pixel limit.
    if (!image || JzBase_GetImageInfo(image, &info) != 0 || info.width < kMinOcrSide ||
        info.height < kMinOcrSide || uint64_t{info.width} * info.height > kMaxOcrPixels)
        return nullptr;
    return ToPix(image);
}

void SetPage(tesseract::TessBaseAPI* api, PIX* pix, tesseract::PageSegMode mode) {
    api->SetPageSegMode(mode);
    api->SetImage(pix);
    // A page with no recorded resolution is treated as 300 dpi.
    api->SetSourceResolution(pixGetYRes(pix) > 0 ? pixGetYRes(pix) : 300);
}

}  // namespace jzimgproc

using namespace jzimgproc;

// While loading fails the member stays empty, so each later call tries again.
tesseract::TessBaseAPI* JzOCRMgrObj::Orientation() {
    // Orientation detection exists only in the legacy engine.
    if (!orientation) orientation = LoadEngine(data_path, "osd", tesseract::OEM_TESSERACT_ONLY);
    return orientation.get();
}

tesseract::TessBaseAPI* JzOCRMgrObj::Text() {
    if (!text) text = LoadEngine(data_path, kLanguages, tesseract::OEM_LSTM_ONLY);
    return text.get();
}

extern "C" {

int JzImgProc_CreateOCRMgr(JzOCRMgr* out) {
    if (!out) return -1;
    *out = nullptr;
    try {
        std::string folder = FindDataFolder();
        if (folder.empty()) return -1;
        // The engines are not loaded here; the first OCR call pays for that.
        auto manager = std::make_unique<JzOCRMgrObj>();
        manager->data_path = folder;
        *out = manager.release();
        return 0;
    } catch (...) {
        return -1;
    }
}

int JzImgProc_DestroyOCRMgr(JzOCRMgr manager) {
    if (!manager) return -1;
    delete manager;
    return 0;
}

int JzImgProc_ImageTextDirectOCR(JzOCRMgr manager, JzImage image, int* direction) {
    if (!manager || !direction) return -1;
    try {
        PixPtr pix = OcrInput(image);
        if (!pix) return -1;
        // Conversion happens before the lock is taken, so only engine use is serialised.
        std::lock_guard<std::mutex> hold(manager->lock);
        tesseract::TessBaseAPI* api = manager->Orientation();
        if (!api) return -1;
        SetPage(api, pix.get(), tesseract::PSM_OSD_ONLY);
        int degrees = 0;
        float confidence = 0, script_confidence = 0;
        const char* script = nullptr;
        bool found =
            api->DetectOrientationScript(&degrees, &confidence, &script, &script_confidence);
        // The engine is cleared before the result is read, so it keeps no reference to pix, which
        // is freed on return.
        api->Clear();
        if (!found) return -1;
        // degrees is how far the page was turned clockwise from upright.
        switch (degrees) {
            case 90:
                *direction = JZ_DIRECTION_TURN_LEFT;
                break;
            case 180:
                *direction = JZ_DIRECTION_HALF_TURN;
                break;
            case 270:
                *direction = JZ_DIRECTION_TURN_RIGHT;
                break;
            // Zero and any unexpected angle both report upright.
            default:
                *direction = JZ_DIRECTION_UPRIGHT;
                break;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
