/*
 * Writes result files and codes files as Base64 or data URLs. A result is first written under a
 * random hidden staging name in the result folder. It is then moved to the first free name from
 * the clock or a uuid, and never over an existing entry. One shared format table links codes,
 * data-URL prefixes and extensions. Large files are encoded slice by slice into a text reserved
 * once.
 */
#include "files/ResultFiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "JzBaseFiles.h"
#include "JzBaseStrings.h"
#include "JzImgFmt.h"
#include "core/util/FileMove.h"
#include "files/OcrFiles.h"
#include "jzutil/UniqueFd.h"

namespace files {

namespace {

struct FormatEntry {
    int code;
    const char* prefix;
    const char* extension;
};

// Entry 0 is the JPEG row, which DataUrlPrefix uses for any code not listed here.
const FormatEntry kDataUrlFormats[] = {
    {JZ_FMT_JPG, "data:image/jpeg;base64,", "jpg"}, {JZ_FMT_BMP, "data:image/bmp;base64,", "bmp"},
    {JZ_FMT_PNG, "data:image/png;base64,", "png"},  {JZ_FMT_TIF, "data:image/tiff;base64,", "tif"},
    {JZ_FMT_PDF, "data:image/pdf;base64,", "pdf"},  {JZ_FMT_OFD, "data:image/ofd;base64,", "ofd"},
};

// Room for what follows a large text in a reply (its closing quote and braces).
constexpr size_t kTextSlack = 64;
// Read and encoded one slice at a time; a multiple of 3 bytes, so that only
// the last slice ends in padding.
constexpr size_t kSliceBytes = 3 * 64 * 1024;

// Four characters per started group of three bytes: 10 bytes give 4 * 4 = 16.
size_t Base64Length(uint64_t bytes) { return static_cast<size_t>(4 * ((bytes + 2) / 3)); }

// Appends the file's Base64 to out without ever holding the file's contents
// whole: the text is the only large copy.
int AppendFileBase64(jzbase::RegularFile& file, std::string* out) {
    uint64_t left = file.size();
    // An empty file gives no text and counts as a failure.
    if (left == 0) return -1;
    const size_t start = out->size();
    // One reservation for the whole text, so the slice appends never reallocate a large string.
    out->reserve(start + Base64Length(left) + kTextSlack);
    // The buffer is never bigger than the file, so a small file does not allocate a whole 192 KiB
    // slice.
    std::vector<char> slice(static_cast<size_t>(std::min<uint64_t>(left, kSliceBytes)));
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, slice.size()));
        size_t size = Base64Length(want);
        const size_t at = out->size();
        // Each slice is encoded straight into the room it takes at the end of out.
        out->resize(at + size);
        // A file cut short while it is read fails rather than giving part of it.
        if (file.Read(slice.data(), want) != static_cast<ssize_t>(want) ||
            JzBase_Base64Encode(slice.data(), want, out->data() + at, &size) != 0) {
            // Restores out to its length at entry, so a caller's text before it is kept.
            out->resize(start);
            return -1;
        }
        left -= want;
    }
    return 0;
}

// A hidden name of the folder that no writer picks twice.
std::string StagingName(const std::string& folder, const std::string& ext) {
    uint64_t random = 0;
    // Without 8 random bytes no name is made, and the caller gives up.
    if (getrandom(&random, sizeof random, 0) != sizeof random) return {};
    char name[40];
    // The leading dot hides the name. The 10 fixed characters, 16 hex digits and the dot (27
    // bytes) fit in the 40-byte buffer.
    snprintf(name, sizeof name, ".scanhost-%016" PRIx64 ".", random);
    return folder + name + ext;
}

std::string ResultFolder(const GlobalConfig& config, bool temp) {
    const std::string folder = temp ? jzbase::TmpPath() : config.file_save_path;
    // Creates the folder if it is not there yet, so the staging file can be placed in it.
    JzBase_CreateDir(folder.c_str());
    return folder;
}

}  // namespace

std::string FormatSaveFileName(const std::string& folder, const GlobalConfig& config,
                               const JzTime& t, const std::string& uuid, const std::string& ext) {
    if (config.file_name_mode == "random")
        return folder + config.file_name_prefix + uuid + "." + ext;
    char stamp[64];
    // 17 digits: a four-digit year, then two each for month, day, hour, minute and second, and
    // three for milliseconds. The folder already ends in '/'.
    snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", t.year, t.month, t.day, t.hour,
             t.minute, t.second, t.millisecond);
    return folder + config.file_name_prefix + stamp + "." + ext;
}

int MakeSaveFileName(const GlobalConfig& config, const std::string& folder, const std::string& ext,
                     const std::string& written, std::string* path) {
    // Names come from the clock or a uuid, so a taken one is left behind by
    // trying again with a fresh one; while the clock still gives the name
    // just tried, wait for it rather than ask the file system again.
    std::string tried;
    // Only names actually tried count toward the 2000; waits for the clock do not.
    for (int names = 0; names < 2000;) {
        JzTime t{};
        std::string uuid;
        if (config.file_name_mode == "random")
            uuid = jzbase::Uuid().value_or("");
        else
            JzBase_GetLocalTime(&t);
        if (config.file_name_mode == "random" && uuid.empty()) return -1;
        std::string name = FormatSaveFileName(folder, config, t, uuid, ext);
        if (name == tried) {
            // In date mode the same millisecond gives the same name again; 100 microseconds is
            // waited before the clock is read again.
            usleep(100);
            continue;
        }
        ++names;
        int error = MoveNoReplace(written, name);
        if (error == 0) {
            *path = name;
            return 0;
        }
        // Only a taken name leads to another try; any other move error ends the attempt.
        if (error != EEXIST) return -1;
        tried = name;
    }
    return -1;
}

int WriteResultFile(const GlobalConfig& config, bool temp, const std::string& ext,
                    const std::function<bool(const std::string& staging)>& write,
                    std::string* path) {
    // Cleared first, so on any failure path stays empty.
    path->clear();
    std::string folder = ResultFolder(config, temp);
    std::string staging = StagingName(folder, ext);
    if (staging.empty()) return -1;
    // The staging file is renamed only after write reported success, so a result name never shows
    // a half-written file.
    if (write(staging) && MakeSaveFileName(config, folder, ext, staging, path) == 0) return 0;
    // Removes the staging file after a failed write or a failed naming. After a successful move
    // this line is not reached.
    unlink(staging.c_str());
    return -1;
}

int SaveImageFile(const GlobalConfig& config, JzImage image, bool temp, std::string* path) {
    const std::string& format = config.image_format;
    bool ocr = format == "ocr-pdf" || format == "ocr-ofd";
    // The OCR formats store under the document's extension; any other format text is itself the
    // extension.
    std::string ext = format == "ocr-pdf" ? "pdf" : format == "ocr-ofd" ? "ofd" : format;
    return WriteResultFile(
        config, temp, ext,
        [&](const std::string& staging) {
            // The lambda captures by reference and runs only inside WriteResultFile, while the
            // image and config are still alive.
            if (ocr) return WriteOcrFile(image, staging) == 0;
            JzSaveOptions options{config.image_jpeg_quality,
                                  TiffCompressionCode(config.image_tiff_compression),
                                  config.image_tiff_jpeg_quality};
            return JzImgFmt_SaveImage(image, 0, &options, staging.c_str()) == 0;
        },
        path);
}

std::string Base64Text(const void* data, size_t len) {
    size_t size = 0;
    // First call with no buffer, only to learn the encoded length.
    JzBase_Base64Encode(data, len, nullptr, &size);
    std::string text(size, '\0');
    if (JzBase_Base64Encode(data, len, text.data(), &size) != 0) return {};
    // Trims to the length the second call reports.
    text.resize(size);
    return text;
}

int EncodeFileBase64(const std::string& path, std::string* text) {
    // Cleared first, so a failure leaves an empty text: AppendFileBase64 restores the length held
    // at entry, which is 0.
    text->clear();
    jzbase::RegularFile file;
    if (jzbase::RegularFile::Open(path, &file) != 0) return -1;
    return AppendFileBase64(file, text);
}

int DecodeBase64ToFile(const std::string& text, const std::string& path) {
    if (text.empty()) return -1;
    size_t size = 0;
    // Learns the decoded length; a second call fills the buffer, and a result of zero bytes is
    // refused.
    if (JzBase_Base64Decode(text.data(), text.size(), nullptr, &size) != 0) return -1;
    std::vector<char> bytes(size);
    if (JzBase_Base64Decode(text.data(), text.size(), bytes.data(), &size) != 0 || size == 0)
        return -1;
    // Never over an existing file, and one that exists is not removed either.
    jzutil::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.Valid()) return -1;
    if (!jzutil::WriteAllAndClose(std::move(fd), bytes.data(), size)) {
        // Removing is only done here, where O_EXCL made sure that this call created the file.
        JzBase_DeleteFile(path.c_str());
        return -1;
    }
    return 0;
}

std::string DataUrlPrefix(int format) {
    // Code 0 gives no prefix; any other unlisted code falls through to the JPEG prefix.
    if (format == JZ_FMT_UNKNOWN) return {};
    for (const FormatEntry& f : kDataUrlFormats)
        if (f.code == format) return f.prefix;
    return kDataUrlFormats[0].prefix;
}

std::string DataUrlExtension(const std::string& prefix) {
    // Goes through the code: a prefix is matched whole, comma included, then mapped to its
    // extension.
    std::string name = FormatName(DataUrlFormat(prefix));
    return name.empty() ? "jpg" : name;
}

int DataUrlFormat(const std::string& prefix) {
    for (const FormatEntry& f : kDataUrlFormats)
        if (prefix == f.prefix) return f.code;
    return JZ_FMT_UNKNOWN;
}

std::string FormatName(int format) {
    for (const FormatEntry& f : kDataUrlFormats)
        if (f.code == format) return f.extension;
    return {};
}

int FormatOfName(const std::string& name) {
    for (const FormatEntry& f : kDataUrlFormats)
        if (name == f.extension) return f.code;
    return JZ_FMT_UNKNOWN;
}

int EncodeDataUrl(const std::string& path, std::string* url) {
    url->clear();
    return AppendDataUrl(path, url);
}

int AppendDataUrl(const std::string& path, std::string* out) {
    jzbase::RegularFile file;
    if (jzbase::RegularFile::Open(path, &file) != 0) return -1;
    int code = JZ_FMT_UNKNOWN;
    // The format is read from the file that was opened, through its ProcPath, and not from the
    // name given.
    JzImgFmt_GetImgFmtType(file.ProcPath().c_str(), &code);
    if (code == JZ_FMT_UNKNOWN) return -1;
    const size_t start = out->size();
    const std::string prefix = DataUrlPrefix(code);
    // Reserves for the prefix, the whole Base64 and the slack, so the appends do not reallocate.
    out->reserve(start + prefix.size() + Base64Length(file.size()) + kTextSlack);
    out->append(prefix);
    if (AppendFileBase64(file, out) != 0) {
        // Also drops the prefix appended above, so out is as it was at entry.
        out->resize(start);
        return -1;
    }
    return 0;
}

}  // namespace files
