#pragma once

#include "safety/CleanupVerdict.h"
#include "safety/RemovalVerdict.h"
#include "services/Trash.h"

#include <cstdint>
#include <exception>
#include <variant>

namespace corvane {

// Why the file remover touched nothing, or could not finish. The platform's own error is never
// passed on: callers only count failures and show one message.
class FileRemoverError : public std::exception {
public:
    struct RemovalRefused { RemovalRefusalReason reason; bool operator==(const RemovalRefused&) const = default; };
    struct CleanupRefused { CleanupRefusalReason reason; bool operator==(const CleanupRefused&) const = default; };
    struct TrashFailed {
        TrashFailure failure = TrashFailure::failed;
        bool operator==(const TrashFailed&) const = default;
    };
    struct DeleteFailed {
        std::int64_t freedBytes = 0; // what went before the delete stopped
        bool operator==(const DeleteFailed&) const = default;
    };
    using Kind = std::variant<RemovalRefused, CleanupRefused, TrashFailed, DeleteFailed>;

    static FileRemoverError removalRefused(RemovalRefusalReason reason) { return FileRemoverError(RemovalRefused{reason}); }
    static FileRemoverError cleanupRefused(CleanupRefusalReason reason) { return FileRemoverError(CleanupRefused{reason}); }
    static FileRemoverError trashFailed(TrashFailure failure = TrashFailure::failed)
    {
        return FileRemoverError(TrashFailed{failure});
    }
    static FileRemoverError deleteFailed(std::int64_t freedBytes = 0) { return FileRemoverError(DeleteFailed{freedBytes}); }

    const Kind& kind() const noexcept { return kind_; }
    const char* what() const noexcept override;

    bool operator==(const FileRemoverError& other) const { return kind_ == other.kind_; }

private:
    explicit FileRemoverError(Kind kind) : kind_(kind) {}
    Kind kind_;
};

} // namespace corvane
