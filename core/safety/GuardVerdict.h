#pragma once

#include <optional>
#include <variant>

namespace corvane {

// A guard's answer about one deletion: refused with a reason, or approved. Both guards answer with
// one of these over their own reason type.
template <class Reason>
class GuardVerdict {
public:
    struct Refused {
        Reason reason;
        bool operator==(const Refused&) const = default;
    };
    struct Approved {
        bool operator==(const Approved&) const = default;
    };

    static GuardVerdict refused(Reason reason) { return GuardVerdict(Refused{reason}); }
    static GuardVerdict approved() { return GuardVerdict(Approved{}); }

    bool isApproved() const { return std::holds_alternative<Approved>(value_); }
    std::optional<Reason> refusalReason() const
    {
        if (auto* refusal = std::get_if<Refused>(&value_))
            return refusal->reason;
        return std::nullopt;
    }
    const std::variant<Refused, Approved>& value() const { return value_; }

    bool operator==(const GuardVerdict&) const = default;

private:
    explicit GuardVerdict(std::variant<Refused, Approved> value) : value_(value) {}
    std::variant<Refused, Approved> value_;
};

} // namespace corvane
