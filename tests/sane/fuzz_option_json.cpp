// Driver option JSON -> descriptor block, dependencies and recorded value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dependency_table.h"
#include "json_ptr.h"
#include "option_descriptor.h"
#include "value_table.h"

// Each input is parsed as JSON, and text that does not parse ends the run. The value and
// dependency tables then run on the same tree whether or not descriptor fields could be read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace jzsane;
    const JsonPtr json = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json) return 0;
    const std::optional<DescriptorFields> fields = descriptor_fields_from_json(json.get());
    if (fields) {
        const DescriptorBlock block = make_descriptor_block(*fields);
        // The volatile sum forces every descriptor string to be read to its terminator.
        volatile size_t touched =
            std::strlen(block->name) + std::strlen(block->title) + std::strlen(block->desc);
        if (block->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            for (const SANE_String_Const* s = block->constraint.string_list; *s; ++s) {
                touched = touched + std::strlen(*s);
            }
        } else if (block->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            // The word list's first entry holds its length, so this reads the last listed word.
            touched = touched + static_cast<size_t>(
                                    block->constraint.word_list[block->constraint.word_list[0]]);
        }
        (void)touched;
    }
    ValueTable values;
    values.record(1, json.get());
    DependencyTable dependencies;
    dependencies.add(2, read_dependencies(json.get()), values);
    return 0;
}
