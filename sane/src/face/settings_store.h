// A device's saved settings: the values that differ from the defaults, keyed
// by option title. Titles and values are stored as upper-case hexadecimal
// bytes in a JSON object, and the object travels Base64-encoded (the settings
// file and the host's export both hold that text). The library reads the file
// at open; hosts keep the text they export.
#pragma once

#include <sane/sane.h>

#include <map>
#include <string>

#include "json_ptr.h"
#include "option_access.h"

namespace jzsane::face {

inline constexpr int kSettingsUndecodable = 274;

class settings_store {
  public:
    // Remembers an option's title and default (a SANE word, or the text of a
    // string option; an empty text is not recorded).
    void record_default(int option, const SANE_Option_Descriptor& descriptor,
                        const value_bytes& sane_default);
    // A value the user set (a SANE word, or the text of a string option): kept
    // when it differs from the default, else dropped. Options without a
    // recorded default are not saved.
    void record(int option, const void* value, size_t length);
    // The defaults are back on the device: nothing differs from them.
    void clear() { current_.reset(cJSON_CreateObject()); }
    // Replaces the current settings with the file's; a missing or undecodable
    // file leaves none.
    void load_file(const std::string& path);
    // The Base64 text, empty without current settings.
    std::string export_text() const;
    // Replaces the current settings and sets each known option on the device;
    // kSettingsUndecodable (and nothing changed) when the text does not decode.
    int import_text(const std::string& text, const option_access& options);

  private:
    bool decode(const std::string& text);

    JsonPtr current_;
    JsonPtr defaults_{cJSON_CreateObject()};
    std::map<int, std::string> titles_;  // option number to encoded title
};

std::string hex_bytes(const void* data, size_t length);

}  // namespace jzsane::face
