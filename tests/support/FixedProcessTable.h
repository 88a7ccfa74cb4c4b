/*
 * Stands in for the system's process table in tests, which may change its lists while other
 * threads read them. Setters and readers share one mutex and readers get copies, so a list already
 * handed out does not change when the test sets another.
 */
#pragma once

#include "process/ProcessInfoSnapshot.h"
#include "process/ProcessesInsideFolder.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace corvane::testing {

// A ProcessTableReading that answers with lists the test sets, and counts how often it was read.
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
    // What processesWorkingInside answers about any folder; by default that nothing works inside.
    void setProcessesWorkingInside(std::vector<ProcessInfoSnapshot> processes, bool complete = true)
    {
        std::lock_guard lock(mutex_);
        workingInside_ = std::move(processes);
        workingInsideComplete_ = complete;
    }

    // Needs no lock because the value is not changed after construction.
    std::uint32_t currentUserID() const override { return currentUserID_; }
    std::vector<ProcessInfoSnapshot> listProcesses() const override
    {
        // The counter is atomic and raised outside the lock, so listCount() can be polled without
        // waiting for a reader; it is mutable because reading is const.
        ++listCount_;
        std::lock_guard lock(mutex_);
        return processes_;
    }
    ProcessesInsideFolder processesWorkingInside(const FileIdentity& folder) const override
    {
        std::lock_guard lock(mutex_);
        // The requested folder is echoed back with the same preset processes, whichever folder was
        // asked about.
        return {folder, workingInside_, workingInsideComplete_};
    }

private:
    std::uint32_t currentUserID_;
    mutable std::mutex mutex_;
    std::vector<ProcessInfoSnapshot> processes_;
    std::vector<ProcessInfoSnapshot> workingInside_;
    bool workingInsideComplete_ = true;
    mutable std::atomic<int> listCount_{0};
};

} // namespace corvane::testing
