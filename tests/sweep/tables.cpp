// The list the subsystems' tables add themselves to.
#include "sweep_table.h"

namespace sweep {

namespace {
std::vector<Table> &list()
{
    static std::vector<Table> all;
    return all;
}
}  // namespace

bool add_table(Table table)
{
    list().push_back(std::move(table));
    return true;
}

const std::vector<Table> &tables() { return list(); }

}  // namespace sweep
