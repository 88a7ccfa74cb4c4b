#pragma once

#include <stdexcept>
#include <string>
#include <variant>

namespace corvane {

// The core's error. Readers throw it; the layers above turn it into values.
// Failures other than these four (a missing file, an I/O error) surface as std::system_error.
class RunnerCoreError : public std::exception {
public:
    struct PermissionDenied { std::string path; bool operator==(const PermissionDenied&) const = default; };
    struct FileNotFound { std::string path; bool operator==(const FileNotFound&) const = default; };
    struct InvalidName { std::string name; bool operator==(const InvalidName&) const = default; };
    struct InvalidJSON { bool operator==(const InvalidJSON&) const = default; };
    using Kind = std::variant<PermissionDenied, FileNotFound, InvalidName, InvalidJSON>;

    static RunnerCoreError permissionDenied(std::string path) { return RunnerCoreError(PermissionDenied{std::move(path)}); }
    static RunnerCoreError fileNotFound(std::string path) { return RunnerCoreError(FileNotFound{std::move(path)}); }
    static RunnerCoreError invalidName(std::string name) { return RunnerCoreError(InvalidName{std::move(name)}); }
    static RunnerCoreError invalidJSON() { return RunnerCoreError(InvalidJSON{}); }

    const Kind& kind() const noexcept { return kind_; }
    bool isPermissionDenied() const noexcept { return std::holds_alternative<PermissionDenied>(kind_); }

    // Names the case only: a path or name may be private, so it is not part of what() .
    const char* what() const noexcept override;

    bool operator==(const RunnerCoreError& other) const { return kind_ == other.kind_; }

private:
    explicit RunnerCoreError(Kind kind) : kind_(std::move(kind)) {}
    Kind kind_;
};

} // namespace corvane
