// Value comparison and removal of records, shared by the rule files.
#pragma once

#include <algorithm>
#include <vector>

namespace kirbalush {

template <typename Record>
bool lies_on(const Record& record, int x, int y) {
    return record.x == x && record.y == y;
}

template <typename Record>
bool any_on(const std::vector<Record>& list, int x, int y) {
    return std::any_of(list.begin(), list.end(),
                       [x, y](const Record& record) { return lies_on(record, x, y); });
}

// Lists may hold several equal records; removal takes only the first one in
// list order, never every match.
template <typename Record>
void remove_first(std::vector<Record>& list, const Record& wanted) {
    const auto match = std::find_if(list.begin(), list.end(), [&wanted](const Record& record) {
        if constexpr (requires { record.symbol; }) {
            if (record.symbol != wanted.symbol) {
                return false;
            }
        }
        return lies_on(record, wanted.x, wanted.y);
    });
    if (match != list.end()) {
        list.erase(match);
    }
}

}  // namespace kirbalush
