#include "state/NameCollation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace corvane::NameCollation {
namespace {

// The C locale maps to ICU's "en_US_POSIX", whose collation orders by code point and so tells
// upper from lower case at the first level; names are then ordered by the root collation instead.
icu::Locale collationLocale()
{
    icu::Locale locale = icu::Locale::getDefault();
    return std::string_view(locale.getName()) == "en_US_POSIX" ? icu::Locale::getRoot() : locale;
}

// Secondary strength: accents count, case does not. Opening a collator is expensive, so there is one.
const icu::Collator* collator()
{
    static const std::unique_ptr<icu::Collator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> created(icu::Collator::createInstance(collationLocale(), status));
        if (U_FAILURE(status))
            return std::unique_ptr<icu::Collator>();
        created->setStrength(icu::Collator::SECONDARY);
        return created;
    }();
    return instance.get();
}

} // namespace

std::string sortKey(std::string_view name)
{
    const icu::Collator* names = collator();
    if (names == nullptr)
        return std::string(name);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::vector<uint8_t> key(64 + 4 * name.size());
    int32_t length = names->getSortKey(text, key.data(), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = names->getSortKey(text, key.data(), length);
    }
    // The key ends with a zero byte, which takes no part in the order.
    return std::string(key.begin(), key.begin() + std::max(length - 1, 0));
}

} // namespace corvane::NameCollation
