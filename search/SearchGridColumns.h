// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <span>

namespace tervalo::search {

// One column of the search grid, in the grid's order.
struct GridColumn
{
    const char* column;
    const char* header; // nullptr: the column's name
    int width;          // 0: sized by the grid
    bool shown;
};

std::span<const GridColumn> gridColumns();

} // namespace tervalo::search
