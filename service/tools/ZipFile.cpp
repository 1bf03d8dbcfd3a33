// Zip of files. libzip reads each file only while the archive is written at
// close, one at a time, so memory does not grow with the number of files.
#include <sys/stat.h>
#include <zip.h>

#include "JzBase.h"
#include "core/util/CodePage.h"
#include "files/ResultFiles.h"
#include "jzutil/ZipPtr.h"
#include "tools/Tools.h"

namespace tools {

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An entry name must name a file in the archive's top folder: no folder part,
// nothing that an extractor reads as "here" or "up", no backslash that
// Windows extractors take as a separator.
bool SafeEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string FileNamePart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds the entries to a new archive at staging; the number added, or -1 when
// the archive could not be written.
int WriteArchive(const std::string& staging, const std::vector<std::string>& paths,
                 const std::vector<std::string>& names) {
    int error = 0;
    jzutil::ZipPtr archive(
        zip_open(SystemToUtf8(staging).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) return -1;
    int added = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Folders and special files would only make the write at close fail.
        if (!IsRegularFile(paths[i])) continue;
        std::string name = SystemToUtf8(names.empty() ? FileNamePart(paths[i]) : names[i]);
        if (!SafeEntryName(name)) continue;
        zip_source_t* source = zip_source_file(archive.get(), SystemToUtf8(paths[i]).c_str(), 0, 0);
        if (!source) continue;
        if (zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) <
            0) {
            zip_source_free(source);
            continue;
        }
        ++added;
    }
    if (added == 0) return 0;
    return jzutil::CloseZip(std::move(archive)) ? added : -1;
}

}  // namespace

int MakeZipFile(const ToolTarget& target, const std::vector<std::string>& paths,
                const std::vector<std::string>& names, std::string* out) {
    out->clear();
    if (paths.empty()) return -1;
    if (!names.empty()) {
        if (names.size() != paths.size()) return -1;
        for (const std::string& name : names)
            if (name.empty()) return -1;
    }
    auto write = [&](const std::string& staging) {
        return WriteArchive(staging, paths, names) > 0;
    };
    if (files::WriteResultFile(target.config, target.temp, "zip", write, out) != 0) return -1;
    KeepOutput(target, *out);
    return 0;
}

}  // namespace tools
