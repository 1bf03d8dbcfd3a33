// The upload commands: each finds the local file its own way, then all read
// the same target keys and send the file with the upload module. The transfer
// blocks the service thread until it ends (bounded by the connect time-out and
// the stall limit). Nothing of the server's answer reaches the client.
#include "v2/UploadCommands.h"

#include "core/util/CodePage.h"
#include "core/util/TempFile.h"
#include "files/upload/Upload.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

namespace {

std::string FileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Upload(const cJSON* request, const std::string& local_path) {
    // Absent (or not a string): the local file's name; present but empty fails.
    std::optional<std::string> remote = JsonString(request, "remote_file_path");
    std::string remote_path = remote ? Utf8ToSystem(*remote) : "/" + FileName(local_path);
    std::string mode = JsonString(request, "upload_mode").value_or("http");

    upload::HttpTarget http;
    http.host = JsonString(request, "http_host").value_or("");
    http.port = JsonInt(request, "http_port").value_or(http.port);
    http.path = JsonString(request, "http_path").value_or(http.path);
    upload::FtpTarget ftp;
    ftp.user = JsonString(request, "ftp_user").value_or("");
    ftp.password = JsonString(request, "ftp_password").value_or("");
    ftp.host = JsonString(request, "ftp_host").value_or("");
    ftp.port = JsonInt(request, "ftp_port").value_or(ftp.port);

    return upload::UploadFile(local_path, remote_path, mode, http, ftp, upload::ReadUploadLimits());
}

// The copy is removed before the reply goes out, so a client that looks at the
// temporary folder once it has its answer finds nothing left behind.
int UploadTemporaryCopy(const cJSON* request, const std::string& path) {
    TempFile copy(path);
    return Upload(request, copy.path());
}

void Reply(const CommandContext& ctx, int ret) {
    SendReply(ctx, ret, ret == 0 ? std::string() : ErrorText());
}

}  // namespace

void HandleUploadImage(CommandContext& ctx) {
    std::string path, err;
    ctx.manager.SaveImageToFile(JsonInt(ctx.request, "image_index").value_or(0), true, &path, &err);
    Reply(ctx, UploadTemporaryCopy(ctx.request, path));
}

void HandleUploadLocalFile(CommandContext& ctx) {
    Reply(ctx,
          Upload(ctx.request, Utf8ToSystem(JsonString(ctx.request, "file_path").value_or(""))));
}

void HandleUploadImageBase64(CommandContext& ctx) {
    std::string path;
    ctx.manager.DecodeDataUrl(JsonString(ctx.request, "image_base64").value_or(""), true, &path);
    Reply(ctx, UploadTemporaryCopy(ctx.request, path));
}

}  // namespace ver_2
