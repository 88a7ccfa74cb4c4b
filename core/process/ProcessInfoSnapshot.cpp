/*
 * Answers "unknown" for the asked folder, defined here because the header only forward-declares
 * the result type.
 */
#include "process/ProcessInfoSnapshot.h"

#include "process/ProcessesInsideFolder.h"

namespace corvane {

ProcessesInsideFolder ProcessTableReading::processesWorkingInside(const FileIdentity& folder) const
{
    return ProcessesInsideFolder::unknown(folder);
}

} // namespace corvane
