// The reply bodies of the REST endpoints: the JSON envelope in its few fixed
// shapes, image lists, device lists and the settings object. Every text put
// into them is written as JSON string contents.
#pragma once

#include <string>
#include <vector>

#include "v1/LegacyParams.h"

namespace ver_1 {

// {"code":N, "msg":null, "data":"text"}
std::string TextEnvelope(const std::string& text, int code = 200);
// {"code":N, "msg":null, "data":<json>}; json is already JSON.
std::string JsonEnvelope(const std::string& json, int code = 200);
// {"code":N, "msg":"msg", "data":"text"}
std::string FailureEnvelope(int code, const std::string& msg, const std::string& text);

// "key":"text"
std::string TextMember(const char* key, const std::string& text);

// [{"imageName":"n","src":"data URL"},...]
std::string ImageListJson(const std::vector<std::string>& names,
                          const std::vector<std::string>& urls);
// ["name",...]
std::string NameListJson(const std::vector<std::string>& names);

// The settings object of "getParams", members in their fixed order.
std::string ParamsJson(const LegacyParams& params);

// The fragments the settings object is made of.
std::string WriteIntField(const char* key, int value, bool separator);
std::string WriteBoolField(const char* key, bool value);
std::string WriteTextField(const char* key, const std::string& text);

}  // namespace ver_1
