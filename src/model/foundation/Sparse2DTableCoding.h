#pragma once
// The coded form of Sparse2DTable, for the files that build or read trees.
#include "model/foundation/Sparse2DTable.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template <class Value> struct Coding<Sparse2DTable<std::string, std::string, Value>> {
    using Table = Sparse2DTable<std::string, std::string, Value>;
    using Rows = decltype(Table::data);
    static Json encode(const Table& table) { return Coding<Rows>::encode(table.data); }
    static Table decode(const Json& tree) { return Table{Coding<Rows>::decode(tree)}; }
};

} // namespace tandrel
