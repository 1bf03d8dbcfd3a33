// One libcurl transfer with the options every upload shares: the connect
// time-out, the low-speed limit, the protocols it may speak (also after a
// redirect), no signals (it runs on the service thread) and the progress log.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include "files/upload/UploadUrl.h"

namespace upload {

struct UploadLimits {
    long connect_timeout_seconds = 2;
    // A transfer that moves less than a byte per second for this long ends,
    // so a dead server can never hold the service thread.
    long stall_seconds = 30;
};

class Transfer {
  public:
    // protocols: libcurl's list form, e.g. "http,https".
    Transfer(const UploadLimits& limits, const char* protocols);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    bool ok() const { return curl_ != nullptr; }
    CURL* handle() const { return curl_; }
    // Credentials go in their own options, never into the URL, so no text of
    // theirs can change where the transfer goes.
    void SetUrl(CURLU* url);
    void SetLogin(const std::string& user, const std::string& password);
    // 0, or -1 after writing libcurl's reason (which never holds a credential)
    // to the standard error stream.
    int Perform();

  private:
    CURL* curl_;
    curl_off_t logged_now_ = -1;
    curl_off_t logged_total_ = -1;
    std::chrono::steady_clock::time_point logged_at_;

    static size_t DropAnswer(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                          curl_off_t ulnow);
};

}  // namespace upload
