// Owner of a libzip archive being written. Dropping it discards the archive,
// so a write that goes wrong leaves no half-made file and no libzip temporary.
#pragma once

#include <zip.h>

#include <memory>

namespace jzutil {

struct ZipDeleter {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDeleter>;

// Writes the archive out; false (and the archive discarded) when that fails,
// for example because a file added to it vanished or shrank meanwhile.
inline bool CloseZip(ZipPtr archive) {
    if (zip_close(archive.get()) != 0) return false;
    archive.release();
    return true;
}

}  // namespace jzutil
