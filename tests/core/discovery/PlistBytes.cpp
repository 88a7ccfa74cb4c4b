/*
 * Builds property lists for the tests as libplist nodes and turns them into XML or binary bytes.
 * Each value owns its node through a shared pointer, and containers take deep copies of their
 * elements, so values can be reused freely in several plists.
 */
#include "PlistBytes.h"

#include <plist/plist.h>

namespace corvane::testing {

// Takes ownership of the node, which is freed with the last copy of this value. Copies of a
// PlistValue share one node.
PlistValue::PlistValue(void* node) : node_(node, &plist_free) {}

PlistValue PlistValue::string(const std::string& text) { return PlistValue(plist_new_string(text.c_str())); }
PlistValue PlistValue::integer(std::uint64_t number) { return PlistValue(plist_new_uint(number)); }
PlistValue PlistValue::boolean(bool value) { return PlistValue(plist_new_bool(value ? 1 : 0)); }

// The array takes over the node it is given and frees it with itself. Without plist_copy, that
// node would be freed a second time by the element's own pointer.
PlistValue PlistValue::array(std::initializer_list<PlistValue> elements)
{
    plist_t node = plist_new_array();
    for (const auto& element : elements)
        plist_array_append_item(node, plist_copy(element.node_.get()));
    return PlistValue(node);
}

// Copies each value for the same reason as array(). The key is passed as it is, since libplist
// keeps its own copy.
PlistValue PlistValue::dictionary(std::initializer_list<std::pair<const char*, PlistValue>> entries)
{
    plist_t node = plist_new_dict();
    for (const auto& [key, value] : entries)
        plist_dict_set_item(node, key, plist_copy(value.node_.get()));
    return PlistValue(node);
}

namespace {

using Serialiser = void (*)(plist_t, char**, std::uint32_t*);

// The length is passed to the string explicitly because binary plists contain zero bytes. The
// buffer belongs to libplist, so it goes back through the release function that matches the
// serialiser.
std::string serialised(plist_t node, Serialiser serialise, void (*release)(char*))
{
    char* bytes = nullptr;
    std::uint32_t length = 0;
    serialise(node, &bytes, &length);
    std::string result(bytes, length);
    release(bytes);
    return result;
}

} // namespace

std::string PlistValue::xml() const { return serialised(node_.get(), &plist_to_xml, &plist_to_xml_free); }
std::string PlistValue::binary() const { return serialised(node_.get(), &plist_to_bin, &plist_to_bin_free); }

PlistValue runnerAgentPlist(const std::string& label, const std::string& workingDirectory)
{
    // A working directory of "/r" gives the single argument "/r/runsvc.sh".
    return PlistValue::dictionary({
        {"Label", PlistValue::string(label)},
        {"ProgramArguments", PlistValue::array({PlistValue::string(workingDirectory + "/runsvc.sh")})},
        {"WorkingDirectory", PlistValue::string(workingDirectory)},
        {"RunAtLoad", PlistValue::boolean(true)},
        {"SessionCreate", PlistValue::boolean(true)},
    });
}

} // namespace corvane::testing
