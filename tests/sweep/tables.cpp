// The list the subsystems' tables add themselves to, and the expectations' helpers.
#include "sweep_table.h"

#include <regex>

namespace sweep {

namespace {
// A function-local static is built on first use, so a table that registers itself from another
// file's static initializer finds the vector ready whatever order the files are initialized in.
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

// Both ends must fit without overlapping: prefix "ab" and suffix "bc" refuse "abc" (3 < 4) but
// accept "abbc".
bool Line::matches(const std::string &line) const
{
    return line.size() >= prefix.size() + suffix.size() && line.compare(0, prefix.size(), prefix) == 0 &&
           line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void edit_item(Told &told, const std::string &closure, size_t index, const std::function<void(std::string &)> &edit)
{
    if (told[closure].empty())
        return;
    std::string &call = told[closure][0];
    size_t at = call.find('{');
    for (size_t i = 0; i < index && at != std::string::npos; ++i)
        at = call.find('{', at + 1);
    if (at == std::string::npos)
        return;
    // The item spans from its '{' to the next '}'; its old length is kept so the replace swaps
    // exactly that span even when edit makes it longer or shorter.
    std::string item = call.substr(at, call.find('}', at) + 1 - at);
    const size_t length = item.size();
    edit(item);
    call.replace(at, length, item);
}

std::function<void(std::string &)> set_field(const std::string &field, const std::string &value)
{
    return [field, value](std::string &record) {
        // Only a value that is single-quoted, true, false or null and then a space is replaced,
        // and an empty value removes the whole "field=... " piece: field "x" with value "1" turns
        // "x='a' y=null " into "x=1 y=null ".
        record = std::regex_replace(record, std::regex(field + "=('[^']*'|true|false|null) "),
                                    value.empty() ? "" : field + "=" + value + " ");
    };
}

void become_null(std::string &record) { record = "null"; }

varray *ints(const std::vector<int> &items)
{
    varray *a = hl_alloc_array(&hlt_i32, static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        hl_aptr(a, int)[i] = items[i];
    return a;
}

std::string puid(const std::string &account)
{
    for (const eos_sim::Account &a : eos_sim::get_world().accounts)
        if (a.name == account)
            return a.product_user_id;
    return {};
}

}  // namespace sweep
