#include "core/util/Json.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Walks the members in order and stops at the first whose name matches exactly (case-sensitive
// strcmp). A non-object, including null, gives nullptr, so callers need no type check of their
// own.
const cJSON* FirstMember(const cJSON* object, const char* key) {
    if (!cJSON_IsObject(object)) return nullptr;
    for (const cJSON* m = object->child; m; m = m->next)
        if (m->string && strcmp(m->string, key) == 0) return m;
    return nullptr;
}

// NaN becomes 0, and values beyond the int range clamp to its ends before the cast, since casting
// an out-of-range double to int is undefined. Inside the range the cast drops the fraction toward
// zero: 2.9 gives 2, -2.9 gives -2, and 1e12 gives INT_MAX.
int ToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// Returns a copy of the text. A string member whose valuestring is null reads as absent, the same
// as a wrong type.
std::optional<std::string> JsonString(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    if (!cJSON_IsString(m) || !m->valuestring) return std::nullopt;
    return std::string(m->valuestring);
}

// Only numbers count: a numeric string such as "5", or a bool, is absent and is never converted.
std::optional<int> JsonInt(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    if (!cJSON_IsNumber(m)) return std::nullopt;
    return ToInt(m->valuedouble);
}

std::optional<double> JsonNumber(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    if (!cJSON_IsNumber(m)) return std::nullopt;
    return m->valuedouble;
}

// Only cJSON's true and false types count; the number 1 or the string "true" reads as absent.
std::optional<bool> JsonBool(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    if (!cJSON_IsBool(m)) return std::nullopt;
    return cJSON_IsTrue(m) != 0;
}

const cJSON* JsonArray(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    return cJSON_IsArray(m) ? m : nullptr;
}

const cJSON* JsonObject(const cJSON* object, const char* key) {
    const cJSON* m = FirstMember(object, key);
    return cJSON_IsObject(m) ? m : nullptr;
}

// Elements of other types are skipped without failing, so ["a", 3, "b"] gives {"a", "b"}. An empty
// array gives a present empty vector, which differs from a missing key.
std::optional<std::vector<std::string>> JsonStringArray(const cJSON* object, const char* key) {
    const cJSON* a = JsonArray(object, key);
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    for (const cJSON* e = a->child; e; e = e->next)
        if (cJSON_IsString(e) && e->valuestring) out.emplace_back(e->valuestring);
    return out;
}

// Each number goes through ToInt, so [1.5, 3e10] gives {1, INT_MAX}; non-numbers are skipped.
std::optional<std::vector<int>> JsonIntArray(const cJSON* object, const char* key) {
    const cJSON* a = JsonArray(object, key);
    if (!a) return std::nullopt;
    std::vector<int> out;
    for (const cJSON* e = a->child; e; e = e->next)
        if (cJSON_IsNumber(e)) out.push_back(ToInt(e->valuedouble));
    return out;
}

void AddStringArray(cJSON* object, const char* key, const std::vector<std::string>& texts) {
    cJSON* array = cJSON_AddArrayToObject(object, key);
    for (const std::string& text : texts)
        cJSON_AddItemToArray(array, cJSON_CreateString(text.c_str()));
}

JsonPtr ParseJsonKeepingNul(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            in_string = c == '"';
        } else if (c == '"') {
            in_string = false;
        } else if (c == '\\' && i + 1 < text.size()) {
            if (text.compare(i + 1, 5, "u0000") == 0) {
                kept += '\xFF';
                i += 5;
                continue;
            }
            kept += c;
            kept += text[++i];  // an escaped quote or backslash never ends the string
            continue;
        }
        kept += c;
    }
    // The final false lets text after the first value pass. The result holds the null pointer that
    // cJSON returns on a parse error.
    return JsonPtr(cJSON_ParseWithOpts(kept.c_str(), nullptr, false));
}

// Reads the sequence length from each lead byte, and narrows only the first continuation byte's
// range where the lead alone would allow overlong forms, surrogates or code points above U+10FFFF.
// The remaining continuation bytes need only the 10xxxxxx pattern. E.g. E2 82 AC passes, while ED
// A0 80 fails because after ED the first continuation byte must be at most 9F.
bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80) continue;
        int more;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // UTF-16 surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            // Bytes reaching here are stray continuation bytes 80..BF, the always-overlong leads
            // C0 and C1, and F5..FF, which includes the 0xFF that ParseJsonKeepingNul writes.
            return false;
        }
        // A sequence cut off by the end of the text fails here, before any byte past end is read.
        if (end - p < more || *p < lo || *p > hi) return false;
        for (int k = 1; k < more; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += more;
    }
    return true;
}

// Follows the sibling chain in a loop and recurses into each child list, checking member names and
// string values; numbers, bools and null carry no text. The recursion is as deep as the value's
// nesting.
bool JsonTextValid(const cJSON* node) {
    for (; node; node = node->next) {
        if (node->string && !IsValidUtf8(node->string)) return false;
        if (cJSON_IsString(node) && node->valuestring && !IsValidUtf8(node->valuestring))
            return false;
        if (!JsonTextValid(node->child)) return false;
    }
    return true;
}

namespace {

// The two-character escape of a byte ('n' for a line feed), 0 when it has none.
char ShortEscape(unsigned char c, bool cjson_forms) {
    switch (c) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\t':
            return 't';
        case '\b':
            return cjson_forms ? 'b' : 0;
        case '\f':
            return cjson_forms ? 'f' : 0;
        default:
            return 0;
    }
}

// Formatted output ends with the empty value (end: its two characters, a line
// break and the brace); fill's text goes between the value's two characters.
bool PrintFillingLast(const cJSON* object, std::string_view end,
                      const std::function<int(std::string*)>& fill, std::string* text) {
    // Clearing first means a failed print leaves text empty rather than holding earlier contents.
    text->clear();
    jzutil::JsonText printed(cJSON_Print(object));
    if (!printed) return false;
    std::string_view all(printed.get());
    bool filled = false;
    // The print must end with exactly the empty value, a line break and the closing brace.
    // Otherwise, for example when the last member is not empty, the whole print is returned
    // unfilled and the result is false.
    if (all.size() >= end.size() && all.substr(all.size() - end.size()) == end) {
        // For a print ending in "" followed by a line break and }, with an end of 4 bytes, head
        // stops just after the opening quote. fill appends there, and the last 3 bytes (quote,
        // line break, brace) are appended back.
        const size_t head = all.size() - end.size() + 1;  // up to the value's opening
        text->assign(all.substr(0, head));
        filled = fill(text) == 0;
        // Drops a partial append, so a failed fill leaves the value empty and the JSON still well
        // formed.
        if (!filled) text->resize(head);
        text->append(all.substr(head));
    } else {
        text->assign(all);
    }
    return filled;
}

}  // namespace

bool PrintFillingLastString(const cJSON* object, const std::function<int(std::string*)>& fill,
                            std::string* text) {
    return PrintFillingLast(object, "\"\"\n}", fill, text);
}

bool PrintFillingLastArray(const cJSON* object, const std::function<int(std::string*)>& fill,
                           std::string* text) {
    return PrintFillingLast(object, "[]\n}", fill, text);
}

// Copies each run of bytes that needs no escape in one append, with done marking how far the text
// has been copied. Only '"', '\\' and bytes below 0x20 are escaped; 0x7F and above, invalid UTF-8
// included, pass through unchanged.
void AppendJsonEscaped(std::string_view text, bool cjson_forms, std::string* out) {
    static constexpr char kHex[] = "0123456789abcdef";
    size_t done = 0;  // bytes of text already appended
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out->append(text.substr(done, i - done));
        done = i + 1;
        if (const char e = ShortEscape(c, cjson_forms)) {
            const char pair[] = {'\\', e};
            out->append(pair, sizeof pair);
        } else {
            const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out->append(code, sizeof code);
        }
    }
    // Appends the tail after the last escaped byte, or the whole text when nothing needed
    // escaping.
    out->append(text.substr(done));
}

// The input size is a lower bound, because escaping only ever lengthens the text.
std::string JsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendJsonEscaped(text, false, &out);
    return out;
}
