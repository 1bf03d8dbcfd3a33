// The reorderings of an image list, on plain lists: the database and the
// folder mirror apply the same results.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace store {

// After deleting the listed positions of n: (old position, new position) of
// every kept image that moves, in increasing order. Positions before the
// first deleted one stay and are not listed.
std::vector<std::pair<int, int>> RenumberAfterDelete(int n, const std::vector<int>& deleted);

// Moves ids (each in the list once) so that they end up next to each other, in
// list order, at the insertion point target (0..size; size is the end).
void MoveToInsertionPoint(std::vector<int64_t>& list, const std::vector<int64_t>& ids, int target);
// Takes ids out and puts them back from position target on (at the end when
// target is not less than the number left).
void MoveToPosition(std::vector<int64_t>& list, const std::vector<int64_t>& ids, int target);

// Book order of n positions: the even ones rising, then the odd ones falling.
std::vector<int> BookOrder(int n);

}  // namespace store
