#include "file_io.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <new>

namespace jzimgfmt {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

bool ReadWholeFile(const char* path, Bytes& out) {
    if (!path) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return std::fread(out.data(), 1, out.size(), file.get()) == out.size();
}

bool WriteWholeFile(const char* path, const Bytes& bytes) {
    OutputFile file;
    return file.Open(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

OutputFile::~OutputFile() {
    if (file_) {
        std::fclose(file_);
        ::unlink(path_.c_str());
    }
}

bool OutputFile::Open(const char* path) {
    if (!path || !*path || file_) return false;
    path_ = path;
    file_ = std::fopen(path, "wb");
    return file_ != nullptr;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (!file_ || failed_) return false;
    if (size && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    offset_ += size;
    return !failed_;
}

bool OutputFile::Commit() {
    if (!file_) return false;
    bool ok = !failed_ && std::fflush(file_) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) ::unlink(path_.c_str());
    return ok;
}

std::string ExtensionOf(const char* path) {
    if (!path) return {};
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return {};
    std::string ext(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace jzimgfmt
