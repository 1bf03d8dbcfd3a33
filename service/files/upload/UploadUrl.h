// Upload URLs built part by part with libcurl's URL API, so that no host,
// path, user or password text can change the scheme or the server a transfer
// goes to. A text that cannot stand in its part is refused (null), never
// passed on in another shape.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace upload {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;

// http://host:port + path. The path is URL text as a web page would write it:
// an optional query follows the first '?', existing %XX escapes stay, and
// only bytes that cannot appear in a URL (controls, space, non-ASCII, '#', a
// '%' that starts no escape) are escaped.
CurlUrlPtr MakeHttpUrl(const std::string& host, int port, const std::string& path);

// ftp://host:port + remote path. The remote path is a file name on the server,
// not URL text: every byte reaches the server as it is, '%', '#', '?' and
// spaces included. A path without a leading '/' gets one.
CurlUrlPtr MakeFtpUrl(const std::string& host, int port, const std::string& remote_path);

// A whole URL from a configured setting; only http and https are accepted.
CurlUrlPtr ParseHttpUrl(const std::string& text);

// True when the text holds no control character: user names and passwords go
// into protocol command lines, where a line break would start a new command.
bool IsSingleLine(const std::string& text);

}  // namespace upload
