#pragma once

#include <vector>

namespace zuno::thanks
{
// One row of the thank-you page: a featured person (kind 4), a group's heading (0), a name in a
// group (1) or the closing line (3). The note may be empty.
struct Row
{
    int kind = 1;
    const char* name = "";
    const char* note = "";
};

// The people the page thanks, in the order they appear: the featured row, the FAMILY, FRIENDS,
// COMMUNITY and INSPIRATION groups, and the closing line.
const std::vector<Row>& thanksRows();
} // namespace zuno::thanks
