#pragma once
// A binary property list that is small but reads as a large tree, as a hostile peer would write
// it: a dictionary whose one key holds an array of `outer` references to one shared array of
// `inner` references to one shared string. It reads as outer × inner nodes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tandrel::testing {

std::vector<std::uint8_t> expandingBinaryPlist(const std::string& key, std::size_t outer, std::size_t inner);

} // namespace tandrel::testing
