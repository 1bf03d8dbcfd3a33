// The image list side of ManagerV2: the images of the current batch, their
// order, and the folder mirror that follows every committed change.
// Everything is checked before a transaction starts, so a refused command
// leaves the batch as it was.
#include <fcntl.h>

#include <algorithm>
#include <set>

#include "files/ResultFiles.h"
#include "files/StoredImageFiles.h"
#include "jzutil/UniqueFd.h"
#include "store/ImageOrder.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

// Image bytes, format and thumbnail are gathered from a file or a data URL before any store call,
// so AddImage and ReplaceImage get the same shape whatever the source was.
struct ManagerV2::ImageSource {
    std::vector<uint8_t> bytes;
    std::string format;
    std::vector<uint8_t> thumb;
};

namespace {

using Order = std::vector<store::ImageOrderEntry>;

// True only when index names an existing entry: with 3 images, 0 to 2 pass while -1 and 3 fail.
bool ValidIndex(const Order& order, int index) {
    return index >= 0 && index < static_cast<int>(order.size());
}

// An empty index list passes here, so callers that need at least one index test for emptiness
// themselves.
bool AllValid(const Order& order, const std::vector<int>& indexes) {
    return std::all_of(indexes.begin(), indexes.end(), [&](int i) { return ValidIndex(order, i); });
}

// Repeats shrink the set: {2, 5, 2} gives a set of size 2 against 3 indexes, so the result is
// true.
bool HasRepeats(const std::vector<int>& indexes) {
    return std::set<int>(indexes.begin(), indexes.end()).size() != indexes.size();
}

// Short-circuits in order: an empty path reads nothing, and the thumbnail is made only once the
// file was read as an image. The result is true only when both calls return 0.
bool FromFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* format,
              std::vector<uint8_t>* thumb) {
    return !path.empty() && files::ReadImageFile(path, bytes, format) == 0 &&
           files::MakeThumbnail(path, thumb) == 0;
}

// The thumbnail is made from the decoded bytes rather than from a file, so a data URL needs no
// file on disk.
bool FromDataUrl(const std::string& url, std::vector<uint8_t>* bytes, std::string* format,
                 std::vector<uint8_t>* thumb) {
    return !url.empty() && files::DecodeImageDataUrl(url, bytes, format) == 0 &&
           files::MakeThumbnailOfBytes(*bytes, thumb) == 0;
}

}  // namespace

// The order is cleared first, so a closed database or a failed listing leaves it empty; 0 is
// returned only when the database is open and the listing succeeded.
int ManagerV2::ListImageOrder(Order* order) {
    order->clear();
    return db_.IsOpen() && store::ListImageOrder(db_, current_batch_, order) ? 0 : -1;
}

// Gives -1 for a closed database; otherwise the store's answer for index in the current batch,
// which callers treat as not found when negative.
int64_t ManagerV2::GetImageIdByIndex(int index) {
    if (!db_.IsOpen()) return -1;
    return store::GetImageIdByIndex(db_, current_batch_, index);
}

// Each entry pairs a row's tag with a data URL of its stored thumbnail, in the order the store
// lists the rows.
int ManagerV2::GetImageThumbnailList(std::vector<std::pair<std::string, std::string>>* list,
                                     std::string* err) {
    *err = ErrorText();
    list->clear();
    if (!db_.IsOpen()) return -1;
    std::vector<store::ThumbnailRow> rows;
    store::ListThumbnails(db_, current_batch_, &rows);
    for (const store::ThumbnailRow& row : rows)
        list->emplace_back(row.tag, files::StoredDataUrl(row.format, row.thumb));
    err->clear();
    return 0;
}

// The count is zeroed before the check, so a closed database reports 0 together with -1.
int ManagerV2::GetImageCount(int* count, std::string* err) {
    *err = ErrorText();
    *count = 0;
    if (!db_.IsOpen()) return -1;
    *count = store::CountImages(db_, current_batch_);
    err->clear();
    return 0;
}

// The lookup through GetImageIdByIndex also covers a closed database: a negative id stops before
// ReadImage is called.
int ManagerV2::LoadBatchImage(int index, std::string* tag, std::string* url, std::string* err) {
    *err = ErrorText();
    int64_t id = GetImageIdByIndex(index);
    store::StoredImage image;
    if (id < 0 || !store::ReadImage(db_, current_batch_, id, &image)) return -1;
    *tag = image.tag;
    *url = files::StoredDataUrl(image.format, image.image);
    err->clear();
    return 0;
}

// Writes the stored bytes of one image unchanged; temp selects a temporary result file, and such a
// file is not recorded in saved_files_.
int ManagerV2::SaveImageToFile(int index, bool temp, std::string* path, std::string* err) {
    *err = ErrorText();
    path->clear();
    int64_t id = GetImageIdByIndex(index);
    store::StoredImage image;
    if (id < 0 || !store::ReadImage(db_, current_batch_, id, &image)) return -1;
    // The staging writer for WriteResultFile. O_EXCL makes open fail when the staging name already
    // exists instead of overwriting it, and the descriptor is moved into WriteAllAndClose.
    auto write = [&](const std::string& staging) {
        jzutil::UniqueFd fd(open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return jzutil::WriteAllAndClose(std::move(fd), image.image.data(), image.image.size());
    };
    if (files::WriteResultFile(global_config(), temp, image.format, write, path) != 0) return -1;
    if (!temp) saved_files_.Add(*path);
    err->clear();
    return 0;
}

// The file is read and thumbnailed before AddImage, so an unreadable file returns -1 without any
// store call.
int ManagerV2::InsertLocalImage(const std::string& path, int pos, const std::string& tag,
                                std::string* err) {
    ImageSource source;
    *err = ErrorText();
    if (!FromFile(path, &source.bytes, &source.format, &source.thumb)) return -1;
    return AddImage(source, pos, tag, err);
}

int ManagerV2::InsertImage(const std::string& url, int pos, const std::string& tag,
                           std::string* err) {
    ImageSource source;
    *err = ErrorText();
    if (!FromDataUrl(url, &source.bytes, &source.format, &source.thumb)) return -1;
    return AddImage(source, pos, tag, err);
}

// pos -1 appends, and a pos from 0 to n inserts before that entry. With 4 images, -1 becomes 4
// (the end), 4 is accepted and 5 is refused.
int ManagerV2::AddImage(const ImageSource& source, int pos, const std::string& tag,
                        std::string* err) {
    *err = ErrorText();
    Order order;
    if (pos < -1 || tag.size() > store::kMaxTag || ListImageOrder(&order) != 0) return -1;
    int n = static_cast<int>(order.size());
    if (pos == -1) pos = n;
    if (pos > n) return -1;
    store::NewImage image{source.format, tag, source.bytes, source.thumb};
    if (!store::InsertImage(db_, current_batch_, order, pos, image)) return -1;
    // The mirror gets the order as it was before the insert, together with pos, and only after the
    // store insert succeeded.
    if (mirror_.bound()) mirror_.Insert(order, pos, source.format, source.bytes);
    err->clear();
    return 0;
}

// Indexes and tags pair by position. Every index must be valid and every tag within kMaxTag before
// SetImageTags runs, so one bad tag refuses the whole change; the mirror is not touched.
int ManagerV2::ModifyImageTag(const std::vector<int>& indexes, const std::vector<std::string>& tags,
                              std::string* err) {
    *err = ErrorText();
    Order order;
    if (indexes.empty() || indexes.size() != tags.size() || ListImageOrder(&order) != 0 ||
        !AllValid(order, indexes))
        return -1;
    std::vector<std::pair<int64_t, std::string>> changes;
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (tags[i].size() > store::kMaxTag) return -1;
        // Positions become image ids from the order read above, so the store updates each row by
        // id.
        changes.emplace_back(order[static_cast<size_t>(indexes[i])].id, tags[i]);
    }
    if (!store::SetImageTags(db_, current_batch_, changes)) return -1;
    err->clear();
    return 0;
}

int ManagerV2::DeleteImage(const std::vector<int>& indexes, std::string* err) {
    *err = ErrorText();
    Order order;
    // Every index must name an existing entry; the store and then the mirror get the order as read
    // before the deletion.
    if (indexes.empty() || ListImageOrder(&order) != 0 || !AllValid(order, indexes)) return -1;
    if (!store::DeleteImages(db_, current_batch_, order, indexes)) return -1;
    if (mirror_.bound()) mirror_.Delete(order, indexes);
    err->clear();
    return 0;
}

int ManagerV2::ClearImageList(std::string* err) {
    *err = ErrorText();
    Order order;
    // The order is read before clearing, so the mirror receives the entries that are being
    // removed.
    if (ListImageOrder(&order) != 0 || !store::ClearImages(db_, current_batch_)) return -1;
    if (mirror_.bound()) mirror_.ClearOrder(order);
    err->clear();
    return 0;
}

int ManagerV2::ModifyImage(int index, const std::string& url, std::string* err) {
    ImageSource source;
    *err = ErrorText();
    // A negative index is refused before decoding; the upper bound is checked in ReplaceImage once
    // the order is known.
    if (index < 0 || !FromDataUrl(url, &source.bytes, &source.format, &source.thumb)) return -1;
    return ReplaceImage(index, source, err);
}

int ManagerV2::ModifyImageByLocal(int index, const std::string& path, std::string* err) {
    ImageSource source;
    *err = ErrorText();
    if (index < 0 || !FromFile(path, &source.bytes, &source.format, &source.thumb)) return -1;
    return ReplaceImage(index, source, err);
}

// Replaces the image behind the id at index and hands the store an empty tag. The mirror is
// updated only after the store accepted the change.
int ManagerV2::ReplaceImage(int index, const ImageSource& source, std::string* err) {
    *err = ErrorText();
    Order order;
    if (ListImageOrder(&order) != 0 || !ValidIndex(order, index)) return -1;
    store::NewImage image{source.format, {}, source.bytes, source.thumb};
    if (!store::ReplaceImage(db_, current_batch_, order[static_cast<size_t>(index)].id, image))
        return -1;
    if (mirror_.bound()) mirror_.Modify(order, index, source.format, source.bytes);
    err->clear();
    return 0;
}

// Mode "pos" takes target as an insertion point from 0 to n, and mode "index" as a final position
// from 0 to n-1. With 5 images, target 5 is accepted for "pos" only. Indexes must be valid and
// distinct.
int ManagerV2::MoveImage(const std::vector<int>& indexes, const std::string& mode, int target,
                         std::string* err) {
    *err = ErrorText();
    Order order;
    if (indexes.empty() || target < 0 || (mode != "pos" && mode != "index") ||
        ListImageOrder(&order) != 0 || order.empty())
        return -1;
    int n = static_cast<int>(order.size());
    if ((mode == "pos" ? target > n : target >= n) || !AllValid(order, indexes) ||
        HasRepeats(indexes))
        return -1;
    // list holds every id in the current order; ids holds the ids being moved, in the order the
    // caller gave them.
    std::vector<int64_t> list, ids;
    for (const store::ImageOrderEntry& entry : order) list.push_back(entry.id);
    for (int index : indexes) ids.push_back(order[static_cast<size_t>(index)].id);
    if (mode == "pos")
        store::MoveToInsertionPoint(list, ids, target);
    else
        store::MoveToPosition(list, ids, target);
    return Reorder(list, err);
}

// BookOrder yields, for each new position, the old index that goes there, so list[i] =
// order[BookOrder(n)[i]].id.
int ManagerV2::ImageBookSort(std::string* err) {
    *err = ErrorText();
    Order order;
    if (ListImageOrder(&order) != 0) return -1;
    std::vector<int64_t> list;
    for (int old : store::BookOrder(static_cast<int>(order.size())))
        list.push_back(order[static_cast<size_t>(old)].id);
    return Reorder(list, err);
}

// Position i of ids becomes position i in the store: ids {7, 3, 9} set 7 to 0, 3 to 1 and 9 to 2.
int ManagerV2::Reorder(const std::vector<int64_t>& ids, std::string* err) {
    std::vector<std::pair<int64_t, int>> positions;
    for (size_t i = 0; i < ids.size(); ++i) positions.emplace_back(ids[i], static_cast<int>(i));
    if (!store::SetPositions(db_, current_batch_, positions)) return -1;
    // Every position may have changed: the mirror is written anew.
    if (mirror_.bound()) RefillBoundFolder();
    err->clear();
    return 0;
}

// Swaps the positions of two distinct, valid entries: the image at i1 takes position i2 and the
// other takes i1. Equal indexes are refused.
int ManagerV2::ExchangeImage(int i1, int i2, std::string* err) {
    *err = ErrorText();
    Order order;
    if (i1 == i2 || ListImageOrder(&order) != 0 || !ValidIndex(order, i1) || !ValidIndex(order, i2))
        return -1;
    int64_t id1 = order[static_cast<size_t>(i1)].id, id2 = order[static_cast<size_t>(i2)].id;
    if (!store::SetPositions(db_, current_batch_, {{id1, i2}, {id2, i1}})) return -1;
    // Only two entries move, so the mirror is told of the swap instead of being refilled as in
    // Reorder.
    if (mirror_.bound()) mirror_.Exchange(order, i1, i2);
    err->clear();
    return 0;
}

}  // namespace ver_2
