// Paper names the driver's paper-size setting uses, with their sizes in mm,
// in the order a size is matched against them.
#pragma once

#include <span>
#include <string_view>

namespace jzsane {

struct paper_size {
    const char* name;
    unsigned width;
    unsigned height;
};

inline constexpr const char* kMatchSourceSize = "匹配原始尺寸";

std::span<const paper_size> paper_table();
const paper_size* find_paper(std::string_view name);
// The nearest paper (squared distance in mm below 41600, first of equals), or
// kMatchSourceSize when none is that near.
const char* match_paper(unsigned width, unsigned height);

}  // namespace jzsane
