/*
 * Holds the folder and file-name helpers. They create a folder with its parents and delete a file.
 * The rest is text work on a path: unifying separators, or picking out the last component and its
 * extension.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "JzBase.h"
#include "JzBaseStrings.h"
#include "text_util.h"

int JzBase_CreateDir(const char* path) {
    if (!path || !*path) return -1;
    std::string p = path;
    // Calls mkdir on every prefix that ends just before a '/' and on the whole path, so "a/b/c"
    // tries "a", "a/b" and "a/b/c".
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i != p.size() && p[i] != '/') continue;
        std::string part = p.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    }
    // EEXIST also comes back when a file holds the name, so this final stat confirms that a folder
    // is there.
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int JzBase_DeleteFile(const char* path) {
    if (!path || !*path) return -1;
    return unlink(path) == 0 ? 0 : -1;
}

std::string jzbase::StandardiseFileName(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

int JzBase_StandardiseFileName(const char* path, char* buf, size_t size) {
    if (!path) return -1;
    return jzbase::CopyOut(jzbase::StandardiseFileName(path), buf, size);
}

int JzBase_GetFileName(const char* path, char* buf, size_t size) {
    if (!path) return -1;
    std::string p = path;
    // Both '/' and '\' count as separators, so names taken from either kind of path split the same
    // way.
    size_t slash = p.find_last_of("/\\");
    return jzbase::CopyOut(slash == std::string::npos ? p : p.substr(slash + 1), buf, size);
}

int JzBase_GetFileSuffix(const char* path, char* buf, size_t size) {
    if (!path) return -1;
    std::string p = path;
    size_t slash = p.find_last_of("/\\");
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    // Only the last component is searched, so "x.d/file" gives an empty suffix and "a.tar.gz"
    // gives "gz".
    size_t dot = name.rfind('.');
    return jzbase::CopyOut(dot == std::string::npos ? "" : name.substr(dot + 1), buf, size);
}
