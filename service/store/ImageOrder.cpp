/*
 * Pure computations on positions and id lists, with no database or file access, so the store and
 * the folder mirror can apply the same result.
 */
#include "store/ImageOrder.h"

#include <algorithm>

namespace store {

std::vector<std::pair<int, int>> RenumberAfterDelete(int n, const std::vector<int>& deleted) {
    // The max keeps a negative n from sizing the vector. Deleted positions outside 0..n-1 are
    // ignored below.
    std::vector<bool> gone(static_cast<size_t>(std::max(n, 0)), false);
    for (int k : deleted)
        if (k >= 0 && k < n) gone[static_cast<size_t>(k)] = true;
    std::vector<std::pair<int, int>> moves;
    // d counts the deleted positions seen so far; each kept position after them moves down by d.
    int d = 0;
    for (int k = 0; k < n; ++k) {
        if (gone[static_cast<size_t>(k)])
            ++d;
        else if (d > 0)
            moves.emplace_back(k, k - d);
    }
    return moves;
}

void MoveToInsertionPoint(std::vector<int64_t>& list, const std::vector<int64_t>& ids, int target) {
    int p = target;
    for (int64_t id : ids) {
        auto it = std::find(list.begin(), list.end(), id);
        if (it == list.end()) continue;
        int d = static_cast<int>(it - list.begin());
        list.erase(it);
        // p counts positions in the list before the erase, so an id that sat before it shifts the
        // point left by one. Example: [a,b,c,d], ids {a}, target 3 gives t 2 and [b,c,a,d]. The
        // next id then goes right after it, at t+1.
        int t = d < p ? p - 1 : p;
        list.insert(list.begin() + std::min<int>(t, static_cast<int>(list.size())), id);
        p = t + 1;
    }
}

void MoveToPosition(std::vector<int64_t>& list, const std::vector<int64_t>& ids, int target) {
    std::vector<int64_t> taken;
    for (int64_t id : ids) {
        auto it = std::find(list.begin(), list.end(), id);
        if (it == list.end()) continue;
        list.erase(it);
        taken.push_back(id);
    }
    auto at = target < static_cast<int>(list.size()) ? list.begin() + target : list.end();
    list.insert(at, taken.begin(), taken.end());
}

std::vector<int> BookOrder(int n) {
    std::vector<int> order;
    for (int i = 0; i < n; i += 2) order.push_back(i);
    // Example: n 5 gives 0,2,4,3,1 and n 4 gives 0,2,3,1. For n 0 the second loop starts at -1 and
    // adds nothing.
    for (int i = n % 2 == 0 ? n - 1 : n - 2; i > 0; i -= 2) order.push_back(i);
    return order;
}

}  // namespace store
