// Every command of protocol version 2, in one table. A name appears once; the
// three names of one image tool share a handler, which replies with the name
// that was sent. A row also says what the command needs of the device layer
// and what its other failures are, for clients that ask for reasons.
#include "v2/CommandTable.h"

#include "core/util/CodePage.h"
#include "v2/BatchCommands.h"
#include "v2/DeviceCommands.h"
#include "v2/FileCommands.h"
#include "v2/FolderCommands.h"
#include "v2/GlobalConfigCommands.h"
#include "v2/ImageListCommands.h"
#include "v2/ManagerV2.h"
#include "v2/SessionCommands.h"
#include "v2/ToolCommands.h"
#include "v2/UploadCommands.h"

namespace ver_2 {

namespace {

// A row that leaves a member out gets no tool input, Needs::kNothing and Failure::kFailed, so for
// such a command FailureReason can name only bad_parameter, file_error or failed.
struct CommandEntry {
    std::string_view name;
    CommandHandler handler;
    ToolInput input = {};
    Needs needs = Needs::kNothing;
    Failure failure = Failure::kFailed;
};

// Short aliases keep each row on one line; kAnyState is Needs::kNothing.
constexpr InputForm kIndex = InputForm::kIndex;
constexpr InputForm kPath = InputForm::kPath;
constexpr InputForm kDataUrl = InputForm::kDataUrl;
// kAnyState is used where a row must spell out its needs only to reach the Failure member after
// it.
constexpr Needs kAnyState = Needs::kNothing;
constexpr Needs kFreeBackend = Needs::kFreeBackend;
constexpr Needs kBackend = Needs::kBackend;
constexpr Needs kFreeDevice = Needs::kFreeDevice;
constexpr Needs kDevice = Needs::kDevice;
constexpr Needs kIdleDevice = Needs::kIdleDevice;
constexpr Failure kFile = Failure::kFileError;

// FindEntry returns the first row with the name. The three rows of one image tool differ only in
// input form and key, and list is true only for the merge, multi-image and zip tools.
// local_make_zip_file reads "file_path_list", not "image_path_list". Needs follow the device
// state: init_device wants a free backend, open_device a backend with no device open, and set and
// reset of parameters and start_scan an open device that is not scanning.
const CommandEntry kCommands[] = {
    {"set_global_config", HandleSetGlobalConfig},
    {"get_global_config", HandleGetGlobalConfig},
    {"load_local_image", HandleLoadLocalImage, {}, kAnyState, kFile},
    {"save_local_image", HandleSaveLocalImage, {}, kAnyState, kFile},
    {"delete_local_file", HandleDeleteLocalFile, {}, kAnyState, kFile},
    {"clear_global_file_save_path", HandleClearGlobalFileSavePath},
    {"init_device", HandleInitDevice, {}, kFreeBackend},
    {"deinit_device", HandleDeinitDevice, {}, kBackend},
    {"get_device_name_list", HandleGetDeviceNameList, {}, kBackend},
    {"open_device", HandleOpenDevice, {}, kFreeDevice},
    {"close_device", HandleCloseDevice, {}, kDevice},
    {"set_device_param", HandleSetDeviceParam, {}, kIdleDevice},
    {"get_device_param", HandleGetDeviceParam, {}, kDevice},
    {"reset_device_param", HandleResetDeviceParam, {}, kIdleDevice},
    {"get_curr_device_name", HandleGetCurrDeviceName, {}, kDevice},
    {"start_scan", HandleStartScan, {}, kIdleDevice},
    {"stop_scan", HandleStopScan, {}, kDevice},
    {"get_batch_id_list", HandleGetBatchIdList},
    {"open_batch", HandleOpenBatch},
    {"delete_batch", HandleDeleteBatch},
    {"new_batch", HandleNewBatch},
    {"get_curr_batch_id", HandleGetCurrBatchId},
    {"modify_batch_id", HandleModifyBatchId},
    {"get_image_thumbnail_list", HandleGetImageThumbnailList},
    {"get_image_count", HandleGetImageCount},
    {"load_image", HandleLoadImage},
    {"save_image", HandleSaveImage, {}, kAnyState, kFile},
    {"insert_local_image", HandleInsertLocalImage, {}, kAnyState, kFile},
    {"insert_image", HandleInsertImage},
    {"modify_image_tag", HandleModifyImageTag},
    {"delete_image", HandleDeleteImage},
    {"clear_image_list", HandleClearImageList},
    {"modify_image", HandleModifyImage},
    {"modify_image_by_local", HandleModifyImageByLocal, {}, kAnyState, kFile},
    {"move_image", HandleMoveImage},
    {"exchange_image", HandleExchangeImage},
    {"image_book_sort", HandleImageBookSort},
    {"bind_folder", HandleBindFolder, {}, kAnyState, kFile},
    {"stop_bind_folder", HandleStopBindFolder},
    {"upload_image", HandleUploadImage},
    {"upload_local_file", HandleUploadLocalFile, {}, kAnyState, kFile},
    {"upload_image_base64", HandleUploadImageBase64},
    {"merge_image", HandleMergeImage, {kIndex, "image_index_list", true}},
    {"merge_local_image", HandleMergeImage, {kPath, "image_path_list", true}},
    {"merge_base64_image", HandleMergeImage, {kDataUrl, "image_base64_list", true}},
    {"make_multi_image", HandleMakeMultiImage, {kIndex, "image_index_list", true}},
    {"local_make_multi_image", HandleMakeMultiImage, {kPath, "image_path_list", true}},
    {"base64_make_multi_image", HandleMakeMultiImage, {kDataUrl, "image_base64_list", true}},
    {"make_zip_file", HandleMakeZipFile, {kIndex, "image_index_list", true}},
    {"local_make_zip_file", HandleMakeZipFile, {kPath, "file_path_list", true}},
    {"base64_make_zip_file", HandleMakeZipFile, {kDataUrl, "image_base64_list", true}},
    {"split_image", HandleSplitImage, {kIndex, "image_index"}},
    {"split_local_image", HandleSplitImage, {kPath, "image_path"}},
    {"split_base64_image", HandleSplitImage, {kDataUrl, "image_base64"}},
    {"image_deskew", HandleImageDeskew, {kIndex, "image_index"}},
    {"local_image_deskew", HandleImageDeskew, {kPath, "image_path"}},
    {"base64_image_deskew", HandleImageDeskew, {kDataUrl, "image_base64"}},
    {"image_add_watermark", HandleImageAddWatermark, {kIndex, "image_index"}},
    {"local_image_add_watermark", HandleImageAddWatermark, {kPath, "image_path"}},
    {"base64_image_add_watermark", HandleImageAddWatermark, {kDataUrl, "image_base64"}},
    {"image_decontamination", HandleImageDecontamination, {kIndex, "image_index"}},
    {"local_image_decontamination", HandleImageDecontamination, {kPath, "image_path"}},
    {"base64_image_decontamination", HandleImageDecontamination, {kDataUrl, "image_base64"}},
    {"image_direction_correct", HandleImageDirectionCorrect, {kIndex, "image_index"}},
    {"local_image_direction_correct", HandleImageDirectionCorrect, {kPath, "image_path"}},
    {"base64_image_direction_correct", HandleImageDirectionCorrect, {kDataUrl, "image_base64"}},
    {"image_clip", HandleImageClip, {kIndex, "image_index"}},
    {"local_image_clip", HandleImageClip, {kPath, "image_path"}},
    {"base64_image_clip", HandleImageClip, {kDataUrl, "image_base64"}},
    {"set_client_options", HandleSetClientOptions},
};

// A linear scan with an exact byte comparison; with about seventy rows, each message pays at most
// that many compares.
const CommandEntry* FindEntry(std::string_view func) {
    for (const CommandEntry& entry : kCommands)
        if (entry.name == func) return &entry;
    return nullptr;
}

}  // namespace

CommandHandler FindCommand(std::string_view func) {
    const CommandEntry* entry = FindEntry(func);
    // An unknown name gives null, so a caller must test the handler before calling it.
    return entry ? entry->handler : nullptr;
}

void DispatchCommand(const uint8_t* bytes, size_t len, ReplySink& reply, ManagerV2& manager) {
    std::string_view text(reinterpret_cast<const char*>(bytes), len);
    size_t start = 0;
    while (start < text.size() && text[start] >= 1 && text[start] <= 32) ++start;
    // NUL bytes inside strings are kept so that JsonTextValid can see them and refuse the command.
    JsonPtr request = ParseJsonKeepingNul(text.substr(start));
    if (!request) return;
    // A missing or non-string func becomes "", which matches no row, so it gets no reply, like an
    // unknown one.
    std::string func = JsonString(request.get(), "func").value_or("");
    const CommandEntry* entry = FindEntry(func);
    if (!entry) return;
    // The members follow CommandContext's order: reply, manager, request, func, iden, then the
    // row's input, needs and failure, with bad_key left empty.
    CommandContext ctx{
        reply,        manager,      request.get(), func, JsonString(request.get(), "iden"),
        entry->input, entry->needs, entry->failure};
    // The device state is taken before the handler runs, so FailureReason judges the state the
    // command met, not the one the handler left.
    ctx.state = {manager.initialised(), manager.device_open(), manager.scanning(),
                 manager.session().options.error_reason};
    if (!JsonTextValid(request.get())) {
        // func needs no check, because it matched a table name. Only an iden that is not valid
        // UTF-8 is dropped, so the reply never echoes invalid text.
        if (ctx.iden && !IsValidUtf8(*ctx.iden)) ctx.iden.reset();
        // With error_reason on, this text makes FailureReason answer "bad_parameter".
        SendReply(ctx, -1, Utf8ToSystem("参数错误"));
        return;
    }
    entry->handler(ctx);
}

}  // namespace ver_2
