/*
 * Names an error's case by visiting the variant with one overload per case, so a case added to
 * Kind will not compile until it is named here.
 */
#include "filesystem/RunnerCoreError.h"

namespace corvane {

const char* RunnerCoreError::what() const noexcept
{
    struct Name {
        const char* operator()(const PermissionDenied&) const { return "permissionDenied"; }
        const char* operator()(const FileNotFound&) const { return "fileNotFound"; }
        const char* operator()(const InvalidName&) const { return "invalidName"; }
        const char* operator()(const InvalidJSON&) const { return "invalidJSON"; }
    };
    return std::visit(Name{}, kind_);
}

} // namespace corvane
