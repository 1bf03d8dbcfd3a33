// Who may talk to the service: the Origin and Host checks made on every
// handshake and REST request. A web page on another site must not reach the
// local service (Origin), and a page that rebinds its own DNS name to
// 127.0.0.1 must not either (Host).
#pragma once

#include <string>
#include <string_view>

#include "core/net/HttpRequest.h"
#include "core/util/ConfigFiles.h"

// allowed: the setting text ("" for the loopback default, else space-separated
// entries: "*" for any, "loopback" for the loopback default, or an origin
// compared exactly).
bool OriginAllowed(std::string_view origin, std::string_view allowed);
// allowed: "" for the loopback names, "*" for any, else space-separated host
// names (any port) or host:port entries (that port only).
bool HostAllowed(std::string_view host, std::string_view allowed);

// Empty when the request may go on, else the reason it is refused.
std::string CheckRequest(const HttpRequest& request, const ConnectSettings& settings);
// The Host check alone: for the web app's files, which any page may fetch (a
// browser's own module requests carry an Origin), but a rebound name may not.
std::string CheckHost(const HttpRequest& request, const ConnectSettings& settings);

// The response that refuses a request.
extern const char kForbiddenResponse[];
