/*
 * Keeps the per-name image folders under the documents path: the folder path, the images.txt page
 * list, numbered page names and page writes. Every write goes to a hidden staging file beside its
 * target and is renamed over it only after the whole write succeeded; a failed step removes the
 * staging file. JPEG pages are coded once, and the same bytes give both the stored file and the
 * data URL.
 */
#include "v1/ImageFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "JzBase.h"
#include "JzImgFmt.h"
#include "core/util/CodePage.h"
#include "files/PathComponent.h"
#include "jzutil/UniqueFd.h"

namespace ver_1 {

namespace {

const char kJpegPrefix[] = "data:image/jpeg;base64,";

// A hidden name beside the target that no other writer in this process uses.
std::string StagingPath(const std::string& folder, const std::string& name) {
    // The process id keeps processes apart and the atomic counter keeps calls within one process
    // apart: folder "/d/", name "1.jpg", process 42 and counter 0 give "/d/.~42-0-1.jpg".
    static std::atomic<unsigned> counter{0};
    return folder + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + name;
}

bool Promote(const std::string& staging, const std::string& path) {
    // The rename replaces any existing target; when it fails, the staging file is removed so none
    // is left behind.
    if (std::rename(staging.c_str(), path.c_str()) == 0) return true;
    std::remove(staging.c_str());
    return false;
}

struct BufferCloser {
    void operator()(JzBuffer buffer) const { JzBase_DestroyBuffer(buffer); }
};
using Buffer = std::unique_ptr<JzBufferObj, BufferCloser>;

// The image as the JPEG the folders store and the receivers get (quality 80);
// null when it cannot be coded.
Buffer CodeJpeg(JzImage image) {
    JzBuffer buffer = nullptr;
    if (JzImgFmt_SaveJpegImageToBuffer(image, nullptr, &buffer) != 0) return nullptr;
    return Buffer(buffer);
}

// The prefix and the Base64 are written into one string: a page's URL runs to
// megabytes, and every extra copy of it is a copy of the whole page.
std::string JpegDataUrl(const void* jpeg, size_t size) {
    size_t needed = 0;
    // A first call with no output only asks for the encoded length.
    JzBase_Base64Encode(jpeg, size, nullptr, &needed);
    const size_t prefix = sizeof kJpegPrefix - 1;
    std::string url(prefix + needed, '\0');
    std::memcpy(url.data(), kJpegPrefix, prefix);
    // On failure the URL shrinks to the bare prefix, the same result JpegDataUrl(image) gives when
    // coding fails.
    if (JzBase_Base64Encode(jpeg, size, url.data() + prefix, &needed) != 0) url.resize(prefix);
    return url;
}

}  // namespace

std::string ImageFolder(const std::string& name) {
    // The UTF-8 name is turned into the system code page before it is made one path component.
    const std::string component = SafePathComponent(Utf8ToSystem(name));
    if (component.empty()) return {};
    char docs[512] = {}, process[256] = {};
    if (JzBase_GetDocumentsPath(docs, sizeof docs) != 0 ||
        JzBase_GetProcessName(process, sizeof process) != 0)
        return {};
    const std::string joined = std::string(docs) + process + "/" + component + "/";
    std::vector<char> out(joined.size() + 16);
    if (JzBase_StandardiseFileName(joined.c_str(), out.data(), out.size()) != 0) return {};
    return out.data();
}

ImageList ReadImageList(const std::string& folder) {
    ImageList list;
    if (folder.empty()) return list;
    // A missing file fails the first getline, giving an empty list.
    std::ifstream in(folder + "images.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 255) line.resize(255);
        if (!line.empty()) list.push_back(line);
    }
    return list;
}

int WriteImageList(const std::string& folder, const ImageList& list) {
    if (folder.empty()) return -1;
    std::string text;
    for (const auto& name : list) text += name + "\n";
    return WritePageBytes(folder + "images.txt", text.data(), text.size());
}

std::string NextImageName(const ImageList& list, const std::string& ext) {
    long long largest = 0;
    for (const auto& name : list) {
        // strtoll takes the leading digits, so "12.jpg" counts as 12 and a name without digits
        // counts as 0.
        long long n = std::strtoll(name.c_str(), nullptr, 10);
        if (n > largest) largest = n;
    }
    // Starting over at 0 keeps largest + 1 from overflowing; otherwise {"3.jpg", "10.png"} with
    // ext "jpg" gives "11.jpg".
    if (largest == std::numeric_limits<long long>::max()) largest = 0;
    return std::to_string(largest + 1) + "." + ext;
}

int SaveJpegPage(JzImage image, const std::string& folder, const std::string& name,
                 std::string* data_url) {
    // Only a name that is one path component is taken, so the page lands directly in the folder.
    if (folder.empty() || !IsSinglePathComponent(name)) return -1;
    const Buffer jpeg = CodeJpeg(image);
    if (!jpeg) return -1;
    JzBase_CreateDir(folder.c_str());
    const uint8_t* bytes = JzBase_GetBufferData(jpeg.get());
    const size_t size = JzBase_GetBufferSize(jpeg.get());
    if (WritePageBytes(folder + name, bytes, size) != 0) return -1;
    *data_url = JpegDataUrl(bytes, size);
    return 0;
}

int SavePage(JzImage image, const std::string& folder, const std::string& name) {
    if (folder.empty() || !IsSinglePathComponent(name)) return -1;
    JzBase_CreateDir(folder.c_str());
    const std::string staging = StagingPath(folder, name);
    if (JzImgFmt_SaveImage(image, 0, nullptr, staging.c_str()) != 0) {
        // The staging file is removed so a failed save leaves nothing behind.
        std::remove(staging.c_str());
        return -1;
    }
    return Promote(staging, folder + name) ? 0 : -1;
}

int WritePageBytes(const std::string& path, const void* data, size_t size) {
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the staging file goes into the
    // current folder with the whole path as its name.
    const size_t slash = path.rfind('/');
    const std::string staging = StagingPath(path.substr(0, slash + 1), path.substr(slash + 1));
    // O_EXCL fails instead of reusing an existing file under the staging name.
    jzutil::UniqueFd fd(open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.Valid()) return -1;
    // The write-and-close result counts, so a failing close also discards the staging file.
    if (!jzutil::WriteAllAndClose(std::move(fd), data, size)) {
        std::remove(staging.c_str());
        return -1;
    }
    return Promote(staging, path) ? 0 : -1;
}

jzutil::ImagePtr LoadPage(const std::string& folder, const std::string& name) {
    if (folder.empty() || !IsSinglePathComponent(name)) return nullptr;
    JzImage image = nullptr;
    if (JzImgFmt_LoadImage((folder + name).c_str(), 0, nullptr, JZ_IMAGE_RGB, 1, &image) != 0)
        return nullptr;
    return jzutil::ImagePtr(image);
}

std::string Base64(const void* data, size_t size) {
    size_t needed = 0;
    JzBase_Base64Encode(data, size, nullptr, &needed);
    std::string text(needed, '\0');
    if (needed > 0 && JzBase_Base64Encode(data, size, text.data(), &needed) != 0) return {};
    return text;
}

std::string JpegDataUrl(JzImage image) {
    const Buffer jpeg = CodeJpeg(image);
    if (!jpeg) return kJpegPrefix;
    return JpegDataUrl(JzBase_GetBufferData(jpeg.get()), JzBase_GetBufferSize(jpeg.get()));
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes) {
    bytes->clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || !in.seekg(0)) return false;
    bytes->resize(static_cast<size_t>(size));
    // A short read returns false, with bytes still sized to the file.
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes->data()), size));
}

}  // namespace ver_1
