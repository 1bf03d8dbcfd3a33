/*
 * Holds the fixed paper list with sizes in mm, looks a paper up by exact name, and matches a width
 * and height to the nearest listed paper by squared distance.
 */
#include "paper_table.h"

namespace jzsane {
namespace {

constexpr paper_size kPapers[] = {
    {"A3", 297, 420},     {"8开", 297, 420},    {"A4横向", 297, 210}, {"B4", 257, 364},
    {"B5横向", 250, 176}, {"A4", 210, 297},     {"16开", 210, 285},   {"A5横向", 210, 148},
    {"B5", 176, 250},     {"B6横向", 176, 125}, {"A5", 148, 210},     {"A6横向", 148, 105},
    {"B6", 125, 176},     {"A6", 105, 148},
};

constexpr long long kMatchLimit = 41600;

}  // namespace

std::span<const paper_size> paper_table() { return kPapers; }

const paper_size* find_paper(std::string_view name) {
    for (const paper_size& p : kPapers) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

const char* match_paper(unsigned width, unsigned height) {
    const char* best = kMatchSourceSize;
    // Only a strictly smaller distance replaces the best. Example: 210 x 297 passes A3 and then B4
    // on the way to A4 at distance 0, and a size equal to A3 stays A3 even though the next entry
    // has the same size.
    long long best_distance = kMatchLimit;
    for (const paper_size& p : kPapers) {
        const long long dw = static_cast<long long>(width) - p.width;
        const long long dh = static_cast<long long>(height) - p.height;
        const long long distance = dw * dw + dh * dh;
        if (distance < best_distance) {
            best_distance = distance;
            best = p.name;
        }
    }
    return best;
}

}  // namespace jzsane
