/*
 * Translates between launch agent property lists and ServiceDefinition by way of libplist. Reading
 * parses the file into a node tree and picks out typed values with small helpers that treat a
 * missing key and a wrongly typed one alike; only a label and a program are required. Writing
 * builds a dictionary and saves it as XML. In both directions a PlistPtr owns the root, and child
 * nodes are freed with it.
 */
#include "ServiceDefinition.h"

#include "JsonFile.h"
#include "SimError.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

using PlistPtr = std::unique_ptr<void, decltype(&plist_free)>;

// Accepts null, so the result of a dictionary lookup can be passed in unchecked.
std::optional<std::string> stringValue(plist_t node)
{
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string result = value != nullptr ? value : "";
    // libplist hands out an allocated copy that the caller must free, here after std::string has
    // made its own.
    std::free(value);
    return result;
}

// Absent is kept apart from false because callers choose different defaults: RunAtLoad falls back
// to false, a KeepAlive of another type to true.
std::optional<bool> boolValue(plist_t node)
{
    if (node == nullptr || plist_get_node_type(node) != PLIST_BOOLEAN)
        return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

// Elements that are not strings are dropped and the rest move up: "run", 5, "once" gives "run",
// "once".
std::vector<std::string> stringArray(plist_t node)
{
    std::vector<std::string> result;
    if (node == nullptr || plist_get_node_type(node) != PLIST_ARRAY)
        return result;
    for (uint32_t index = 0; index < plist_array_get_size(node); ++index)
        if (auto value = stringValue(plist_array_get_item(node, index)))
            result.push_back(*value);
    return result;
}

// Entries whose value is not a string are left out; a node that is no dictionary gives an empty
// map.
std::map<std::string, std::string> stringDictionary(plist_t node)
{
    std::map<std::string, std::string> result;
    if (node == nullptr || plist_get_node_type(node) != PLIST_DICT)
        return result;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        // A null key is how libplist marks the end of the iteration.
        if (key == nullptr)
            break;
        if (auto text = stringValue(value))
            result[key] = *text;
        // The key is a copy made for this round and must be freed, while the value still belongs
        // to the dictionary and must not be.
        std::free(key);
    }
    std::free(iterator);
    return result;
}

// An empty string counts as present and gives an empty path, not an absent one.
std::optional<fs::path> pathValue(plist_t dictionary, const char* key)
{
    auto value = stringValue(plist_dict_get_item(dictionary, key));
    return value ? std::optional<fs::path>(*value) : std::nullopt;
}

ServiceDefinition definitionFrom(plist_t root)
{
    ServiceDefinition definition;
    auto label = stringValue(plist_dict_get_item(root, "Label"));
    // An empty label is refused like a missing one.
    if (!label || label->empty())
        throw SimError("the property list has no Label");
    definition.label = *label;
    definition.programArguments = stringArray(plist_dict_get_item(root, "ProgramArguments"));
    // Program counts only when ProgramArguments gave nothing; otherwise it is ignored.
    if (auto program = stringValue(plist_dict_get_item(root, "Program")); program && definition.programArguments.empty())
        definition.programArguments.push_back(*program);
    definition.workingDirectory = pathValue(root, "WorkingDirectory");
    definition.standardOutPath = pathValue(root, "StandardOutPath");
    definition.standardErrorPath = pathValue(root, "StandardErrorPath");
    definition.environmentVariables = stringDictionary(plist_dict_get_item(root, "EnvironmentVariables"));
    // A missing key means false here, unlike the default of the struct's member.
    definition.runAtLoad = boolValue(plist_dict_get_item(root, "RunAtLoad")).value_or(false);
    plist_t keepAlive = plist_dict_get_item(root, "KeepAlive");
    // A KeepAlive dictionary holds conditions; the simulation treats any as "keep it running".
    definition.keepAlive = keepAlive != nullptr && boolValue(keepAlive).value_or(true);
    return definition;
}

// The dictionary takes ownership of the new node, so it must not be freed here.
void setString(plist_t dictionary, const char* key, const std::string& value)
{
    plist_dict_set_item(dictionary, key, plist_new_string(value.c_str()));
}

} // namespace

ServiceDefinition readServiceDefinition(const fs::path& plist)
{
    std::string bytes = readTextFile(plist);
    plist_t root = nullptr;
    // A parse failure shows in root staying null, which is tested below.
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // Takes ownership before the checks, so that the tree is freed when one of them throws.
    PlistPtr owner(root, &plist_free);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT)
        throw SimError("not a property list dictionary: " + plist.string());
    ServiceDefinition definition = definitionFrom(root);
    // Tested after definitionFrom has considered Program, so either key is enough.
    if (definition.programArguments.empty())
        throw SimError("the property list names no program");
    return definition;
}

// Optional paths are left out when unset, whereas both flags and the environment are written even
// when false or empty. The throttle interval is neither written nor read, so a definition read
// back has the struct's default.
void writeServiceDefinition(const fs::path& plist, const ServiceDefinition& definition)
{
    PlistPtr root(plist_new_dict(), &plist_free);
    setString(root.get(), "Label", definition.label);
    plist_t arguments = plist_new_array();
    for (const auto& argument : definition.programArguments)
        plist_array_append_item(arguments, plist_new_string(argument.c_str()));
    // From here the root owns the array, and with it the strings appended above.
    plist_dict_set_item(root.get(), "ProgramArguments", arguments);
    if (definition.workingDirectory)
        setString(root.get(), "WorkingDirectory", definition.workingDirectory->string());
    plist_dict_set_item(root.get(), "RunAtLoad", plist_new_bool(definition.runAtLoad));
    plist_dict_set_item(root.get(), "KeepAlive", plist_new_bool(definition.keepAlive));
    if (definition.standardOutPath)
        setString(root.get(), "StandardOutPath", definition.standardOutPath->string());
    if (definition.standardErrorPath)
        setString(root.get(), "StandardErrorPath", definition.standardErrorPath->string());
    plist_t environment = plist_new_dict();
    for (const auto& [key, value] : definition.environmentVariables)
        setString(environment, key.c_str(), value);
    plist_dict_set_item(root.get(), "EnvironmentVariables", environment);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    // Built with the explicit length, and before the buffer is released, as the text is a copy of
    // it.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    writeFileAtomically(plist, text);
}

} // namespace corvane::sim
