#pragma once

#include "process/ProcessInfoSnapshot.h"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

// One reading of the process table arranged for sampling runners: the runner's own programs, the
// parent and the children of every id, found in one pass. A rebuild samples every runner from the
// same reading, so it builds this once instead of walking the whole table once per runner.
// Borrows the list, which must outlive it.
class ProcessIndex {
public:
    explicit ProcessIndex(std::span<const ProcessInfoSnapshot> processes);

    // The runner's programs (RunnerFolderLayout::isRunnerProgram), in table order.
    const std::vector<const ProcessInfoSnapshot*>& runnerPrograms() const { return runnerPrograms_; }
    // The parent of the first process listed with this id.
    std::optional<std::int32_t> parentOf(std::int32_t pid) const;
    // The last process listed with this id; null when there is none.
    const ProcessInfoSnapshot* lastWithID(std::int32_t pid) const;
    // The ids of the processes listed with this parent, in table order.
    std::span<const std::int32_t> childrenOf(std::int32_t pid) const;

private:
    struct Entry {
        std::size_t first = 0;         // position of the first process with the id
        std::size_t last = 0;          // and of the last
        std::uint32_t childrenBegin = 0; // its children's range in children_
        std::uint32_t childrenCount = 0;
    };
    Entry& entryFor(std::int32_t pid);

    std::span<const ProcessInfoSnapshot> processes_;
    std::vector<const ProcessInfoSnapshot*> runnerPrograms_;
    std::unordered_map<std::int32_t, Entry> entries_;
    std::vector<std::int32_t> children_; // grouped by parent
};

} // namespace corvane
