/*
 * Reads REST request parameters. It provides lookups over a query's or form's (name, value) pairs,
 * a saturating text-to-integer parse, and readers for the settings, upload and pid JSON texts. The
 * JSON readers use helpers that turn a missing or mistyped member into false, 0 or empty text, so
 * partial JSON still yields a complete record.
 */
#include "v1/RestArgs.h"

#include <cctype>
#include <climits>

#include "core/util/Json.h"

namespace ver_1 {

namespace {

bool Bool(const cJSON* object, const char* key) { return JsonBool(object, key).value_or(false); }
int Int(const cJSON* object, const char* key) { return JsonInt(object, key).value_or(0); }
std::string Text(const cJSON* object, const char* key) {
    return JsonString(object, key).value_or(std::string());
}

// A number member, or, when that gives 0, the integer by text of a string member.
int IntOrText(const cJSON* object, const char* key) {
    int value = Int(object, key);
    return value != 0 ? value : IntegerByText(Text(object, key));
}

std::string FtpFolder(std::string path) {
    // Makes the folder absolute: "scans" becomes "/scans", "/scans" is kept, and empty stays
    // empty.
    if (!path.empty() && path[0] != '/') path.insert(path.begin(), '/');
    return path;
}

// The members an upload record and the "upload" settings object share.
template <class Record>
void ReadUploadMembers(const cJSON* object, Record* r) {
    r->uploadMode = Int(object, "uploadMode");
    r->httpUrl = Text(object, "httpUrl");
    r->fileName = Text(object, "fileName");
    r->httpMethod = Text(object, "httpMethod");
    r->header = Text(object, "header");
    r->param = Text(object, "param");
    r->ftpUrl = Text(object, "ftpUrl");
    r->ftpPath = FtpFolder(Text(object, "ftpPath"));
    r->ftpUser = Text(object, "ftpUser");
    r->ftpPassword = Text(object, "ftpPassword");
    r->ftpPort = IntOrText(object, "ftpPort");
    r->ftpMode = Int(object, "ftpMode");
}

}  // namespace

std::string RestArgs::Text(std::string_view name) const {
    // Linear search, so with duplicate names the earliest pair wins.
    for (const auto& [n, v] : pairs_)
        if (n == name) return v;
    return {};
}

int RestArgs::Integer(std::string_view name) const { return IntegerByText(Text(name)); }

std::vector<std::string> RestArgs::All(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [n, v] : pairs_)
        if (n == name) values.push_back(v);
    return values;
}

bool RestArgs::Horizontal(std::string_view name) const { return Text(name) != "false"; }

int IntegerByText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at INT_MAX + 1 after each digit keeps a long digit run from overflowing long
        // long. It also leaves exactly INT_MIN reachable: "-2147483648" and "-99999999999" both
        // give INT_MIN, while "2147483648" ends at INT_MAX + 1 and is capped below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    // Only the positive side can exceed int here; the cap above keeps negatives at INT_MIN or
    // higher.
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

LegacyParams ParamsFromJson(std::string_view json) {
    LegacyParams p;
    // Only members this function never reads, such as device, keep their ResetParams values once
    // the text is an object.
    ResetParams(&p);
    JsonPtr root = ParseJsonKeepingNul(json);
    // Unparsable text, or JSON that is not an object, yields the reset defaults untouched.
    if (!cJSON_IsObject(root.get())) return p;
    const cJSON* o = root.get();
    p.autofeeder = Bool(o, "autofeeder");
    p.white = Bool(o, "white");
    p.single = Bool(o, "single");
    p.noiseDetachEnable = Bool(o, "noiseDetachEnable");
    p.pixel = Int(o, "pixel");
    p.discardBlankThre = Int(o, "discardBlankThre");
    p.orentation = Int(o, "orentation");
    p.splitImage = Int(o, "splitImage");
    p.noiseDetach = Int(o, "noiseDetach");
    p.format = Text(o, "format");
    p.paperType = Text(o, "paperType");
    p.resolution = IntOrText(o, "resolution");
    if (const cJSON* upload = JsonObject(o, "upload")) ReadUploadMembers(upload, &p);
    return p;
}

LegacyUpload UploadFromJson(std::string_view json) {
    LegacyUpload u;
    JsonPtr root = ParseJsonKeepingNul(json);
    if (!cJSON_IsObject(root.get())) return u;
    ReadUploadMembers(root.get(), &u);
    // Here "format" is read as an integer, unlike the settings record, whose format is text.
    u.format = Int(root.get(), "format");
    return u;
}

std::string PidFromJson(std::string_view json) {
    JsonPtr root = ParseJsonKeepingNul(json);
    return Text(root.get(), "pid");
}

}  // namespace ver_1
