/*
 * Maps REST requests under /WebScan/ to ManagerV1 operations through one table. AnswerRestRequest
 * takes the first row whose method and path both match exactly. It builds RestArgs from that row's
 * parameter source (nothing, the URL query, or the decoded form body) and calls the row's handler.
 * The handler calls the manager and wraps the result in a JSON envelope or returns raw file bytes.
 * Missing parameters are not refused; they reach the manager as empty text or 0.
 */
#include "v1/RestEndpoints.h"

#include <algorithm>
#include <string_view>

#include "v1/RestArgs.h"
#include "v1/RestReply.h"

namespace ver_1 {

namespace {

constexpr const char kJson[] = "application/json";

// Where a row's parameters come from.
enum class Source {
    kNone,
    kQuery,
    kForm,          // a URL-encoded form body; without one the request is not answered
    kFormOptional,  // decoded when it is a form, answered either way
};

using Handler = RestReply (*)(ManagerV1&, const RestArgs&);

struct Endpoint {
    const char* method;
    const char* path;
    Source source;
    Handler handle;
};

// Json takes a body that is already complete JSON; Text wraps a plain string as the envelope's
// quoted data with code 200.
RestReply Json(std::string body) { return {kJson, std::move(body)}; }
RestReply Text(const std::string& text) { return Json(TextEnvelope(text)); }
RestReply Success() { return Text("success"); }

// Shared by getImageByPid and bookSort, so both answer with the folder's list of names and image
// URLs, paired up to the shorter of the two lists.
RestReply FolderList(ManagerV1& m, const std::string& pid) {
    ImageList names;
    std::vector<std::string> urls;
    m.GetImageByPid(pid, &names, &urls);
    return Json(JsonEnvelope(ImageListJson(names, urls)));
}

RestReply GetVersionInfo(ManagerV1& m, const RestArgs&) {
    // While a scan runs the data is "" instead of the device name, so a client cannot tell a busy
    // scanner from an absent one by this reply.
    return Text(m.scanning() ? std::string() : m.device_name());
}

RestReply GetDevices(ManagerV1& m, const RestArgs&) {
    std::vector<std::string> names;
    m.GetDevices(&names);
    return Json(JsonEnvelope(NameListJson(names)));
}

RestReply GetImageByPid(ManagerV1& m, const RestArgs& a) { return FolderList(m, a.Text("pid")); }

RestReply GetParams(ManagerV1& m, const RestArgs&) {
    LegacyParams params;
    m.GetParams(&params);
    return Json(JsonEnvelope(ParamsJson(params)));
}

RestReply SetParams(ManagerV1& m, const RestArgs& a) {
    m.SetParams(ParamsFromJson(a.Text("params")));
    // The reply is the same empty-text envelope whatever the params text held or whether it
    // parsed.
    return Text("");
}

// The pack kind is a template argument, so each table row gets its own plain function pointer
// matching Handler.
template <PackKind kind>
RestReply PackAsText(ManagerV1& m, const std::string& pid) {
    std::string text;
    m.PackBase64(kind, pid, &text);
    return Text(text);
}

template <PackKind kind>
RestReply PackOfFormJson(ManagerV1& m, const RestArgs& a) {
    // majorOfd and majorPdf read pid from inside the JSON text in formDataString, whereas
    // majorTiff and downLoadZip take a plain pid field.
    return PackAsText<kind>(m, PidFromJson(a.Text("formDataString")));
}

template <PackKind kind>
RestReply PackOfPid(ManagerV1& m, const RestArgs& a) {
    return PackAsText<kind>(m, a.Text("pid"));
}

// The content type is a non-type template argument, which is why kZip, kPdf and kTif are
// namespace-scope arrays. The File rows reply with the raw packed bytes, not an envelope.
template <PackKind kind, const char* content_type>
RestReply PackFile(ManagerV1& m, const RestArgs& a) {
    std::vector<unsigned char> bytes;
    m.PackBytes(kind, a.Text("pid"), &bytes);
    return {content_type, std::string(bytes.begin(), bytes.end())};
}

constexpr const char kZip[] = "application/zip";
constexpr const char kPdf[] = "application/pdf";
constexpr const char kTif[] = "application/x-tif";

RestReply UploadImage(ManagerV1& m, const RestArgs& a) {
    if (m.UploadImage(UploadFromJson(a.Text("formDataString")))) return Success();
    // Failure still returns a reply body, with code 201 in the envelope instead of 200, and data
    // "fail".
    return Json(FailureEnvelope(201, "uploadImage failed", "fail"));
}

RestReply SaveImage(ManagerV1& m, const RestArgs& a) {
    m.SaveImageData(a.Text("pid"), a.Text("imageName"), a.Text("image"));
    return Success();
}

RestReply DeleteImage(ManagerV1& m, const RestArgs& a) {
    m.DeleteFolderImage(a.Text("pid"), a.Text("imageName"));
    return Success();
}

RestReply DeleteAllImage(ManagerV1& m, const RestArgs& a) {
    m.DeleteAllImage(a.Text("pid"));
    return Success();
}

std::vector<int> Indexes(const RestArgs& a) {
    std::vector<int> positions;
    // Form bodies repeat "indexs[]" once per position; values keep their order, and a non-numeric
    // value becomes 0.
    for (const std::string& value : a.All("indexs[]")) positions.push_back(IntegerByText(value));
    return positions;
}

RestReply MergeHorizontal(ManagerV1& m, const RestArgs& a) {
    std::string name, url;
    // An absent isHorizontal counts as horizontal; only the exact text "false" selects vertical.
    m.MergeHorizontal(a.Text("pid"), a.Horizontal("isHorizontal"), Indexes(a), &name, &url);
    return Json(
        JsonEnvelope("{" + TextMember("imageName", name) + ", " + TextMember("src", url) + "}"));
}

RestReply BookSort(ManagerV1& m, const RestArgs& a) {
    m.BookSort(a.Text("pid"));
    return FolderList(m, a.Text("pid"));
}

RestReply ExchangeImage(ManagerV1& m, const RestArgs& a) {
    std::vector<int> positions = Indexes(a);
    // Guarantees two positions: "3" alone gives (3, -1), none gives (-1, -1), and any past the
    // second are ignored.
    positions.resize(std::max<size_t>(positions.size(), 2), -1);
    m.ExchangeFolderImage(a.Text("pid"), positions[0], positions[1]);
    return Success();
}

RestReply GetLastBatch(ManagerV1& m, const RestArgs&) {
    std::string name;
    m.GetLastBatch(&name);
    return Text(name);
}

RestReply GetSerialNumber(ManagerV1& m, const RestArgs& a) {
    std::string text;
    m.GetSerialNumber(a.Text("pid"), &text);
    return Text(text);
}

RestReply GetImageByName(ManagerV1& m, const RestArgs& a) {
    std::string url;
    m.GetImageByName(a.Text("pid"), a.Text("imageName"), &url);
    return Text(url);
}

// Accepts the request and answers success without touching the manager.
RestReply ResetPatchIndex(ManagerV1&, const RestArgs&) { return Success(); }

RestReply Split(ManagerV1& m, const RestArgs& a) {
    ImageList names;
    std::vector<std::string> urls;
    m.Split(a.Text("pid"), a.Text("imageName"), a.Horizontal("isHorizontal"), a.Integer("x1"),
            a.Integer("y1"), &names, &urls);
    // Forcing both lists to two entries keeps the reply's four members present. A missing part is
    // written as empty text, and any third part is dropped.
    names.resize(2);
    urls.resize(2);
    return Json(JsonEnvelope(
        "{" + TextMember("oneSrc", urls[0]) + ", " + TextMember("oneName", names[0]) + ", " +
        TextMember("twoSrc", urls[1]) + ", " + TextMember("twoName", names[1]) + "}"));
}

const Endpoint kEndpoints[] = {
    {"POST", "/WebScan/getVersionInfo", Source::kFormOptional, GetVersionInfo},
    {"GET", "/WebScan/getDevices", Source::kNone, GetDevices},
    {"GET", "/WebScan/image/getImageByPid", Source::kQuery, GetImageByPid},
    {"GET", "/WebScan/getParams", Source::kQuery, GetParams},
    {"POST", "/WebScan/setParams", Source::kForm, SetParams},
    {"POST", "/WebScan/majorOfd", Source::kForm, PackOfFormJson<PackKind::kOfd>},
    {"GET", "/WebScan/majorOfdFile", Source::kQuery, PackFile<PackKind::kOfd, kZip>},
    {"POST", "/WebScan/majorPdf", Source::kForm, PackOfFormJson<PackKind::kPdf>},
    {"GET", "/WebScan/majorPdfFile", Source::kQuery, PackFile<PackKind::kPdf, kPdf>},
    {"POST", "/WebScan/majorTiff", Source::kForm, PackOfPid<PackKind::kTiff>},
    {"GET", "/WebScan/majorTiffFile", Source::kQuery, PackFile<PackKind::kTiff, kTif>},
    {"GET", "/WebScan/downLoadZip", Source::kForm, PackOfPid<PackKind::kZip>},
    {"GET", "/WebScan/downLoadZipFile", Source::kQuery, PackFile<PackKind::kZip, kZip>},
    {"POST", "/WebScan/uploadImage", Source::kForm, UploadImage},
    {"POST", "/WebScan/image/saveImage", Source::kForm, SaveImage},
    {"POST", "/WebScan/image/deleteImage", Source::kForm, DeleteImage},
    {"POST", "/WebScan/image/deleteAllImage", Source::kForm, DeleteAllImage},
    {"POST", "/WebScan/image/mergeHorizontal", Source::kForm, MergeHorizontal},
    {"POST", "/WebScan/image/bookSort", Source::kForm, BookSort},
    {"POST", "/WebScan/image/exchangeImage", Source::kForm, ExchangeImage},
    {"GET", "/WebScan/getLastBatch", Source::kNone, GetLastBatch},
    {"GET", "/WebScan/getSerialNumber", Source::kQuery, GetSerialNumber},
    {"GET", "/WebScan/getImageByName", Source::kQuery, GetImageByName},
    {"POST", "/WebScan/image/resetPatchIndex", Source::kFormOptional, ResetPatchIndex},
    {"POST", "/WebScan/image/split", Source::kForm, Split},
};

bool IsForm(const HttpRequest& request) {
    // Substring match, so a type with parameters such as "application/x-www-form-urlencoded;
    // charset=UTF-8" still counts as a form.
    return GetHeaderNoCase(request.headers, "Content-Type")
               .find("application/x-www-form-urlencoded") != std::string::npos;
}

RestArgs FormArgs(const std::vector<uint8_t>& body) {
    // The form body is decoded by the same ParseQuery as a URL query; a body with no pairs gives
    // empty args.
    return RestArgs(
        ParseQuery(std::string_view(reinterpret_cast<const char*>(body.data()), body.size())));
}

}  // namespace

std::optional<RestReply> AnswerRestRequest(ManagerV1& manager, const HttpRequest& request,
                                           const std::vector<uint8_t>& body) {
    for (const Endpoint& row : kEndpoints) {
        // Comparison is exact and case-sensitive; a row with the right method but another path is
        // skipped.
        if (request.method != row.method || request.path != row.path) continue;
        RestArgs args;
        switch (row.source) {
            case Source::kNone:
                break;
            case Source::kQuery:
                args = RestArgs(request.query);
                break;
            case Source::kForm:
                // A non-form request to a form row ends the search with no answer; later rows are
                // not tried.
                if (!IsForm(request)) return std::nullopt;
                args = FormArgs(body);
                break;
            case Source::kFormOptional:
                if (IsForm(request)) args = FormArgs(body);
                break;
        }
        return row.handle(manager, args);
    }
    return std::nullopt;
}

}  // namespace ver_1
