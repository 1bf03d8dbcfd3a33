// Packing a whole folder as one OFD, PDF, multi-page TIFF or zip file, as
// bytes, as Base64 text or uploaded.
#include <zip.h>

#include <cstdio>

#include "JzBase.h"
#include "JzImgFmt.h"
#include "files/PathComponent.h"
#include "jzutil/ZipPtr.h"
#include "v1/ManagerV1.h"

namespace ver_1 {

namespace {

// The open, add and close calls of one multi-page writer kind.
struct WriterFamily {
    int (*open)(const char* path, JzImageWriter* out);
    int (*add)(JzImageWriter writer, JzImage image, const JzSaveOptions* options);
    int (*close)(JzImageWriter writer);
};

const WriterFamily& FamilyOf(PackKind kind) {
    static const WriterFamily kOfd{JzImgFmt_OpenOfdImageWriter,
                                   JzImgFmt_SaveJpegImageToOfdImageWriter,
                                   JzImgFmt_CloseOfdImageWriter};
    static const WriterFamily kPdf{JzImgFmt_OpenPdfImageWriter,
                                   JzImgFmt_SaveJpegImageToPdfImageWriter,
                                   JzImgFmt_ClosePdfImageWriter};
    static const WriterFamily kTiff{JzImgFmt_OpenTiffWriter, JzImgFmt_SaveImageToTiffWriter,
                                    JzImgFmt_CloseTiffWriter};
    // Any kind other than OFD or PDF maps to TIFF; the zip kind never gets here, because WritePack
    // sends it to WriteZip.
    return kind == PackKind::kOfd ? kOfd : kind == PackKind::kPdf ? kPdf : kTiff;
}

bool WritePages(PackKind kind, const std::string& folder, const ImageList& list,
                const std::string& path) {
    const WriterFamily& family = FamilyOf(kind);
    JzImageWriter writer = nullptr;
    // Pages that fail to load or to be added are skipped. Only the pages that were added count.
    if (family.open(path.c_str(), &writer) != 0 || !writer) return false;
    int written = 0;
    for (const auto& name : list) {
        jzutil::ImagePtr page = LoadPage(folder, name);
        if (!page) continue;
        if (family.add(writer, page.get(), nullptr) == 0) ++written;
    }
    // The writers put most of a document on disk only when they finish, so a
    // full disk shows itself here.
    const bool finished = family.close(writer) == 0;
    // A document with no pages, or one whose close failed, is deleted so that no partial file is
    // left at path.
    if (written == 0 || !finished) {
        JzBase_DeleteFile(path.c_str());
        return false;
    }
    return true;
}

// Page files go in as they are, not decoded.
bool WriteZip(const std::string& folder, const ImageList& list, const std::string& path) {
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at path.
    jzutil::ZipPtr archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) return false;
    int added = 0;
    for (const auto& name : list) {
        if (!IsSinglePathComponent(name)) continue;
        // A length of -1 takes the file from offset 0 to its end.
        zip_source_t* source = zip_source_file(archive.get(), (folder + name).c_str(), 0, -1);
        if (!source) continue;
        // Entries are named after the list names, and a repeated name overwrites the earlier
        // entry. libzip takes ownership of the source only on success, so a failed add must free
        // it here.
        if (zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) <
            0)
            zip_source_free(source);
        else
            ++added;
    }
    if (added == 0 || !jzutil::CloseZip(std::move(archive))) {
        // Any handle still held is released before the file is removed.
        archive.reset();
        JzBase_DeleteFile(path.c_str());
        return false;
    }
    return true;
}

// A fresh temporary file that is deleted when this goes out of scope.
class TempFile {
  public:
    explicit TempFile(const char* suffix) {
        char buf[512] = {};
        // path_ stays empty when no name is obtained; every caller checks for this before use.
        if (JzBase_GetTmpFileName(suffix, buf, sizeof buf) == 0) path_ = buf;
    }
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

bool ManagerV1::WritePack(PackKind kind, const std::string& pid, const std::string& path) {
    if (scanning_) return false;
    const std::string folder = ImageFolder(pid);
    const ImageList list = ReadImageList(folder);
    // An empty list is refused before any file is created at path.
    if (list.empty()) return false;
    return kind == PackKind::kZip ? WriteZip(folder, list, path)
                                  : WritePages(kind, folder, list, path);
}

bool ManagerV1::PackBytes(PackKind kind, const std::string& pid,
                          std::vector<unsigned char>* bytes) {
    bytes->clear();
    if (scanning_) return false;
    TempFile temp(nullptr);
    if (temp.path().empty()) return false;
    if (!WritePack(kind, pid, temp.path())) return false;
    // A read failure clears the bytes, so the result is false.
    if (!ReadWholeFile(temp.path(), bytes)) bytes->clear();
    return !bytes->empty();
}

bool ManagerV1::PackBase64(PackKind kind, const std::string& pid, std::string* text) {
    text->clear();
    std::vector<unsigned char> bytes;
    if (!PackBytes(kind, pid, &bytes)) return false;
    *text = Base64(bytes.data(), bytes.size());
    return !text->empty();
}

bool ManagerV1::UploadImage(const LegacyUpload& upload) {
    if (scanning_) return false;
    // Format 0 packs OFD and 1 packs PDF; any other value packs zip. TIFF is never chosen here.
    const PackKind kind = upload.format == 0   ? PackKind::kOfd
                          : upload.format == 1 ? PackKind::kPdf
                                               : PackKind::kZip;
    // The suffix gives the temporary file the pack's extension. An FTP upload keeps that file's
    // own name on the server.
    TempFile temp(kind == PackKind::kOfd ? ".ofd" : kind == PackKind::kPdf ? ".pdf" : ".zip");
    if (temp.path().empty()) return false;
    // The folder packed is the one named by the open device's name.
    WritePack(kind, device_name_, temp.path());
    // uploadMode 1 sends by FTP into ftpPath, and 0 posts over HTTP under fileName. Any other mode
    // gives false.
    if (upload.uploadMode == 1)
        return FtpUploadFile(temp.path(), upload.ftpUrl, upload.ftpPort, upload.ftpPath,
                             upload.ftpUser, upload.ftpPassword);
    if (upload.uploadMode == 0) return HttpUploadFile(temp.path(), upload.httpUrl, upload.fileName);
    return false;
}

}  // namespace ver_1
