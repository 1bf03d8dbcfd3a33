#include "file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <new>

namespace jzimgfmt {

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_);
}

bool MappedFile::Open(const char* path) {
    if (!path || data_) return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size > 0) {
        void* data =
            ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            ok = false;
        } else {
            data_ = data;
            size_ = static_cast<size_t>(st.st_size);
        }
    }
    ::close(fd);
    return ok;
}

bool WriteWholeFile(const char* path, ByteView bytes) {
    OutputFile file;
    return file.Open(path) && file.Write(bytes.data, bytes.size) && file.Commit();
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
