/*
 * Resolves one command's image inputs into files, according to the input form and key of its
 * command table row. Paths are converted from UTF-8 to the system code page. Data URLs and stored
 * image indexes are written to files through the manager, each with a label in labels_ kept in
 * step with paths_. The destructor deletes those written files, and EntryNames joins labels and
 * extensions into zip entry names.
 */
#include "v2/ToolInputs.h"

#include "JzBase.h"
#include "core/util/CodePage.h"
#include "v2/ManagerV2.h"

namespace ver_2 {

namespace {

// A list key that is missing or not an array gives no texts, while a single key always gives
// exactly one entry, "" when absent.
std::vector<std::string> Texts(const CommandContext& ctx) {
    if (ctx.input.list)
        return JsonStringArray(ctx.request, ctx.input.key).value_or(std::vector<std::string>{});
    return {JsonString(ctx.request, ctx.input.key).value_or("")};
}

// As with Texts, a missing single index becomes index 0 rather than no input.
std::vector<int> Indexes(const CommandContext& ctx) {
    if (ctx.input.list)
        return JsonIntArray(ctx.request, ctx.input.key).value_or(std::vector<int>{});
    return {JsonInt(ctx.request, ctx.input.key).value_or(0)};
}

// Only a dot after the last slash counts, so "/x/p.png" gives "png" and "a.b/c" gives "", as does
// a trailing dot.
std::string Extension(const std::string& path) {
    size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

}  // namespace

ToolInputs::ToolInputs(const CommandContext& ctx) : form_(ctx.input.form) {
    switch (form_) {
        case InputForm::kPath:
            for (const std::string& text : Texts(ctx)) paths_.push_back(Utf8ToSystem(text));
            break;
        case InputForm::kDataUrl: {
            // The position advances for every URL, decoded or not, so labels stay request
            // positions.
            int position = 0;
            for (const std::string& url : Texts(ctx)) {
                std::string path;
                // The path is pushed whatever the decode did, keeping one entry per input in
                // request order.
                ctx.manager.DecodeDataUrl(url, true, &path);
                paths_.push_back(path);
                labels_.push_back(position++);
            }
            break;
        }
        case InputForm::kIndex: {
            const std::vector<int> indexes = Indexes(ctx);
            // Leaves paths_ empty before any copy is written.
            if (indexes.size() > kMaxToolIndexes) break;
            for (int index : indexes) {
                std::string path, err;
                ctx.manager.SaveImageToFile(index, true, &path, &err);
                paths_.push_back(path);
                labels_.push_back(index);
            }
            break;
        }
        case InputForm::kNone:
            break;
    }
}

ToolInputs::~ToolInputs() {
    // Local paths belong to the caller and are never deleted.
    if (form_ == InputForm::kPath) return;
    for (const std::string& path : paths_)
        if (!path.empty()) JzBase_DeleteFile(path.c_str());
}

std::vector<std::string> ToolInputs::EntryNames() const {
    std::vector<std::string> names;
    // Local paths yield no names, so paths_ and names differ in length here.
    if (form_ == InputForm::kPath) return names;
    for (size_t i = 0; i < paths_.size(); ++i)
        names.push_back(std::to_string(labels_[i]) + "." + Extension(paths_[i]));
    return names;
}

}  // namespace ver_2
