#pragma once
// The neutral tree every coded record passes through: JSON text and property lists are both
// made from it, so a record describes its fields once. Only the tree's name is declared here, so
// that headers of records need not parse the JSON library; code that builds or reads trees
// includes Coding.h.
#include "model/foundation/coding/IndexedObject.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

using Json = nlohmann::basic_json<IndexedObject>;

// A decode failure: the record, or the whole document or message holding it, is rejected.
struct CodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Which entries of the top-level dictionary a reader builds: those it refuses are skipped unread,
// so that input naming many entries its reader has no use for costs no more than their bytes.
// None builds them all.
using TopLevelKeyFilter = std::function<bool(std::string_view key)>;

// Bytes of a record field: base64 in JSON text, <data> in property lists.
struct Data {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Data&, const Data&) = default;
};

} // namespace tandrel
