// The web app's static files, served on a plain GET (no Upgrade) to the
// WebSocket port, so that the service has a page to open. Only files inside
// the folder are served: every part of the request path must be one safe,
// visible file name, and the file found must still lie inside the folder.
#pragma once

#include <string>

#include "core/net/HttpRequest.h"

// The installed folder: share/scanhost/web beside the executable's bin/.
std::string DefaultWebFolder();

// The whole HTTP response to a request for a file of folder: 200 with the
// file (GET) or its headers (HEAD), 301 to add the slash of a folder, 404,
// or 405 for other methods. A folder's file is its index.html.
std::string WebFolderResponse(const HttpRequest& request, const std::string& folder);
