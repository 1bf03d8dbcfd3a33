/*
 * Keeps a device's settings as a cJSON object that maps hex-encoded option titles to hex-encoded
 * value bytes, and holds only the values that differ from the recorded defaults. record_default
 * must run for an option before record or import_text can find it, because both look options up
 * through titles_. The object is stored and exchanged as Base64 of its unformatted JSON. decode
 * fills current_ from that text, export_text produces it, and import_text decodes it and pushes
 * each matching value back to the device.
 */
#include "settings_store.h"

#include <JzBase.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace jzsane::face {
namespace {

// Reverses hex_bytes. Each byte comes from two digits of either case, high digit first, so "4a"
// gives the byte 0x4A. Odd length or any non-hex character gives none.
std::optional<std::string> unhex(const char* text) {
    const size_t length = std::strlen(text);
    if (length % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < length; i += 2) {
        unsigned value = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        out += static_cast<char>(value);
    }
    return out;
}

}  // namespace

std::string hex_bytes(const void* data, size_t length) {
    // Each byte becomes two upper-case digits, high nibble first, so 0x3C gives "3C". A zero
    // length gives an empty string.
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

void settings_store::record_default(int option, const SANE_Option_Descriptor& descriptor,
                                    const value_bytes& sane_default) {
    std::string value;
    if (descriptor.type == SANE_TYPE_STRING) {
        const auto* text = reinterpret_cast<const char*>(sane_default.data());
        // The text ends at the first zero or at the buffer's end, whichever comes first. A default
        // with no characters leaves the option without a title, so record will not save it later.
        value = hex_bytes(text, strnlen(text, sane_default.size()));
        if (value.empty()) return;
    } else if (descriptor.type == SANE_TYPE_BOOL || descriptor.type == SANE_TYPE_INT ||
               descriptor.type == SANE_TYPE_FIXED) {
        const SANE_Word word = sane_word(sane_default);
        // Boolean, integer and fixed defaults are stored as the raw bytes of one SANE word, in the
        // machine's byte order.
        value = hex_bytes(&word, sizeof word);
    } else {
        return;
    }
    // A missing title encodes as the empty name, so every untitled option shares one key.
    const char* title = descriptor.title ? descriptor.title : "";
    const std::string name = hex_bytes(title, std::strlen(title));
    titles_[option] = name;
    // cJSON_AddStringToObject does not replace an existing member, so the old one is deleted first
    // to keep one entry per name.
    cJSON_DeleteItemFromObjectCaseSensitive(defaults_.get(), name.c_str());
    cJSON_AddStringToObject(defaults_.get(), name.c_str(), value.c_str());
}

void settings_store::record(int option, const void* value, size_t length) {
    const auto title = titles_.find(option);
    if (title == titles_.end()) return;
    const std::string name = title->second;
    const std::string hex = hex_bytes(value, length);
    // Created on first use, since load_file can leave it null.
    if (!current_) current_.reset(cJSON_CreateObject());
    // The old entry is removed before the comparison, so setting a value equal to the default
    // drops the option from current_ instead of leaving a stale value.
    cJSON_DeleteItemFromObjectCaseSensitive(current_.get(), name.c_str());
    const cJSON* def = cJSON_GetObjectItemCaseSensitive(defaults_.get(), name.c_str());
    if (cJSON_IsString(def) && hex == def->valuestring) return;
    cJSON_AddStringToObject(current_.get(), name.c_str(), hex.c_str());
}

bool settings_store::decode(const std::string& text) {
    size_t size = 0;
    // The first call only reports the decoded size. The second decodes into a buffer one byte
    // longer, whose trailing zero keeps the JSON terminated.
    if (JzBase_Base64Decode(text.data(), text.size(), nullptr, &size) != 0) return false;
    std::vector<char> json(size + 1, 0);
    if (JzBase_Base64Decode(text.data(), text.size(), json.data(), &size) != 0) return false;
    JsonPtr parsed(cJSON_ParseWithLength(json.data(), size));
    // Anything but a JSON object is refused, and current_ keeps its previous contents.
    if (!cJSON_IsObject(parsed.get())) return false;
    current_ = std::move(parsed);
    return true;
}

void settings_store::load_file(const std::string& path) {
    // Cleared before opening, so a missing or unreadable file leaves no settings rather than the
    // old ones.
    current_.reset();
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    decode(text);
}

std::string settings_store::export_text() const {
    if (!current_) return {};
    char* printed = cJSON_PrintUnformatted(current_.get());
    if (!printed) return {};
    // The printed text is copied so that cJSON's buffer can be released with cJSON_free.
    const std::string json = printed;
    cJSON_free(printed);
    size_t size = 0;
    // A sizing call comes first, then the real encode. out is shrunk to the length the encoder
    // reports.
    JzBase_Base64Encode(json.data(), json.size(), nullptr, &size);
    std::string out(size, '\0');
    if (JzBase_Base64Encode(json.data(), json.size(), out.data(), &size) != 0) return {};
    out.resize(size);
    return out;
}

int settings_store::import_text(const std::string& text, const option_access& options) {
    if (!decode(text)) return kSettingsUndecodable;
    const cJSON* member = nullptr;
    cJSON_ArrayForEach(member, current_.get()) {
        // Non-string members and values that are not valid hex are skipped, yet they stay in
        // current_ and reappear in export_text.
        if (!member->string || !cJSON_IsString(member)) continue;
        const std::optional<std::string> value = unhex(member->valuestring);
        if (!value) continue;
        // Linear search of titles_ for the option whose encoded title equals the member name.
        // Since the map is ordered, the lowest option number wins when titles repeat. A missing
        // descriptor ends the search for that member.
        for (const auto& [option, title] : titles_) {
            if (title != member->string) continue;
            const SANE_Option_Descriptor* descriptor = options.descriptor(option);
            if (!descriptor) break;
            if (descriptor->type == SANE_TYPE_STRING) {
                options.set_text(option, *value);
            } else {
                // Non-string values go out in a zero-filled buffer of at least one SANE word. For
                // example, a two-byte value fills the first two bytes and leaves the rest zero.
                value_bytes word(std::max<size_t>(value->size(), sizeof(SANE_Word)), 0);
                std::memcpy(word.data(), value->data(), value->size());
                options.set(option, word.data());
            }
            break;
        }
    }
    // Reports success even when no member matched a known option.
    return 0;
}

}  // namespace jzsane::face
