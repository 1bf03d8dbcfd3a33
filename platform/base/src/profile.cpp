// Profile (ini) files. Readers parse the whole file each call: the files are a
// few lines long and read rarely, and it keeps every reader consistent with
// the last complete write.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "JzBase.h"
#include "JzBaseStrings.h"
#include "jzutil/UniqueFd.h"
#include "text_util.h"

namespace {

// Serialises writers inside the process; the rename makes each write atomic
// for readers in any process.
std::mutex g_write_mutex;

// Returns false only when the file cannot be opened. A trailing '\r' is stripped so files with
// CRLF line ends parse the same.
bool ReadLines(const char* file, std::vector<std::string>* lines) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
    }
    return true;
}

// "[name]" (surrounding blanks allowed) gives name.
bool SectionName(const std::string& line, std::string* name) {
    // The line is trimmed first, so "  [ Net ]  " gives "Net".
    std::string t = jzbase::Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = jzbase::Trim(t.substr(1, t.size() - 2));
    return true;
}

// A line without '=', or one starting with ';' or '#', is not an entry. The split is at the first
// '=', so "url = a=b" gives key "url" and value "a=b".
bool KeyValue(const std::string& line, std::string* key, std::string* value) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string t = jzbase::Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    *key = jzbase::Trim(line.substr(0, eq));
    *value = jzbase::Trim(line.substr(eq + 1));
    return true;
}

bool Lookup(const char* file, const char* section, const char* key, std::string* value) {
    std::vector<std::string> lines;
    if (!file || !section || !key || !ReadLines(file, &lines)) return false;
    bool in_section = false;
    for (const std::string& line : lines) {
        std::string name, k, v;
        // Each header switches in_section on or off, so a matching section repeated later is
        // searched again, and the first matching key in file order wins.
        if (SectionName(line, &name)) {
            in_section = jzbase::EqualsNoCase(name, section);
        } else if (in_section && KeyValue(line, &k, &v) && jzbase::EqualsNoCase(k, key)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// mkstemp replaces the X's with letters and digits.
constexpr char kTempSuffix[] = ".XXXXXX";

bool IsLeftoverOf(const std::string& base, const char* name) {
    // A leftover is base, a '.', then exactly six letters or digits; for "host.ini" that could be
    // "host.ini.a1B2c3".
    const size_t suffix = sizeof kTempSuffix - 1;
    if (strlen(name) != base.size() + suffix ||
        base.compare(0, base.size(), name, base.size()) != 0 || name[base.size()] != '.')
        return false;
    for (const char* p = name + base.size() + 1; *p; ++p)
        if (!isalnum(static_cast<unsigned char>(*p))) return false;
    return true;
}

bool WriteAtomically(const std::string& path, const std::string& content) {
    // The temporary file sits beside the target, so the rename below stays within one file system
    // and replaces the target in one step.
    std::string tmp = path + kTempSuffix;
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return false;
    struct stat st;
    // An existing file keeps its permission bits; a new one gets 0600.
    fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600);
    bool ok = jzutil::WriteAll(fd, content.data(), content.size());
    // Data is flushed and the close result checked before the rename, so a failed write never
    // replaces the old file. On any failure the temporary is removed.
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok && rename(name.data(), path.c_str()) == 0) return true;
    unlink(name.data());
    return false;
}

// A key holding '[' could write a line that reads back as a header: key "[a" with value "b]" gives
// "[a=b]". A ']' in a section name would end its header early.
bool ValidEntry(const char* section, const char* key, const std::string& value) {
    if (!section || !key || !*section || !*key) return false;
    // A line break would let a value add lines of its own to the file.
    return value.find_first_of("\r\n") == std::string::npos && !strpbrk(key, "\r\n=[") &&
           !strpbrk(section, "\r\n]");
}

// Sets key in the section of lines, adding the section at the end if it is missing.
void Apply(std::vector<std::string>* lines, const char* section, const char* key,
           const std::string& value) {
    const std::string entry = std::string(key) + "=" + value;
    bool in_section = false;
    bool seen_section = false;
    // insert_at tracks the line after the last non-blank line of the matching section. A new key
    // therefore lands after the existing entries and before any blank separator lines.
    size_t insert_at = lines->size();
    for (size_t i = 0; i < lines->size(); ++i) {
        std::string name, k, v;
        std::string& line = (*lines)[i];
        if (SectionName(line, &name)) {
            // Only the first matching section is edited; the loop stops at the next header after
            // it.
            if (in_section) break;  // end of our section: insert before the next one
            in_section = jzbase::EqualsNoCase(name, section);
            if (in_section) {
                seen_section = true;
                insert_at = i + 1;
            }
        } else if (in_section) {
            if (KeyValue(line, &k, &v) && jzbase::EqualsNoCase(k, key)) {
                line = entry;
                return;
            }
            if (!jzbase::Trim(line).empty()) insert_at = i + 1;
        }
    }
    if (seen_section) {
        lines->insert(lines->begin() + static_cast<long>(insert_at), entry);
    } else {
        // A missing section is appended at the end with its single entry.
        lines->push_back("[" + std::string(section) + "]");
        lines->push_back(entry);
    }
}

// Every entry in one rewrite of the file, so readers see all of them or none.
int Store(const char* file, const char* section, const char* const* keys, const std::string* values,
          size_t count) {
    if (!file) return -1;
    // With nothing to set, it succeeds without touching the file.
    if (count == 0) return 0;
    // Every entry is checked before the lock and the read, so one refused key leaves the file
    // unchanged.
    for (size_t i = 0; i < count; ++i)
        if (!ValidEntry(section, keys[i], values[i])) return -1;
    std::lock_guard<std::mutex> guard(g_write_mutex);
    std::vector<std::string> lines;
    // A missing file reads as no lines, so the first set creates it with one section.
    ReadLines(file, &lines);
    for (size_t i = 0; i < count; ++i) Apply(&lines, section, keys[i], values[i]);
    std::string content;
    // Every line is written with "\n", so a CRLF file comes back with plain line ends.
    for (const std::string& line : lines) content += line + "\n";
    return WriteAtomically(file, content) ? 0 : -1;
}

int Store(const char* file, const char* section, const char* key, const std::string& value) {
    return Store(file, section, &key, &value, 1);
}

}  // namespace

int JzBase_GetProfileInt(const char* file, const char* section, const char* key, int def,
                         int* out) {
    if (!out) return -1;
    *out = def;
    std::string value;
    // A missing file, section or key is not an error: def stays and 0 is returned.
    if (!Lookup(file, section, key, &value)) return 0;
    errno = 0;
    char* end = nullptr;
    long v = strtol(value.c_str(), &end, 10);
    // strtol accepts leading blanks and a sign and stops at the first non-digit, so "12abc" gives
    // 12. "abc", or a value past int range, keeps def.
    if (end != value.c_str() && errno == 0 && v >= INT_MIN && v <= INT_MAX)
        *out = static_cast<int>(v);
    return 0;
}

std::string jzbase::ProfileString(const std::string& file, const char* section, const char* key,
                                  const std::string& def) {
    std::string value;
    return Lookup(file.c_str(), section, key, &value) ? value : def;
}

int JzBase_GetProfileString(const char* file, const char* section, const char* key, const char* def,
                            char* buf, size_t size) {
    if (!buf || size == 0) return -1;
    std::string value;
    if (!Lookup(file, section, key, &value)) value = def ? def : "";
    return jzbase::CopyOut(value, buf, size);
}

int JzBase_SetProfileInt(const char* file, const char* section, const char* key, int value) {
    return Store(file, section, key, std::to_string(value));
}

int JzBase_SetProfileString(const char* file, const char* section, const char* key,
                            const char* value) {
    return Store(file, section, key, value ? value : "");
}

int JzBase_SetProfileSection(const char* file, const char* section, const char* const* keys,
                             const char* const* values, size_t count) {
    // Null arrays are refused only when something is to be set. A null key is refused, and a null
    // value is stored as empty.
    if (count > 0 && (!keys || !values)) return -1;
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i) {
        if (!keys[i]) return -1;
        texts.emplace_back(values[i] ? values[i] : "");
    }
    // texts keeps the std::string copies alive while Store reads them.
    return Store(file, section, keys, texts.data(), count);
}

int JzBase_RemoveProfileLeftovers(const char* file) {
    if (!file || !*file) return -1;
    const std::string path = file;
    const size_t slash = path.rfind('/');
    // A bare file name is looked up in the current folder.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* d = opendir(dir.c_str());
    // A missing folder holds no leftovers, which counts as success.
    if (!d) return errno == ENOENT ? 0 : -1;
    int rc = 0;
    while (const dirent* e = readdir(d)) {
        if (!IsLeftoverOf(base, e->d_name)) continue;
        struct stat st;
        // Symbolic links and anything other than a regular file are skipped, even with a matching
        // name.
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A failed removal sets -1, but the scan goes on with the other names.
        if (unlinkat(dirfd(d), e->d_name, 0) != 0) rc = -1;
    }
    closedir(d);
    return rc;
}
