/*
 * Finds embedded bytes by name and hands them out only when the name matches exactly.
 * getNamedResource() asks the generated lookup for a pointer, then entryName() turns that pointer
 * back into the name it belongs to. The reverse table is built once and only read afterwards.
 */
#include "ResourceLookup.h"

#include <QTavoResources.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace
{
struct EntryByData
{
    const char* data;
    const char* name;
};

using EntriesByData = std::array<EntryByData, (size_t) QTavoResources::namedResourceListSize>;

// The generated lookup picks an entry by the name's hash alone; this table names the entry it
// picked, so that a different name with the same hash is refused.
const EntriesByData& entriesByData()
{
    // The language makes this initialisation run once, even when threads arrive together.
    static const EntriesByData entries = []
    {
        EntriesByData table {};
        for (size_t i = 0; i < table.size(); ++i)
        {
            int size = 0;
            const auto* name = QTavoResources::namedResourceList[i];
            table[i] = { QTavoResources::getNamedResource (name, size), name };
        }
        // std::less orders unrelated pointers, which a plain < does not guarantee. The search in
        // entryName() must use the same order.
        std::sort (table.begin(), table.end(), [] (const auto& a, const auto& b) { return std::less<>() (a.data, b.data); });
        return table;
    }();
    return entries;
}

const char* entryName (const char* data)
{
    const auto& entries = entriesByData();
    const auto found = std::lower_bound (entries.begin(), entries.end(), data,
                                         [] (const EntryByData& entry, const char* d) { return std::less<>() (entry.data, d); });
    // lower_bound returns the first address not below data, so equality must still be tested.
    return found != entries.end() && found->data == data ? found->name : nullptr;
}
} // namespace

const char* getNamedResource (const char* resourceName, int& size)
{
    size = 0;
    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;

    int entrySize = 0;
    const auto* data = QTavoResources::getNamedResource (resourceName, entrySize);
    if (data == nullptr)
        return nullptr;

    const auto* name = entryName (data);
    if (name == nullptr || std::strcmp (name, resourceName) != 0)
        return nullptr;

    size = entrySize;
    return data;
}
