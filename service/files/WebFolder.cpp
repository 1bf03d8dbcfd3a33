/*
 * Serves static files from a folder as complete HTTP/1.1 responses. The request path is split on
 * '/', each part is checked, and the parts are appended to the folder's resolved path. The file
 * found is checked again after its links are resolved, then read whole through one descriptor.
 * Every reply closes the connection and states the body length, so a HEAD reply carries the same
 * headers as its GET.
 */
#include "files/WebFolder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/util/InstalledData.h"
#include "files/PathComponent.h"
#include "jzutil/Text.h"
#include "jzutil/UniqueFd.h"

namespace {

// The app's files are small; a larger one is not ours to serve.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;

struct ContentType {
    const char* extension;
    const char* type;
};

const ContentType kContentTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"txt", "text/plain; charset=utf-8"},
    {"md", "text/plain; charset=utf-8"},
    {"ts", "text/plain; charset=utf-8"},
};

const char* TypeOf(const std::string& path) {
    size_t dot = path.find_last_of('.');
    // Takes the text after the path's last dot. For "/srv/a.b/file" that is "b/file", which
    // matches nothing and gives application/octet-stream.
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (const ContentType& c : kContentTypes)
        if (ext == c.extension) return c.type;
    return "application/octet-stream";
}

std::string Response(const char* status, const std::string& headers, const std::string& body,
                     bool with_body) {
    // Content-Length is the body's size even when the body is left out, as it is for HEAD.
    return std::string("HTTP/1.1 ") + status + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) +
           "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-cache\r\n"
           "Connection: close\r\n\r\n" +
           (with_body ? body : std::string());
}

std::string NotFound(bool with_body) {
    return Response("404 Not Found", "Content-Type: text/plain; charset=utf-8\r\n", "not found\n",
                    with_body);
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    // Empty when the path does not exist or cannot be resolved.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool ReadWhole(int fd, off_t size, std::string* out) {
    out->resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out->size()) {
        ssize_t n = read(fd, out->data() + done, out->size() - done);
        // An interrupted read is retried; end of file before the expected size counts as a
        // failure.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string DefaultWebFolder() { return InstalledDataPath("web"); }

std::string WebFolderResponse(const HttpRequest& request, const std::string& folder) {
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head)
        return Response("405 Method Not Allowed", "Allow: GET, HEAD\r\n", "", false);
    // The folder is resolved once, so both the parts and the later containment check compare
    // against its real path.
    const std::string root = folder.empty() ? std::string() : RealPath(folder);
    if (root.empty() || request.path.empty() || request.path[0] != '/') return NotFound(!head);

    // Each part is checked on its own, after the percent-decoding of the
    // path, so an encoded slash or dot-dot is refused like a plain one.
    std::string path = root;
    const std::string_view rest = std::string_view(request.path).substr(1);
    // "/" and any path ending in '/' ask for a folder.
    bool folder_path = rest.empty() || rest.back() == '/';
    for (std::string_view part : jzutil::SplitWords(rest, "/")) {
        // A leading dot is refused too, so hidden files and "." or ".." are never served.
        if (!IsSinglePathComponent(part) || part[0] == '.') return NotFound(!head);
        path += "/" + std::string(part);
    }
    // A doubled slash refuses the whole path, apart from the per-part checks above.
    if (request.path.find("//") != std::string::npos) return NotFound(!head);

    struct stat st;
    if (stat(path.c_str(), &st) != 0) return NotFound(!head);
    if (S_ISDIR(st.st_mode)) {
        // Relative links of the folder's page need the slash.
        if (!folder_path)
            return Response("301 Moved Permanently", "Location: " + request.path + "/\r\n", "",
                            false);
        // A folder's page is its index.html; whether that file exists is checked when it is
        // opened.
        path += "/index.html";
    } else if (folder_path) {
        return NotFound(!head);
    }
    // Links inside the folder may not lead out of it.
    const std::string real = RealPath(path);
    // The resolved file must lie strictly below the root. For root "/srv/web", "/srv/web2/x" fails
    // on the '/' test, and the root itself fails on the length test.
    if (real.size() <= root.size() || real.compare(0, root.size(), root) != 0 ||
        real[root.size()] != '/')
        return NotFound(!head);

    // O_NONBLOCK keeps the open from waiting on a FIFO. fstat then checks the file actually
    // opened, not the one found by stat above.
    jzutil::UniqueFd fd(open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    std::string body;
    // A file larger than 16 MiB, or one that shrinks while it is read, gives 404.
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxFileBytes || !ReadWhole(fd.Get(), st.st_size, &body))
        return NotFound(!head);
    return Response("200 OK", std::string("Content-Type: ") + TypeOf(real) + "\r\n", body, !head);
}
