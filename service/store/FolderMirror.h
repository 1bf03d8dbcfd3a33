// A folder bound to the store: it holds one file per image of the current
// batch, named by position (the number base + position with at least width
// digits, then "." and the image's format), with the stored bytes.
//
// The mirror only ever deletes, renames or overwrites files it wrote itself
// while bound; it keeps their names. Anything else in the folder (the user's
// files, files of an earlier binding elsewhere, sub-folders) stays as it is:
// when a mirror name is taken by such a file, that position gets no mirror
// file (logged) and the other positions go on. Failures are never reported:
// the database change that caused the mirroring stays.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "store/ImageList.h"

namespace store {

// Widest file number accepted at binding.
constexpr int kMaxMirrorWidth = 64;

class FolderMirror {
  public:
    bool bound() const { return !folder_.empty(); }
    const std::string& folder() const { return folder_; }
    // folder ends with a separator. Binding the folder of the current binding
    // again keeps the files written so far as the mirror's own.
    void Bind(const std::string& folder, int width, int base);
    // The files stay where they are and are no longer the mirror's.
    void Unbind();

    // Deletes every file the mirror wrote.
    void Clear();
    void Write(int pos, const std::string& format, const uint8_t* data, size_t len);

    // Changes of the list; old is the order before the change.
    void Insert(const std::vector<ImageOrderEntry>& old, int pos, const std::string& format,
                const std::vector<uint8_t>& bytes);
    void Modify(const std::vector<ImageOrderEntry>& old, int pos, const std::string& format,
                const std::vector<uint8_t>& bytes);
    void Delete(const std::vector<ImageOrderEntry>& old, const std::vector<int>& indexes);
    void Exchange(const std::vector<ImageOrderEntry>& old, int i1, int i2);
    void ClearOrder(const std::vector<ImageOrderEntry>& old);

    std::string FileName(int pos, const std::string& format) const;

  private:
    void Remove(const std::string& name);
    // Moves one of the mirror's files; a stale file of its own at the target
    // gives way, a foreign one does not (and the source is then dropped).
    void Rename(const std::string& from, const std::string& to);

    std::string folder_;
    int width_ = 0;
    int base_ = 0;
    std::set<std::string> written_;  // names in folder_ that the mirror wrote
};

}  // namespace store
