// The inputs of one image tool command as files. Paths are used as they are;
// indexes and data URLs become temporary copies, which are deleted when this
// object goes, whatever the tool did. An input that cannot be resolved stays
// in its place as an empty path, for the tool to leave out or refuse.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "v2/Command.h"

namespace ver_2 {

// Each index becomes a copy of a stored image, so a list of more indexes than
// a batch could hold resolves to no inputs at all, which every tool refuses
// as it refuses an empty list, before a single copy is made.
constexpr size_t kMaxToolIndexes = 100000;

class ToolInputs {
  public:
    explicit ToolInputs(const CommandContext& ctx);
    ~ToolInputs();
    ToolInputs(const ToolInputs&) = delete;
    ToolInputs& operator=(const ToolInputs&) = delete;

    // System code page, one per input in request order.
    const std::vector<std::string>& paths() const { return paths_; }
    // The single input of a one-image tool (empty when there is none).
    std::string first() const { return paths_.empty() ? std::string() : paths_.front(); }
    // Zip entry names: "<index>.<ext>" by index, "<position>.<ext>" inline,
    // none for local paths (the files keep their own names).
    std::vector<std::string> EntryNames() const;

  private:
    InputForm form_;
    std::vector<std::string> paths_;
    std::vector<int> labels_;
};

}  // namespace ver_2
