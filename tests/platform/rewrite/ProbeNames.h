#pragma once

#include <string>
#include <vector>

namespace tavrel::test {

// The two name blocks that the looping probe stores in turn.
inline const std::vector<std::string> kProbeNamesA{"Owner", "Table"};
inline const std::vector<std::string> kProbeNamesB{"Schema", "View", "Column"};

} // namespace tavrel::test
