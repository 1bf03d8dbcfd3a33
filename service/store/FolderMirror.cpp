/*
 * Keeps a folder of image files in step with a batch's image order. Files are named by position,
 * zero-padded to width_ from base_, with the format as the extension. written_ records the names
 * this mirror created, and every remove or rename touches only those names. Files it did not
 * create are never overwritten or deleted. Insert, Modify, Delete, Exchange and ClearOrder take
 * the order from before the change and apply it to the folder as renames, writes and removals.
 */
#include "store/FolderMirror.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "JzBase.h"
#include "core/util/FileMove.h"
#include "jzutil/UniqueFd.h"
#include "store/ImageOrder.h"

namespace store {

void FolderMirror::Bind(const std::string& folder, int width, int base) {
    // A different folder means the recorded names no longer describe files there.
    if (folder != folder_) written_.clear();
    folder_ = folder;
    width_ = width;
    base_ = base;
}

void FolderMirror::Unbind() {
    folder_.clear();
    width_ = base_ = 0;
    written_.clear();
}

std::string FolderMirror::FileName(int pos, const std::string& format) const {
    char number[kMaxMirrorWidth + 32];
    // For example, width 4, base 1, position 2 and format "jpg" give "0003.jpg". The sum is taken
    // in int64 so base_ plus pos cannot overflow an int.
    snprintf(number, sizeof number, "%0*" PRId64, width_, int64_t{base_} + pos);
    return number + ("." + format);
}

void FolderMirror::Clear() {
    for (const std::string& name : written_) unlink((folder_ + name).c_str());
    written_.clear();
}

void FolderMirror::Remove(const std::string& name) {
    if (written_.erase(name)) unlink((folder_ + name).c_str());
}

void FolderMirror::Write(int pos, const std::string& format, const uint8_t* data, size_t len) {
    // The folder is created on each write, in case it was removed while bound.
    JzBase_CreateDir(folder_.c_str());
    std::string name = FileName(pos, format), path = folder_ + name;
    bool ours = written_.count(name) != 0;
    // O_EXCL makes the open fail on a name this mirror did not write, so a user's file is never
    // replaced. O_NOFOLLOW refuses a symbolic link at that name.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (ours ? O_TRUNC : O_EXCL);
    jzutil::UniqueFd fd(open(path.c_str(), flags, 0644));
    if (!fd.Valid()) {
        if (errno == EEXIST)
            JzBase_WriteInfo(8, "bound folder: %s is not a mirror file, left alone", path.c_str());
        // A name that could not be opened is forgotten, so later removes and renames leave that
        // file alone.
        written_.erase(name);
        return;
    }
    if (jzutil::WriteAllAndClose(std::move(fd), data, len)) {
        written_.insert(name);
    } else {
        // A partial write is deleted rather than left showing a broken image.
        unlink(path.c_str());
        written_.erase(name);
    }
}

void FolderMirror::Rename(const std::string& from, const std::string& to) {
    if (!written_.count(from) || from == to) return;
    // A stale mirror file at the target is cleared first; MoveNoReplace refuses to overwrite
    // anything.
    Remove(to);
    int error = MoveNoReplace(folder_ + from, folder_ + to);
    written_.erase(from);
    if (error == 0) {
        written_.insert(to);
        return;
    }
    if (error == EEXIST)
        JzBase_WriteInfo(8, "bound folder: %s%s is not a mirror file, left alone", folder_.c_str(),
                         to.c_str());
    // Under its old name the file would show the wrong image.
    unlink((folder_ + from).c_str());
}

void FolderMirror::Insert(const std::vector<ImageOrderEntry>& old, int pos,
                          const std::string& format, const std::vector<uint8_t>& bytes) {
    // From the end, so that every target name is free.
    for (int i = static_cast<int>(old.size()) - 1; i >= pos; --i) {
        const std::string& f = old[static_cast<size_t>(i)].format;
        Rename(FileName(i, f), FileName(i + 1, f));
    }
    Write(pos, format, bytes.data(), bytes.size());
}

void FolderMirror::Modify(const std::vector<ImageOrderEntry>& old, int pos,
                          const std::string& format, const std::vector<uint8_t>& bytes) {
    // The old file is removed by its old format, since the new image may have another extension,
    // such as .png instead of .jpg.
    Remove(FileName(pos, old[static_cast<size_t>(pos)].format));
    Write(pos, format, bytes.data(), bytes.size());
}

void FolderMirror::Delete(const std::vector<ImageOrderEntry>& old,
                          const std::vector<int>& indexes) {
    // The deleted files are removed before any renumbering, so their names are free as targets.
    for (int index : indexes) Remove(FileName(index, old[static_cast<size_t>(index)].format));
    for (const auto& [from, to] : RenumberAfterDelete(static_cast<int>(old.size()), indexes)) {
        const std::string& f = old[static_cast<size_t>(from)].format;
        Rename(FileName(from, f), FileName(to, f));
    }
}

void FolderMirror::Exchange(const std::vector<ImageOrderEntry>& old, int i1, int i2) {
    const std::string& f1 = old[static_cast<size_t>(i1)].format;
    const std::string& f2 = old[static_cast<size_t>(i2)].format;
    char uuid[64] = "";
    JzBase_GetUuid(uuid, sizeof uuid);
    // A hidden name no other file has, rather than a fixed one that a
    // leftover or a user's file could hold.
    std::string parked = ".scanhost-" + std::string(uuid);
    // A three-step swap: each file keeps its own format and takes the other's position, with the
    // parked name holding the first in between.
    Rename(FileName(i1, f1), parked);
    Rename(FileName(i2, f2), FileName(i1, f2));
    Rename(parked, FileName(i2, f1));
}

void FolderMirror::ClearOrder(const std::vector<ImageOrderEntry>& old) {
    for (size_t i = 0; i < old.size(); ++i) Remove(FileName(static_cast<int>(i), old[i].format));
}

}  // namespace store
