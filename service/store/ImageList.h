// The images of a batch: the image table "table_<name>" (id, format, tag,
// image, thumb) and the order table "table_<name>_idx" (id, idx). Every change
// runs as one transaction and leaves the positions exactly 0 to n-1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/Database.h"

namespace store {

// Longest tag accepted, in bytes.
constexpr size_t kMaxTag = 64 * 1024;

struct ImageOrderEntry {
    int64_t id = 0;
    std::string format;
};

struct StoredImage {
    std::string format;
    std::string tag;
    std::vector<uint8_t> image;
};

struct ThumbnailRow {
    std::string format;
    std::string tag;
    std::vector<uint8_t> thumb;
};

struct NewImage {
    std::string format;
    std::string tag;
    const std::vector<uint8_t>& image;
    const std::vector<uint8_t>& thumb;
};

// The batch's entries in position order; false when the query failed.
bool ListImageOrder(Database& db, const std::string& batch, std::vector<ImageOrderEntry>* order);
// The id at the position, -1 when there is none.
int64_t GetImageIdByIndex(Database& db, const std::string& batch, int index);
bool ReadImage(Database& db, const std::string& batch, int64_t id, StoredImage* out);
// Tags and thumbnails in position order, without touching the image blobs.
bool ListThumbnails(Database& db, const std::string& batch, std::vector<ThumbnailRow>* rows);
int CountImages(Database& db, const std::string& batch);
// Every image with its position, in no particular order.
bool ForEachImage(Database& db, const std::string& batch,
                  const std::function<void(int idx, const std::string& format, const uint8_t* data,
                                           size_t len)>& visit);

// The transactions. order is the batch's order as read just before; indexes
// are already checked against it.
bool InsertImage(Database& db, const std::string& batch, const std::vector<ImageOrderEntry>& order,
                 int pos, const NewImage& image);
bool SetImageTags(Database& db, const std::string& batch,
                  const std::vector<std::pair<int64_t, std::string>>& tags);
bool DeleteImages(Database& db, const std::string& batch, const std::vector<ImageOrderEntry>& order,
                  const std::vector<int>& indexes);
bool ClearImages(Database& db, const std::string& batch);
bool ReplaceImage(Database& db, const std::string& batch, int64_t id, const NewImage& image);
// Gives each (id, position) pair its position.
bool SetPositions(Database& db, const std::string& batch,
                  const std::vector<std::pair<int64_t, int>>& positions);

}  // namespace store
