#include "files/upload/Transfer.h"

#include <cstdio>

#include "JzBase.h"

namespace upload {

Transfer::Transfer(const UploadLimits& limits, const char* protocols) : curl_(curl_easy_init()) {
    if (!curl_) return;
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, DropAnswer);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
}

Transfer::~Transfer() {
    if (curl_) curl_easy_cleanup(curl_);
}

void Transfer::SetUrl(CURLU* url) { curl_easy_setopt(curl_, CURLOPT_CURLU, url); }

void Transfer::SetLogin(const std::string& user, const std::string& password) {
    curl_easy_setopt(curl_, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, password.c_str());
}

int Transfer::Perform() {
    CURLcode rc = curl_easy_perform(curl_);
    if (rc == CURLE_OK) return 0;
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(rc));
    return -1;
}

// Only success or failure matters; the server's answer would otherwise land
// on the service's standard output.
size_t Transfer::DropAnswer(char*, size_t size, size_t count, void*) { return size * count; }

// libcurl calls this many times a second, once per block sent on a fast link;
// a line is written at the start, at most once a second while bytes move, and
// at the end, so a long upload does not flood the log.
int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* transfer = static_cast<Transfer*>(self);
    if (ulnow == transfer->logged_now_ && ultotal == transfer->logged_total_) return 0;
    auto now = std::chrono::steady_clock::now();
    bool first = transfer->logged_now_ < 0;
    bool done = ultotal > 0 && ulnow == ultotal;
    if (first || done || now - transfer->logged_at_ >= std::chrono::seconds(1)) {
        transfer->logged_now_ = ulnow;
        transfer->logged_total_ = ultotal;
        transfer->logged_at_ = now;
        JzBase_WriteInfo(8, "ulnow=%lld, ultotal=%lld", static_cast<long long>(ulnow),
                         static_cast<long long>(ultotal));
    }
    return 0;
}

}  // namespace upload
