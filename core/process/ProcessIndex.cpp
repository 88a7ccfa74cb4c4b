/*
 * Builds lookup tables over one process list and answers parent, child and id queries from them.
 * The constructor first records positions, child counts and the runner's programs, then gives each
 * id a range in one shared children array, and finally fills those ranges. Results point into the
 * borrowed list or into the index itself.
 */
#include "process/ProcessIndex.h"

#include "layout/RunnerFolderLayout.h"

#include <string>
#include <string_view>

namespace corvane {
namespace {

bool isRunnerProgram(const std::string& executable)
{
    using namespace RunnerFolderLayout;
    // The search first: it spares the path arithmetic for the many processes that are not.
    if (executable.find(listenerProgramName) == std::string::npos && executable.find(workerProgramName) == std::string::npos)
        return false;
    return RunnerFolderLayout::isRunnerProgram(executable);
}

} // namespace

ProcessIndex::ProcessIndex(std::span<const ProcessInfoSnapshot> processes) : processes_(processes)
{
    entries_.reserve(processes.size() + processes.size() / 4);
    for (std::size_t position = 0; position < processes.size(); ++position) {
        const ProcessInfoSnapshot& process = processes[position];
        Entry& entry = entryFor(process.pid);
        // A position equal to the list's size means "not listed yet", so `first` is set once while
        // `last` moves on with each duplicate id.
        if (entry.first == processes.size())
            entry.first = position;
        entry.last = position;
        ++entryFor(process.ppid).childrenCount;
        if (isRunnerProgram(process.executablePath))
            runnerPrograms_.push_back(&process);
    }
    // The children grouped by parent, each group in table order: ranges first, then the ids.
    std::uint32_t next = 0;
    // The count is reset to serve as the write position in the second pass, which brings it back
    // to its old value. For processes 11 and 12 with parent 10, a range beginning at 4 receives 11
    // at 4 and 12 at 5.
    for (auto& [pid, entry] : entries_) {
        entry.childrenBegin = next;
        next += entry.childrenCount;
        entry.childrenCount = 0;
    }
    children_.resize(next);
    for (const ProcessInfoSnapshot& process : processes) {
        Entry& parent = entries_.at(process.ppid);
        children_[parent.childrenBegin + parent.childrenCount++] = process.pid;
    }
}

ProcessIndex::Entry& ProcessIndex::entryFor(std::int32_t pid)
{
    // A parent that is not listed itself still gathers children; `first` then names no process.
    return entries_.try_emplace(pid, Entry{processes_.size(), processes_.size()}).first->second;
}

std::optional<std::int32_t> ProcessIndex::parentOf(std::int32_t pid) const
{
    auto found = entries_.find(pid);
    // An id known only as someone's parent has an entry but no position in the list, so finding
    // the entry is not enough.
    if (found == entries_.end() || found->second.first >= processes_.size())
        return std::nullopt;
    return processes_[found->second.first].ppid;
}

const ProcessInfoSnapshot* ProcessIndex::lastWithID(std::int32_t pid) const
{
    auto found = entries_.find(pid);
    if (found == entries_.end() || found->second.last >= processes_.size())
        return nullptr;
    return &processes_[found->second.last];
}

std::span<const std::int32_t> ProcessIndex::childrenOf(std::int32_t pid) const
{
    auto found = entries_.find(pid);
    if (found == entries_.end())
        return {};
    return std::span(children_).subspan(found->second.childrenBegin, found->second.childrenCount);
}

} // namespace corvane
