/*
 * Carries out the uploads. UploadFile and HttpUploadFile turn their target into a libcurl URL and
 * hand it to PostForm, which sends a multipart form; FtpUploadFile builds an FTP URL and streams
 * the file through ReadFileBlock. Each path checks its inputs and the local file before a Transfer
 * exists, so a bad argument gives -1 without connecting. The Transfer then applies the shared
 * limits and runs the request on the calling thread. The FILE and the MIME form are freed by their
 * deleters on every return.
 */
#include "files/upload/Upload.h"

#include <cstdio>
#include <memory>

#include "JzBase.h"
#include "JzBaseFiles.h"
#include "core/util/ConfigFiles.h"

namespace upload {

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;

// The local file opened for reading; null unless it is a regular file (a
// pipe would block the open).
FilePtr OpenLocalFile(const std::string& path, curl_off_t* size) {
    jzbase::RegularFile regular;
    if (jzbase::RegularFile::Open(path, &regular) != 0) return nullptr;
    *size = static_cast<curl_off_t>(regular.size());
    // Release runs only after fdopen has taken the descriptor, so the FILE alone closes it; when
    // fdopen fails, regular still holds the descriptor.
    FilePtr file(fdopen(regular.fd(), "rb"));
    if (file) regular.Release();
    return file;
}

size_t ReadFileBlock(char* buffer, size_t size, size_t count, void* file) {
    size_t got = std::fread(buffer, size, count, static_cast<FILE*>(file));
    // fread returns 0 both at the end of the file and on an error. ferror tells the two apart, so
    // a read error aborts the transfer instead of ending it as a complete, shorter upload.
    if (got == 0 && std::ferror(static_cast<FILE*>(file))) return CURL_READFUNC_ABORT;
    return got;
}

bool AddTextPart(curl_mime* form, const char* name, const std::string& text) {
    curl_mimepart* part = curl_mime_addpart(form);
    // The && chain stops at the first failure, so a part left without a name or data makes the
    // caller give up before connecting.
    return part && curl_mime_name(part, name) == CURLE_OK &&
           curl_mime_data(part, text.data(), text.size()) == CURLE_OK;
}

int PostForm(CURLU* url, const std::string& local_path, const std::string& remote_name,
             const UploadLimits& limits) {
    curl_off_t size = 0;
    // This is only a check that the path is a readable regular file: the returned FILE is closed
    // at the end of this statement, and libcurl opens the file again through curl_mime_filedata.
    if (!OpenLocalFile(local_path, &size)) return -1;
    Transfer transfer(limits, "http,https");
    if (!transfer.ok()) return -1;
    MimePtr form(curl_mime_init(transfer.handle()));
    if (!form) return -1;
    // libcurl reads the file itself, names the part after it and picks its
    // content type from the extension.
    curl_mimepart* file = curl_mime_addpart(form.get());
    // The parts go into the form in this order: filename, remote_filename, submit. Any failure
    // returns -1 before a connection is made.
    if (!file || curl_mime_name(file, "filename") != CURLE_OK ||
        curl_mime_filedata(file, local_path.c_str()) != CURLE_OK ||
        !AddTextPart(form.get(), "remote_filename", remote_name) ||
        !AddTextPart(form.get(), "submit", "Submit"))
        return -1;
    transfer.SetUrl(url);
    // The form stays alive until the function returns, which is after Perform has finished with
    // it.
    curl_easy_setopt(transfer.handle(), CURLOPT_MIMEPOST, form.get());
    return transfer.Perform();
}

}  // namespace

UploadLimits ReadUploadLimits() {
    UploadLimits limits;
    int seconds = static_cast<int>(limits.stall_seconds);
    // The current default is passed as the fallback, so a missing key leaves 30.
    JzBase_GetProfileInt(ConfigFilePath("config.ini").c_str(), "connect", "uploadStallSeconds",
                         seconds, &seconds);
    // A configured value below 1, such as 0 or -5, is ignored and the stall time stays at 30.
    if (seconds >= 1) limits.stall_seconds = seconds;
    return limits;
}

int UploadFile(const std::string& local_path, const std::string& remote_path,
               const std::string& mode, const HttpTarget& http, const FtpTarget& ftp,
               const UploadLimits& limits) {
    if (local_path.empty() || remote_path.empty()) return -1;
    // FTP mode uses only the ftp target; the http target is ignored.
    if (mode == "ftp") return FtpUploadFile(ftp, local_path, remote_path, limits);
    if (mode != "http") return -1;
    CurlUrlPtr url = MakeHttpUrl(http.host, http.port, http.path);
    if (!url) return -1;
    return PostForm(url.get(), local_path, remote_path, limits);
}

int HttpUploadFile(const std::string& local_path, const std::string& url,
                   const std::string& remote_name, const UploadLimits& limits) {
    CurlUrlPtr parsed = ParseHttpUrl(url);
    if (!parsed) return -1;
    return PostForm(parsed.get(), local_path, remote_name, limits);
}

int FtpUploadFile(const FtpTarget& ftp, const std::string& local_path,
                  const std::string& remote_path, const UploadLimits& limits) {
    // Credentials are checked before anything else, so a user name or password with a line break
    // never reaches an FTP command line.
    if (!IsSingleLine(ftp.user) || !IsSingleLine(ftp.password)) return -1;
    CurlUrlPtr url = MakeFtpUrl(ftp.host, ftp.port, remote_path);
    curl_off_t size = 0;
    FilePtr file = OpenLocalFile(local_path, &size);
    // Both the URL and the file are built first and then checked together; either failing gives -1
    // before a Transfer exists.
    if (!url || !file) return -1;
    Transfer transfer(limits, "ftp,ftps");
    if (!transfer.ok()) return -1;
    CURL* curl = transfer.handle();
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFileBlock);
    curl_easy_setopt(curl, CURLOPT_READDATA, file.get());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // The size from OpenLocalFile gives libcurl the upload length up front.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
    transfer.SetUrl(url.get());
    if (!ftp.user.empty() && !ftp.password.empty()) transfer.SetLogin(ftp.user, ftp.password);
    return transfer.Perform();
}

}  // namespace upload
