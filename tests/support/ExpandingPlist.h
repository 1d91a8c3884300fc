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

// A dictionary whose key `key` holds a dictionary of `fanout` keys, each holding one shared
// dictionary of `fanout` keys, and so on `levels` deep, down to a shared string: a few hundred
// bytes that read as fanout^levels entries. Its key "notes" holds `paddingBytes` of data, as a
// file of that size would (a reader may allow a larger tree from a larger file).
std::vector<std::uint8_t> sharedDictionariesBinaryPlist(const std::string& key, std::size_t fanout,
                                                        std::size_t levels, std::size_t paddingBytes = 0);

} // namespace tandrel::testing
