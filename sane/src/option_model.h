// The SANE view of the driver's settings: descriptors built lazily from each
// setting's JSON and cached, current values, dependencies between settings,
// and the extra options for plain front ends. Shared by all open devices and
// cleared when any device closes; used only from the host's calling thread.
#pragma once

#include <sane/sane.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dependency_table.h"
#include "extra_options.h"
#include "open_device_table.h"
#include "option_descriptor.h"
#include "value_table.h"

namespace jzsane {

// A value in SANE's representation (a word, or a zero-terminated text).
using SaneValue = std::vector<unsigned char>;

class OptionModel {
  public:
    const SANE_Option_Descriptor* get_descriptor(const open_device& device, int option);
    int control(const open_device& device, int option, SANE_Action action, void* value,
                SANE_Int* info);
    // The option's default in SANE's representation, or none.
    std::optional<SaneValue> get_default(SCANNERHANDLE handle, int option);
    // Re-reads every setting after the driver said a change altered others.
    void reload(const open_device& device);

    // Adds the extra options for plain front ends. Every driver option is
    // described at once, so the extras a device has are known (and counted in
    // option 0) before a front end walks the options.
    void create_extra_table(const open_device& device);
    // Frees the cached descriptors and every table; the option-count
    // descriptor lives on until the backend context goes.
    void clear();

  private:
    struct cached_descriptor {
        std::string device;
        int option;
        DescriptorBlock descriptor;
    };

    SANE_Option_Descriptor* find_cached(const std::string& device, int option);
    // Front ends without an event callback get the extra options, the
    // standard values of the well-known options and a scan area that is
    // always active.
    bool plain_front_end() const { return extras_ != nullptr; }
    bool stays_active(const SANE_Option_Descriptor& d) const;
    // After a scan-area edge moved: turns on the custom-area switches the
    // area options depend on, so the edges take effect.
    SANE_Int turn_on_custom_area(const open_device& device, int option);
    const SANE_Option_Descriptor* option_count_descriptor();
    const SANE_Option_Descriptor* build_descriptor(const open_device& device, int option);

    int get_value(const open_device& device, int option, void* value);
    int get_extra_value(const open_device& device, const extra_option& extra, void* value);
    int set_value(const open_device& device, int option, SANE_Action action, void* value,
                  SANE_Int* info);
    int set_extra_value(const open_device& device, const extra_option& extra, SANE_Action action,
                        void* value, SANE_Int* info);
    // Turns the driver's answer to a set into a status and the info word; a
    // success propagates the new text of the driver option that was set.
    int finish_set(const open_device& device, const char* title, int code, int propagated_option,
                   const std::string& propagated_text, SANE_Int* info);
    // Brings the activity of dependents in line with a master's new text.
    // Returns SANE_INFO_RELOAD_OPTIONS when some option changed activity.
    SANE_Int propagate(const open_device& device, int master, const std::string& text);

    DescriptorBlock count_descriptor_;
    std::vector<cached_descriptor> descriptor_cache_;
    ValueTable value_table_;
    DependencyTable dependencies_;
    std::unique_ptr<ExtraOptionTable> extras_;
};

}  // namespace jzsane
