/*
 * Builds REST reply bodies by string concatenation, so member order and spacing are fixed in the
 * code. Every text value is JSON-escaped inside quotes, while JsonEnvelope inserts its json
 * argument verbatim. ParamsJson assembles the settings object from field writers that append their
 * own ", " separator. Only the last upload field omits the separator, so both objects close
 * without a trailing comma.
 */
#include "v1/RestReply.h"

#include "core/util/Json.h"

namespace ver_1 {

namespace {

std::string Quoted(const std::string& text) { return "\"" + JsonEscape(text) + "\""; }

}  // namespace

std::string TextMember(const char* key, const std::string& text) {
    return "\"" + std::string(key) + "\":" + Quoted(text);
}

std::string TextEnvelope(const std::string& text, int code) {
    return JsonEnvelope(Quoted(text), code);
}

std::string JsonEnvelope(const std::string& json, int code) {
    // Example: JsonEnvelope("[]") gives {"code":200, "msg":null, "data":[]}.
    return "{\"code\":" + std::to_string(code) + ", \"msg\":null, \"data\":" + json + "}";
}

std::string FailureEnvelope(int code, const std::string& msg, const std::string& text) {
    return "{\"code\":" + std::to_string(code) + ", \"msg\":" + Quoted(msg) +
           ", \"data\":" + Quoted(text) + "}";
}

std::string ImageListJson(const std::vector<std::string>& names,
                          const std::vector<std::string>& urls) {
    std::string out = "[";
    // Entries pair by position and stop at the shorter list: three names and two URLs give two
    // objects.
    for (size_t i = 0; i < names.size() && i < urls.size(); ++i) {
        if (i > 0) out += ",";
        out += "{" + TextMember("imageName", names[i]) + "," + TextMember("src", urls[i]) + "}";
    }
    return out + "]";
}

std::string NameListJson(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ",";
        out += Quoted(names[i]);
    }
    return out + "]";
}

std::string WriteIntField(const char* key, int value, bool separator) {
    // The separator is omitted only for a member followed directly by a closing brace.
    return "\"" + std::string(key) + "\":" + std::to_string(value) + (separator ? ", " : "");
}

std::string WriteBoolField(const char* key, bool value) {
    // A bool field always ends with ", ", so it can never be the last member of an object.
    return "\"" + std::string(key) + "\":" + (value ? "true" : "false") + ", ";
}

// Settings texts are written whole, however long: a cut value would be a
// different setting, or broken JSON.
std::string WriteTextField(const char* key, const std::string& text) {
    // An empty text is written as null rather than "": an empty format gives "format":null,
    // followed by the separator.
    return (text.empty() ? "\"" + std::string(key) + "\":null" : TextMember(key, text)) + ", ";
}

std::string ParamsJson(const LegacyParams& p) {
    std::string out = "{";
    out += WriteTextField("device", p.device);
    out += WriteBoolField("autofeeder", p.autofeeder);
    out += WriteIntField("pixel", p.pixel, true);
    out += WriteBoolField("white", p.white);
    out += WriteIntField("discardBlankThre", p.discardBlankThre, true);
    out += WriteBoolField("single", p.single);
    out += WriteTextField("format", p.format);
    out += WriteIntField("resolution", p.resolution, true);
    out += WriteIntField("orentation", p.orentation, true);
    out += WriteTextField("paperType", p.paperType);
    out += WriteIntField("splitImage", p.splitImage, true);
    out += WriteBoolField("noiseDetachEnable", p.noiseDetachEnable);
    out += WriteIntField("noiseDetach", p.noiseDetach, true);
    // The upload fields are nested under "upload", which is where ReadUploadMembers finds them
    // when the object is sent back to setParams.
    out += "\"upload\":{";
    out += WriteIntField("uploadMode", p.uploadMode, true);
    out += WriteTextField("httpUrl", p.httpUrl);
    out += WriteTextField("fileName", p.fileName);
    out += WriteTextField("httpMethod", p.httpMethod);
    out += WriteTextField("header", p.header);
    out += WriteTextField("param", p.param);
    out += WriteTextField("ftpUrl", p.ftpUrl);
    out += WriteTextField("ftpPath", p.ftpPath);
    out += WriteTextField("ftpUser", p.ftpUser);
    out += WriteTextField("ftpPassword", p.ftpPassword);
    out += WriteIntField("ftpPort", p.ftpPort, true);
    out += WriteIntField("ftpMode", p.ftpMode, false);
    // Two braces close the upload object and then the outer settings object.
    return out + "}}";
}

}  // namespace ver_1
