/*
 * Appends timestamped lines to one log file held open from constructor to destructor. If the file
 * cannot be opened, the object stays usable and its lines are dropped.
 */
#include "DiagLog.h"

#include "Clock.h"

#include <system_error>

namespace corvane::sim {

DiagLog::DiagLog(const std::filesystem::path& diagFolder, const std::string& prefix, const std::string& component)
    : path_(diagFolder / (prefix + "_" + diagStamp(wallClockNow()) + ".log"))
    , component_(component)
{
    std::error_code error;
    std::filesystem::create_directories(diagFolder, error);
    file_ = std::fopen(path_.c_str(), "ae");
}

DiagLog::~DiagLog()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

void DiagLog::write(const char* level, const std::string& message)
{
    if (file_ == nullptr)
        return;
    std::fprintf(file_, "[%s %s %s] %s\n", logLineStamp(wallClockNow()).c_str(), level, component_.c_str(), message.c_str());
    // Flushing after each line makes it readable at once and keeps it if the process is killed.
    std::fflush(file_);
}

} // namespace corvane::sim
