#include "file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <new>

#include "jzutil/UniqueFd.h"

namespace jzimgfmt {

bool InputFile::Open(const char* path, bool (*head_check)(ByteView head)) {
    // A second Open on the same object fails, because data_ is already set.
    if (!path || data_) return false;
    // Non-blocking, so that opening a named pipe cannot hang; a pipe is then
    // refused as not a regular file.
    jzutil::UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    // fstat runs on the opened descriptor, so the size and type checked belong to the file that
    // will be read.
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Bytes appended meanwhile are not read: the size at opening is the file.
    size_t size = static_cast<size_t>(st.st_size);
    // size_ counts bytes read so far across both calls. A second call therefore continues after
    // the head. End of file before want returns true with a short view, and a read error returns
    // false.
    auto read_up_to = [&](uint8_t* buffer, size_t want) {
        while (size_ < want) {
            ssize_t n = ::read(file.Get(), buffer + size_, want - size_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n == 0;
            size_ += static_cast<size_t>(n);
        }
        return true;
    };
    if (head_check) {
        uint8_t head[kHeadBytes];
        if (!read_up_to(head, std::min(size, kHeadBytes)) || !head_check(ByteView{head, size_}))
            return false;
        // At least one byte is allocated, so data_ is non-null even for an empty file.
        data_.reset(new uint8_t[size ? size : 1]);
        // The head bytes are copied into the buffer; read_up_to then resumes at size_.
        std::memcpy(data_.get(), head, size_);
    } else {
        data_.reset(new uint8_t[size ? size : 1]);
    }
    return read_up_to(data_.get(), size);
}

StagedFile::~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool StagedFile::Create(const char* path) {
    // A path ending in '/' names a folder and is refused.
    if (!path || !*path || !temp_.empty() || path[std::strlen(path) - 1] == '/') return false;
    final_ = path;
    size_t slash = final_.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : final_.substr(0, slash + 1);
    // A short hidden name of its own: the final name may already be as long
    // as a name can be.
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random) return false;
        char name[32];
        std::snprintf(name, sizeof name, ".jzimgfmt-%016" PRIx64, random);
        std::string temp = folder + name;
        // Read and write: libtiff reads back the directories it wrote.
        fd_ = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_ = temp;
            return true;
        }
        // Only a name collision leads to another random name, for up to 100 attempts.
        if (errno != EEXIST) return false;
    }
    return false;
}

int StagedFile::ReleaseFd() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool StagedFile::Publish() {
    // Publish requires that the descriptor was released, and that its new owner has closed it.
    if (temp_.empty() || fd_ >= 0) return false;
    if (::rename(temp_.c_str(), final_.c_str()) != 0) return false;
    // Clearing temp_ stops the destructor from unlinking the published file.
    temp_.clear();
    return true;
}

bool WriteWholeFile(const char* path, ByteView bytes) {
    OutputFile file;
    return file.Open(path) && file.Write(bytes.data, bytes.size) && file.Commit();
}

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
}

bool OutputFile::Open(const char* path) {
    if (file_ || !staged_.Create(path)) return false;
    int fd = staged_.ReleaseFd();
    file_ = ::fdopen(fd, "wb");
    if (!file_) ::close(fd);
    return file_ != nullptr;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (!file_ || failed_) return false;
    // failed_ stays set after the first short write, and every later Write fails. offset_ advances
    // even when a write fails.
    if (size && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    offset_ += size;
    return !failed_;
}

bool OutputFile::Commit() {
    if (!file_) return false;
    bool ok = !failed_ && std::fflush(file_) == 0;
    // The stream is closed even when the flush failed, and a close error also fails the commit.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok && staged_.Publish();
}

std::string ExtensionOf(const char* path) {
    if (!path) return {};
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    // The dot is searched only in the last component, so "a.b/c" has no extension.
    const char* dot = std::strrchr(name, '.');
    if (!dot) return {};
    std::string ext(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace jzimgfmt
