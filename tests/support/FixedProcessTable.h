#pragma once

#include "process/ProcessInfoSnapshot.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace corvane::testing {

// A ProcessTableReading that answers with a list the test sets, and counts how often it was read.
class FixedProcessTable : public ProcessTableReading {
public:
    explicit FixedProcessTable(std::uint32_t currentUserID = 501, std::vector<ProcessInfoSnapshot> processes = {})
        : currentUserID_(currentUserID), processes_(std::move(processes)) {}

    void setProcesses(std::vector<ProcessInfoSnapshot> processes)
    {
        std::lock_guard lock(mutex_);
        processes_ = std::move(processes);
    }
    int listCount() const { return listCount_; }

    std::uint32_t currentUserID() const override { return currentUserID_; }
    std::vector<ProcessInfoSnapshot> listProcesses() const override
    {
        ++listCount_;
        std::lock_guard lock(mutex_);
        return processes_;
    }

private:
    std::uint32_t currentUserID_;
    mutable std::mutex mutex_;
    std::vector<ProcessInfoSnapshot> processes_;
    mutable std::atomic<int> listCount_{0};
};

} // namespace corvane::testing
