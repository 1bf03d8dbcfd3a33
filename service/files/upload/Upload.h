// Sending one local file to a server: an HTTP multipart form or an FTP
// upload, the one module both protocol versions call. Every call runs the
// whole transfer on the calling thread (the service thread) and returns 0 or
// -1; the reason for a failure goes to the standard error stream only, and no
// user name or password is ever written anywhere but to the server.
//
// Host, path, user and password texts are used as received and can only ever
// name what they are: see UploadUrl.h for how each is placed in the URL.
#pragma once

#include <string>

#include "files/upload/Transfer.h"

namespace upload {

struct HttpTarget {
    std::string host;
    int port = 80;
    std::string path = "/upload.cgi";
};

struct FtpTarget {
    // Sent only when both are non-empty; otherwise the login is anonymous.
    std::string user;
    std::string password;
    std::string host;
    int port = 21;
};

// The limits, with the stall time from config.ini section "connect", key
// "uploadStallSeconds" (default 30).
UploadLimits ReadUploadLimits();

// mode "http": a POST of the form "filename" (the file), "remote_filename"
// (the remote path text), "submit" ("Submit"); any HTTP answer counts as
// success, whatever its status. mode "ftp": FtpUploadFile. Any other mode,
// an empty local or remote path or a local path that is no readable regular
// file gives -1 without connecting.
int UploadFile(const std::string& local_path, const std::string& remote_path,
               const std::string& mode, const HttpTarget& http, const FtpTarget& ftp,
               const UploadLimits& limits);

// Stores the file under the remote path, creating missing folders.
int FtpUploadFile(const FtpTarget& ftp, const std::string& local_path,
                  const std::string& remote_path, const UploadLimits& limits);

// The same form as UploadFile's "http" mode, to a whole http or https URL
// taken from a setting.
int HttpUploadFile(const std::string& local_path, const std::string& url,
                   const std::string& remote_name, const UploadLimits& limits);

}  // namespace upload
