#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Tables that every user of a given size works out alike (a transform's twiddles and order, a
// window's rotations). An engine holds a few dozen transforms of the same sizes, so the first
// user of a size works its table out and every later one shares it, read only, for the life of
// the process. Tables are taken when a user is sized, which never happens on the audio thread.
template <typename Table>
class SharedTables
{
public:
    template <typename Build>
    static std::shared_ptr<const Table> get (std::int64_t key, Build&& build)
    {
        auto& cache = instance();
        {
            const std::lock_guard<std::mutex> lock (cache.lock);
            if (auto found = cache.findLocked (key))
                return found;
        }

        // Worked out outside the lock, so other sizes are not kept waiting; the first kept wins.
        std::shared_ptr<const Table> made = std::make_shared<Table> (build());
        const std::lock_guard<std::mutex> lock (cache.lock);
        if (auto found = cache.findLocked (key))
            return found;
        if (cache.tables.size() < maxTables)
            cache.tables.emplace_back (key, made);
        return made;
    }

private:
    // A session uses a handful of sizes; beyond this many, tables are made for their user alone.
    static constexpr std::size_t maxTables = 32;

    std::shared_ptr<const Table> findLocked (std::int64_t key) const
    {
        for (const auto& [k, table] : tables)
            if (k == key)
                return table;
        return nullptr;
    }

    static SharedTables& instance()
    {
        static SharedTables cache;
        return cache;
    }

    std::mutex lock;
    std::vector<std::pair<std::int64_t, std::shared_ptr<const Table>>> tables;
};
