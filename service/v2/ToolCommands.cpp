// Every tool command runs the same sequence: read the tool's arguments and
// local_save, resolve the inputs to files, run the tool, delete the temporary
// inputs, then reply with the output paths (kept outputs) and, when asked,
// their contents; temporary outputs are deleted before the reply is sent.
#include "v2/ToolCommands.h"

#include <memory>

#include "JzBase.h"
#include "core/util/CodePage.h"
#include "files/ResultFiles.h"
#include "tools/Tools.h"
#include "v2/ManagerV2.h"
#include "v2/ToolInputs.h"

namespace ver_2 {

namespace {

// How file contents go into the reply: a data URL for images, plain Base64 for zip files.
enum class Content { kDataUrl, kPlainBase64 };

// The reply keys of one tool: the path key, the content key, whether both hold arrays, and how
// contents are encoded.
struct OutputKeys {
    const char* path;
    const char* content;
    bool list;
    Content content_kind;
};

constexpr OutputKeys kImageOutput{"image_path", "image_base64", false, Content::kDataUrl};
// The only keys that hold arrays, since a split yields several files.
constexpr OutputKeys kSplitOutput{"image_path_list", "image_base64_list", true, Content::kDataUrl};
constexpr OutputKeys kZipOutput{"zip_path", "zip_base64", false, Content::kPlainBase64};

// Deletes temporary outputs however the reply goes.
class TemporaryOutputs {
  public:
    // Holds a reference to paths, so the vector must outlive the object, and paths added after
    // construction are deleted too.
    TemporaryOutputs(bool temp, const std::vector<std::string>& paths)
        : temp_(temp), paths_(paths) {}
    // Runs at the end of the block in ReplyWithOutputs, after contents were read and before
    // SendReply, so temporary outputs go whether or not encoding succeeded.
    ~TemporaryOutputs() {
        if (temp_)
            for (const std::string& path : paths_) JzBase_DeleteFile(path.c_str());
    }
    TemporaryOutputs(const TemporaryOutputs&) = delete;
    TemporaryOutputs& operator=(const TemporaryOutputs&) = delete;

  private:
    bool temp_;
    const std::vector<std::string>& paths_;
};

// Defaults to true: without the key, outputs are kept and their paths listed.
bool LocalSave(const CommandContext& ctx) {
    return JsonBool(ctx.request, "local_save").value_or(true);
}

std::string Text(const CommandContext& ctx, const char* key, const char* fallback) {
    return JsonString(ctx.request, key).value_or(fallback);
}

int Number(const CommandContext& ctx, const char* key, int fallback) {
    return JsonInt(ctx.request, key).value_or(fallback);
}

// The path key when outputs are kept, then the content key when contents were
// asked for; the texts go in by reference and must outlive the reply.
void AddOutputs(cJSON* results, bool local_save, const std::vector<std::string>& outputs,
                const std::vector<std::string>& contents, const OutputKeys& keys) {
    // Paths go from the system code page to UTF-8; a single-output tool that produced nothing
    // reports an empty string.
    if (local_save) {
        std::vector<std::string> utf8;
        for (const std::string& path : outputs) utf8.push_back(SystemToUtf8(path));
        if (keys.list)
            AddStringArray(results, keys.path, utf8);
        else
            cJSON_AddStringToObject(results, keys.path, utf8.empty() ? "" : utf8.front().c_str());
    }
    // contents is empty unless the tool succeeded and get_base64 was true.
    if (contents.empty()) return;
    if (keys.list) {
        cJSON* array = cJSON_AddArrayToObject(results, keys.content);
        // cJSON keeps pointers into contents instead of copies, so contents must stay alive until
        // results has been printed.
        for (const std::string& text : contents)
            cJSON_AddItemToArray(array, cJSON_CreateStringReference(text.c_str()));
    } else {
        cJSON_AddItemToObject(results, keys.content,
                              cJSON_CreateStringReference(contents.front().c_str()));
    }
}

// The reply, once the tool ran and its temporary inputs are gone. The Base64
// texts are handed to the reply by reference, so each exists once before
// printing.
void ReplyWithOutputs(const CommandContext& ctx, int ret, bool local_save,
                      const std::vector<std::string>& outputs, const OutputKeys& keys) {
    bool get_base64 = JsonBool(ctx.request, "get_base64").value_or(false);
    // Declared outside the cleanup block so the references in results remain valid through
    // SendReply.
    std::vector<std::string> contents;
    JsonPtr results(cJSON_CreateObject());
    {
        TemporaryOutputs cleanup(!local_save, outputs);
        // Encodes while the outputs still exist; cleanup deletes temporary ones when this block
        // ends.
        if (ret == 0 && get_base64) {
            for (const std::string& path : outputs) {
                std::string text;
                if (keys.content_kind == Content::kDataUrl)
                    files::EncodeDataUrl(path, &text);
                else
                    files::EncodeFileBase64(path, &text);
                contents.push_back(std::move(text));
            }
        }
        // On failure, or when the results object could not be made, no output keys are added.
        if (ret == 0 && results) AddOutputs(results.get(), local_save, outputs, contents, keys);
    }
    SendReply(ctx, ret, std::move(results), ErrorText());
}

// Runs a one-output tool over the resolved inputs and replies.
template <typename Tool>
void RunTool(CommandContext& ctx, const OutputKeys& keys, Tool tool) {
    bool local_save = LocalSave(ctx);
    files::GlobalConfig config = ctx.manager.global_config();
    // The target's temporary flag is !local_save, so the tools write temporary outputs when
    // nothing is to be kept.
    tools::ToolTarget target{config, !local_save, ctx.manager.saved_files()};
    std::vector<std::string> outputs;
    int ret;
    {
        // The inputs live only for the tool call, so they are gone before the reply is built.
        ToolInputs inputs(ctx);
        ret = tool(target, inputs, &outputs);
    }
    ReplyWithOutputs(ctx, ret, local_save, outputs, keys);
}

// A tool with one output file.
template <typename Tool>
void RunSingleOutput(CommandContext& ctx, const OutputKeys& keys, Tool tool) {
    // Adapts a tool that writes one path to the list form; on failure nothing is pushed and
    // outputs stays empty.
    RunTool(ctx, keys,
            [&](const tools::ToolTarget& target, const ToolInputs& inputs,
                std::vector<std::string>* outputs) {
                std::string out;
                int ret = tool(target, inputs, &out);
                if (ret == 0) outputs->push_back(out);
                return ret;
            });
}

}  // namespace

void HandleMergeImage(CommandContext& ctx) {
    // Defaults: horizontal merge, centred alignment, no interval.
    std::string mode = Text(ctx, "mode", "horz"), align = Text(ctx, "align", "center");
    int interval = Number(ctx, "interval", 0);
    RunSingleOutput(ctx, kImageOutput, [&](auto& target, auto& inputs, std::string* out) {
        return tools::MergeImage(target, inputs.paths(), mode, align, interval, out);
    });
}

void HandleMakeMultiImage(CommandContext& ctx) {
    std::string format = Text(ctx, "format", "tif");
    std::string compression = Text(ctx, "tiff_compression", "lzw");
    // The TIFF defaults are LZW compression and a JPEG quality of 80.
    int quality = Number(ctx, "tiff_jpeg_quality", 80);
    RunSingleOutput(ctx, kImageOutput, [&](auto& target, auto& inputs, std::string* out) {
        return tools::MakeMultiImage(target, inputs.paths(), format, compression, quality, out);
    });
}

void HandleMakeZipFile(CommandContext& ctx) {
    RunSingleOutput(ctx, kZipOutput, [&](auto& target, auto& inputs, std::string* out) {
        // The zip entries are named by the inputs' EntryNames, alongside their paths.
        return tools::MakeZipFile(target, inputs.paths(), inputs.EntryNames(), out);
    });
}

void HandleSplitImage(CommandContext& ctx) {
    std::string mode = Text(ctx, "mode", "horz");
    int location = Number(ctx, "location", 0);
    RunTool(ctx, kSplitOutput, [&](auto& target, auto& inputs, std::vector<std::string>* outputs) {
        // Only the first input is split, at location along the chosen direction.
        return tools::SplitImage(target, inputs.first(), mode, location, outputs);
    });
}

void HandleImageDeskew(CommandContext& ctx) {
    RunSingleOutput(ctx, kImageOutput, [&](auto& target, auto& inputs, std::string* out) {
        return tools::DeskewImage(target, inputs.first(), out);
    });
}

void HandleImageAddWatermark(CommandContext& ctx) {
    tools::WatermarkArgs args;
    // Text and font name go from UTF-8 to the system code page; the other strings pass unchanged.
    args.text = Utf8ToSystem(Text(ctx, "text", ""));
    args.color = Text(ctx, "text_color", "#000000");
    // Opacity defaults to 255, and position defaults to "location", read with location_x and
    // location_y.
    args.opacity = Number(ctx, "text_opacity", 255);
    args.position = Text(ctx, "text_pos", "location");
    args.margin_left = Number(ctx, "margin_left", 0);
    args.margin_top = Number(ctx, "margin_top", 0);
    args.margin_right = Number(ctx, "margin_right", 0);
    args.margin_bottom = Number(ctx, "margin_bottom", 0);
    args.location_x = Number(ctx, "location_x", 0);
    args.location_y = Number(ctx, "location_y", 0);
    args.font_name = Utf8ToSystem(Text(ctx, "font_name", "宋体"));
    args.font_size = Number(ctx, "font_size", 20);
    args.bold = JsonBool(ctx.request, "font_bold").value_or(false);
    args.underline = JsonBool(ctx.request, "font_underline").value_or(false);
    args.italic = JsonBool(ctx.request, "font_italic").value_or(false);
    args.strikeout = JsonBool(ctx.request, "font_strikeout").value_or(false);
    RunSingleOutput(ctx, kImageOutput, [&](auto& target, auto& inputs, std::string* out) {
        return tools::WatermarkImage(target, inputs.first(), args, out);
    });
}

void HandleImageDecontamination(CommandContext& ctx) {
    // The default mode is "inside" with an empty color; the area defaults to zero at the origin.
    std::string mode = Text(ctx, "mode", "inside"), color = Text(ctx, "color", "");
    int x = Number(ctx, "x", 0), y = Number(ctx, "y", 0);
    int width = Number(ctx, "width", 0), height = Number(ctx, "height", 0);
    RunSingleOutput(ctx, kImageOutput, [&](auto& target, auto& inputs, std::string* out) {
        return tools::DecontaminateImage(target, inputs.first(), color, x, y, width, height, mode,
                                         out);
    });
}

void HandleImageDirectionCorrect(CommandContext& ctx) {
    RunSingleOutput(ctx, kImageOutput, [&](auto& target, auto& inputs, std::string* out) {
        return tools::CorrectImageDirection(target, inputs.first(), out);
    });
}

void HandleImageClip(CommandContext& ctx) {
    // Every clip value defaults to 0 when absent.
    int x = Number(ctx, "x", 0), y = Number(ctx, "y", 0);
    int width = Number(ctx, "width", 0), height = Number(ctx, "height", 0);
    RunSingleOutput(ctx, kImageOutput, [&](auto& target, auto& inputs, std::string* out) {
        return tools::ClipImage(target, inputs.first(), x, y, width, height, out);
    });
}

}  // namespace ver_2
