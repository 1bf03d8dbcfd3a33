// cJSON ownership and the member lookup every command uses: the first member
// with exactly the key's name counts; if it has the wrong type the key is
// absent (later members of that name are not considered).
#pragma once

#include <cjson/cJSON.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jzutil/JsonPtr.h"

using jzutil::JsonPtr;
using jzutil::JsonText;

std::optional<std::string> JsonString(const cJSON* object, const char* key);
// A number's integer value, the fraction dropped (saturating at the int range).
std::optional<int> JsonInt(const cJSON* object, const char* key);
std::optional<double> JsonNumber(const cJSON* object, const char* key);
std::optional<bool> JsonBool(const cJSON* object, const char* key);
// The array's elements of the right type; absent when the member is not an array.
std::optional<std::vector<std::string>> JsonStringArray(const cJSON* object, const char* key);
std::optional<std::vector<int>> JsonIntArray(const cJSON* object, const char* key);
const cJSON* JsonArray(const cJSON* object, const char* key);
// Adds key: [texts...] to the object.
void AddStringArray(cJSON* object, const char* key, const std::vector<std::string>& texts);
const cJSON* JsonObject(const cJSON* object, const char* key);

// Parses one JSON value from text (trailing text is ignored). A "\u0000"
// escape inside a string would cut the string short where cJSON stores it; it
// is kept as a byte that is never valid UTF-8 (0xFF) instead, so that
// JsonTextValid refuses the value rather than reading part of it.
JsonPtr ParseJsonKeepingNul(std::string_view text);
bool IsValidUtf8(std::string_view text);
// Appends the text as the contents of a JSON string: '"', '\\' and control
// bytes escaped, every other byte as it is. With cjson_forms, backspace and
// form feed are written "\b" and "\f", as cJSON prints them; otherwise they
// are "\u0008" and "\u000c", like the control bytes without a short form.
void AppendJsonEscaped(std::string_view text, bool cjson_forms, std::string* out);
// The same as a new text, without cJSON's forms.
std::string JsonEscape(std::string_view text);
// True when every member name and string value below node is valid UTF-8.
bool JsonTextValid(const cJSON* node);

// Prints object (formatted) whose last member is an empty string, and lets
// fill append that string's text in place: a large value (a file's Base64)
// is then held once, in the printed text. fill must append text that needs
// no JSON escaping. On a fill failure the value stays empty and false is
// returned; the text is complete either way (empty only without memory).
bool PrintFillingLastString(const cJSON* object, const std::function<int(std::string*)>& fill,
                            std::string* text);
// The same for an object whose last member is an empty array: fill appends
// the elements as cJSON prints them there, so that a long list of large
// texts is written once instead of copied through a tree.
bool PrintFillingLastArray(const cJSON* object, const std::function<int(std::string*)>& fill,
                           std::string* text);
