/*
 * Reads and changes a batch's images, kept in two tables linked by id: the image table holds
 * format, tag, image and thumbnail per id, and the order table gives each id its position idx.
 * Reads join the two on id and sort by idx, except ForEachImage, which leaves the order to SQLite.
 * Each write runs inside db.Transaction, and its lambda returns false at the first failing
 * statement. InsertImage and DeleteImages take the order as the caller read it just before with
 * ListImageOrder, and use those positions to move the other images; the positions after a delete
 * come from RenumberAfterDelete.
 */
#include "store/ImageList.h"

#include "store/BatchStore.h"
#include "store/ImageOrder.h"

namespace store {

namespace {

// Writes one id's position and hands back Run's result, so a failed update ends the caller's
// transaction lambda with false.
bool SetPosition(Database& db, const std::string& batch, int64_t id, int idx) {
    return Statement(db.handle(), "update " + OrderTable(batch) + " set idx = ? where id = ?")
        .Bind(1, int64_t{idx})
        .Bind(2, id)
        .Run();
}

// The image table joined with the order table, in position order.
std::string Joined(const std::string& batch, const std::string& columns) {
    // Both tables have an id column, so the join condition and the ORDER BY name their tables; the
    // columns that callers pass must be unambiguous as well.
    std::string images = ImageTable(batch), order = OrderTable(batch);
    return "select " + columns + " from " + images + " join " + order + " on " + images +
           ".id == " + order + ".id order by " + order + ".idx asc";
}

}  // namespace

bool ListImageOrder(Database& db, const std::string& batch, std::vector<ImageOrderEntry>* order) {
    // Cleared first: a query that fails to prepare leaves the list empty, while an error in the
    // middle of stepping leaves the rows read so far.
    order->clear();
    std::string images = ImageTable(batch);
    Statement s(db.handle(), Joined(batch, images + ".id, " + images + ".format"));
    if (!s.ok()) return false;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) order->push_back({s.ColumnInt(0), s.ColumnText(1)});
    // False when stepping ended in anything other than SQLITE_DONE, even if some entries were
    // already appended.
    return rc == SQLITE_DONE;
}

// Takes the first row with that idx. Both "no such position" and a failed query give -1.
int64_t GetImageIdByIndex(Database& db, const std::string& batch, int index) {
    Statement s(db.handle(), "select id from " + OrderTable(batch) + " where idx = ?");
    s.Bind(1, int64_t{index});
    return s.Step() == SQLITE_ROW ? s.ColumnInt(0) : -1;
}

// On false, out is left as it was.
bool ReadImage(Database& db, const std::string& batch, int64_t id, StoredImage* out) {
    Statement s(db.handle(),
                "select format, tag, image from " + ImageTable(batch) + " where id = ?");
    s.Bind(1, id);
    if (s.Step() != SQLITE_ROW) return false;
    *out = StoredImage{s.ColumnText(0), s.ColumnText(1), s.ColumnBlob(2)};
    return true;
}

bool ListThumbnails(Database& db, const std::string& batch, std::vector<ThumbnailRow>* rows) {
    rows->clear();
    // Only the thumbnail blob is selected, so the full image column is never read for the list.
    Statement s(db.handle(), Joined(batch, "format, tag, thumb"));
    if (!s.ok()) return false;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW)
        rows->push_back({s.ColumnText(0), s.ColumnText(1), s.ColumnBlob(2)});
    return rc == SQLITE_DONE;
}

// A failed query also gives 0, so an error looks the same as an empty batch.
int CountImages(Database& db, const std::string& batch) {
    Statement s(db.handle(), "select count(*) from " + OrderTable(batch));
    return s.Step() == SQLITE_ROW ? static_cast<int>(s.ColumnInt(0)) : 0;
}

// Unlike the other reads, this query has no ORDER BY, so visit must rely on idx and not on the
// order of the calls.
bool ForEachImage(Database& db, const std::string& batch,
                  const std::function<void(int idx, const std::string& format, const uint8_t* data,
                                           size_t len)>& visit) {
    std::string images = ImageTable(batch), order = OrderTable(batch);
    Statement s(db.handle(), "select " + order + ".idx, " + images + ".format, " + images +
                                 ".image from " + images + " join " + order + " on " + images +
                                 ".id == " + order + ".id");
    if (!s.ok()) return false;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        size_t len = 0;
        const uint8_t* data = s.ColumnBlobData(2, &len);
        visit(static_cast<int>(s.ColumnInt(0)), s.ColumnText(1), data, len);
    }
    return rc == SQLITE_DONE;
}

// Example: with order of size 3 and pos 1, the entries at 1 and 2 move to 2 and 3, and the new
// image takes 1, giving 0..3. With pos equal to order.size() nothing moves and the image is
// appended.
bool InsertImage(Database& db, const std::string& batch, const std::vector<ImageOrderEntry>& order,
                 int pos, const NewImage& image) {
    return db.Transaction([&] {
        if (!Statement(db.handle(), "insert into " + ImageTable(batch) +
                                        " (format, tag, image, thumb) values (?, ?, ?, ?)")
                 .Bind(1, image.format)
                 .Bind(2, image.tag)
                 .BindBlob(3, image.image.data(), image.image.size())
                 .BindBlob(4, image.thumb.data(), image.thumb.size())
                 .Run())
            return false;
        // The rowid of the image row just inserted on this connection becomes the id that links
        // the order row to it.
        int64_t id = sqlite3_last_insert_rowid(db.handle());
        for (int i = pos; i < static_cast<int>(order.size()); ++i)
            if (!SetPosition(db, batch, order[static_cast<size_t>(i)].id, i + 1)) return false;
        return Statement(db.handle(),
                         "insert into " + OrderTable(batch) + " (id, idx) values (?, ?)")
            .Bind(1, id)
            .Bind(2, int64_t{pos})
            .Run();
    });
}

// An id that matches no row changes nothing here.
bool SetImageTags(Database& db, const std::string& batch,
                  const std::vector<std::pair<int64_t, std::string>>& tags) {
    return db.Transaction([&] {
        for (const auto& [id, tag] : tags)
            if (!Statement(db.handle(), "update " + ImageTable(batch) + " set tag = ? where id = ?")
                     .Bind(1, tag)
                     .Bind(2, id)
                     .Run())
                return false;
        return true;
    });
}

// n comes from the caller's order, not from the database, and every index is looked up in that
// same order. This is why the order must be the one read just before.
bool DeleteImages(Database& db, const std::string& batch, const std::vector<ImageOrderEntry>& order,
                  const std::vector<int>& indexes) {
    int n = static_cast<int>(order.size());
    return db.Transaction([&] {
        for (int index : indexes) {
            // A repeated index finds the same id again. Its second delete then matches no row.
            int64_t id = order[static_cast<size_t>(index)].id;
            if (!Statement(db.handle(), "delete from " + ImageTable(batch) + " where id = ?")
                     .Bind(1, id)
                     .Run() ||
                !Statement(db.handle(), "delete from " + OrderTable(batch) + " where id = ?")
                     .Bind(1, id)
                     .Run())
                return false;
        }
        // Example: n 5 and indexes {1, 3} give the moves (2,1) and (4,2). Each id is found at its
        // old position, so the right image gets the new idx.
        for (const auto& [from, to] : RenumberAfterDelete(n, indexes))
            if (!SetPosition(db, batch, order[static_cast<size_t>(from)].id, to)) return false;
        return true;
    });
}

// Removes every row of both tables; the tables themselves remain.
bool ClearImages(Database& db, const std::string& batch) {
    return db.Transaction([&] {
        return db.Exec("delete from " + ImageTable(batch)) &&
               db.Exec("delete from " + OrderTable(batch));
    });
}

// Only format, image and thumb are set, so the stored tag and the position stay. The tag in image
// is not used here.
bool ReplaceImage(Database& db, const std::string& batch, int64_t id, const NewImage& image) {
    return db.Transaction([&] {
        return Statement(db.handle(), "update " + ImageTable(batch) +
                                          " set format = ?, image = ?, thumb = ? where id = ?")
            .Bind(1, image.format)
            .BindBlob(2, image.image.data(), image.image.size())
            .BindBlob(3, image.thumb.data(), image.thumb.size())
            .Bind(4, id)
            .Run();
    });
}

// No check is made here. Positions end up 0 to n-1 only if the caller's pairs form such a
// numbering.
bool SetPositions(Database& db, const std::string& batch,
                  const std::vector<std::pair<int64_t, int>>& positions) {
    return db.Transaction([&] {
        for (const auto& [id, idx] : positions)
            if (!SetPosition(db, batch, id, idx)) return false;
        return true;
    });
}

}  // namespace store
