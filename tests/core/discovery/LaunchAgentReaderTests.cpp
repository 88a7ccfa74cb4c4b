/*
 * Checks how launch agent property lists become label, working directory and arguments, and which
 * files of a folder are picked at all. Plists are built as values, serialised to XML or binary and
 * placed in an in-memory file system, from which the reader takes them. The parse tests feed one
 * file at a time, and the readAll tests lay out whole folders. Throughout, bad input shows up as
 * an empty result and not as an error.
 */
#include "discovery/LaunchAgentReader.h"

#include "InMemoryFileSystem.h"
#include "PlistBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using testing::InMemoryFileSystem;
using testing::launchAgentsFolder;
using testing::PlistValue;

// The parsed result carries this path back, so the expected values below repeat it.
const std::string plistPath = launchAgentsFolder + "/actions.runner.octo-org-build.mac-mini.plist";

enum class Format { xml, binary };
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; nothing here
// calls it directly, hence the attribute.
[[maybe_unused]] void PrintTo(Format format, std::ostream* out) { *out << (format == Format::xml ? "xml" : "binary"); }

std::string serialised(const PlistValue& value, Format format)
{
    return format == Format::xml ? value.xml() : value.binary();
}

// Each call gets a file system of its own, so no row can see the file of an earlier one.
std::optional<LaunchAgentPlist> parseBytes(const std::string& bytes)
{
    InMemoryFileSystem fileSystem;
    fileSystem.addFile(plistPath, 0, bytes);
    return LaunchAgentReader::parse(plistPath, fileSystem);
}

class LaunchAgentParse : public ::testing::TestWithParam<Format> {};

TEST_P(LaunchAgentParse, ReadsTheThreeKeys)
{
    using P = PlistValue;
    // Built outside the table because the row that uses it captures it by reference; it must
    // outlive the loop.
    const auto args = P::array({P::string("/r/bin/runsvc.sh"), P::string("--once")});
    // The plist is a function, so its value is built when the row runs. An expected nullopt means
    // the whole plist is refused, while an empty field inside a result means that only this key
    // was unusable.
    struct Row {
        const char* name;
        std::function<PlistValue()> plist;
        std::optional<LaunchAgentPlist> expected;
    };
    // The label decides whether there is a result: missing, or an integer such as 7, and nothing
    // is returned even if the other keys are good. A working directory that is missing, empty or
    // of the wrong type becomes nullopt, and unusable arguments become an empty list, with the
    // label kept in both cases. Paths are not tidied at this stage: "/no/such/../dir/" comes back
    // with its dots and its trailing slash.
    for (const Row& row : std::vector<Row>{
             {"svc.sh definition", [] { return testing::runnerAgentPlist("actions.runner.o-r.m", "/r"); },
              LaunchAgentPlist{"actions.runner.o-r.m", plistPath, "/r", {"/r/runsvc.sh"}}},
             {"no working directory", [&] { return P::dictionary({{"Label", P::string("L")}, {"ProgramArguments", args}}); },
              LaunchAgentPlist{"L", plistPath, std::nullopt, {"/r/bin/runsvc.sh", "--once"}}},
             {"working directory not a string",
              [] { return P::dictionary({{"Label", P::string("L")}, {"WorkingDirectory", P::integer(3)}}); },
              LaunchAgentPlist{"L", plistPath, std::nullopt, {}}},
             {"empty working directory",
              [] { return P::dictionary({{"Label", P::string("L")}, {"WorkingDirectory", P::string("")}}); },
              LaunchAgentPlist{"L", plistPath, std::nullopt, {}}},
             {"working directory kept as written",
              [] { return P::dictionary({{"Label", P::string("L")}, {"WorkingDirectory", P::string("/no/such/../dir/")}}); },
              LaunchAgentPlist{"L", plistPath, "/no/such/../dir/", {}}},
             {"number among the arguments",
              [] {
                  // One element of the wrong type discards the whole list. The result is empty and
                  // not {"/r/run.sh"}, so a caller never sees arguments with a gap in them.
                  return P::dictionary({{"Label", P::string("L")},
                                        {"ProgramArguments", P::array({P::string("/r/run.sh"), P::integer(1)})}});
              },
              LaunchAgentPlist{"L", plistPath, std::nullopt, {}}},
             {"arguments not an array",
              [] { return P::dictionary({{"Label", P::string("L")}, {"ProgramArguments", P::string("/r/run.sh")}}); },
              LaunchAgentPlist{"L", plistPath, std::nullopt, {}}},
             {"non-ASCII strings",
              [] { return P::dictionary({{"Label", P::string("r\xC3\xA9")}, {"WorkingDirectory", P::string("/Users/\xC3\xA9/r")}}); },
              LaunchAgentPlist{"r\xC3\xA9", plistPath, "/Users/\xC3\xA9/r", {}}},
             {"label an integer", [] { return P::dictionary({{"Label", P::integer(7)}, {"WorkingDirectory", P::string("/r")}}); },
              std::nullopt},
             {"no label", [] { return P::dictionary({{"WorkingDirectory", P::string("/r")}}); }, std::nullopt},
             {"empty dictionary", [] { return P::dictionary({}); }, std::nullopt},
             {"top level array", [] { return P::array({P::string("Label"), P::string("L")}); }, std::nullopt},
             {"top level string", [] { return P::string("Label"); }, std::nullopt},
         }) {
        // The same rows run once per format, so a difference between XML and binary reading fails
        // under that format's name. The row name tells which case broke.
        EXPECT_EQ(parseBytes(serialised(row.plist(), GetParam())), row.expected) << row.name;
    }
}

// The lambda supplies the suffix of the test name, so failures read ".../xml" or ".../binary" and
// not a bare index.
INSTANTIATE_TEST_SUITE_P(BothFormats, LaunchAgentParse, ::testing::Values(Format::xml, Format::binary),
                         [](const auto& testParam) { return testParam.param == Format::xml ? "xml" : "binary"; });

TEST(LaunchAgentReader, UnusableBytesGiveNothing)
{
    // Both are good plists to start from, so each damaged row below fails through its damage
    // alone.
    const std::string binary = testing::runnerAgentPlist("L", "/r").binary();
    const std::string xml = testing::runnerAgentPlist("L", "/r").xml();
    struct Row { const char* name; std::string bytes; };
    // The corrupt row overwrites the last 8 bytes, which lie in the trailer a binary plist is read
    // from, and leaves the length unchanged. The oversized row inserts 1 << 20 = 1048576 spaces
    // after the first line of the XML. Whitespace there keeps the document well formed, so its
    // size is the only reason to refuse it.
    for (const Row& row : std::vector<Row>{
             {"empty file", ""},
             {"plain text", "Label = L"},
             {"binary magic only", "bplist00"},
             {"truncated binary", binary.substr(0, binary.size() / 2)},
             {"binary with a corrupt trailer", binary.substr(0, binary.size() - 8) + std::string(8, '\xFF')},
             {"truncated XML", xml.substr(0, xml.size() / 2)},
             {"JSON", R"({"Label": "L"})"},
             {"a valid plist over a mebibyte", xml.substr(0, xml.find('\n') + 1) + std::string(1 << 20, ' ') + xml.substr(xml.find('\n') + 1)},
         }) {
        EXPECT_EQ(parseBytes(row.bytes), std::nullopt) << row.name;
    }
}

TEST(LaunchAgentReader, UnreadableFilesGiveNothing)
{
    InMemoryFileSystem fileSystem;
    fileSystem
        .addFile(launchAgentsFolder + "/actions.runner.denied.plist", 0, testing::runnerAgentPlist("L", "/r").xml())
        .denyPermission(launchAgentsFolder + "/actions.runner.denied.plist")
        .addFolder(launchAgentsFolder + "/actions.runner.folder.plist");
    for (const std::string path : {"/denied", "/missing", "/folder"})
        EXPECT_EQ(LaunchAgentReader::parse(launchAgentsFolder + "/actions.runner" + path + ".plist", fileSystem),
                  std::nullopt) << path;
}

TEST(LaunchAgentReader, ReadAllKeepsRunnerDefinitionsInListingOrder)
{
    InMemoryFileSystem fileSystem;
    // The label also goes into the working directory, "/r/" + label, which keeps the definitions
    // distinct.
    auto add = [&](const std::string& name, const std::string& label, Format format) {
        fileSystem.addFile(launchAgentsFolder + "/" + name, 0,
                           serialised(testing::runnerAgentPlist(label, "/r/" + label), format));
    };
    // Added ahead of alpha on purpose: the expected order is zeta, alpha, so sorting the result by
    // name would fail the test.
    add("actions.runner.zeta.mini.plist", "zeta", Format::binary);
    // This and the next three names miss the pattern in one way each: another prefix, an extra
    // ".bak" ending, a capital in the prefix and a capital extension. The match on prefix and
    // extension is thus exact and case-sensitive.
    add("other.agent.plist", "other", Format::xml);
    add("actions.runner.x.plist.bak", "bak", Format::xml);
    add("Actions.runner.x.plist", "capital", Format::xml);
    add("actions.runner.x.PLIST", "upper-extension", Format::xml);
    add("actions.runner.alpha.mini.plist", "alpha", Format::xml);
    // From here on the names match but the entries cannot be used: no plist, a folder, and a file
    // without permission. Each is left out without ending the read of the others.
    fileSystem.addFile(launchAgentsFolder + "/actions.runner.broken.plist", 0, "not a plist");
    fileSystem.addFolder(launchAgentsFolder + "/actions.runner.folder.plist");
    add("actions.runner.denied.plist", "denied", Format::xml);
    fileSystem.denyPermission(launchAgentsFolder + "/actions.runner.denied.plist");

    std::vector<std::string> labels;
    for (const auto& agent : LaunchAgentReader::readAll(launchAgentsFolder, fileSystem)) {
        labels.push_back(agent.label);
        // The file names of the two accepted agents were chosen so that the label rebuilds them:
        // "zeta" gives "actions.runner.zeta.mini.plist".
        EXPECT_EQ(agent.plistURL, launchAgentsFolder + "/actions.runner." + agent.label + ".mini.plist");
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"zeta", "alpha"}));
    // The file is ruled out by its name, before its content is looked at.
    EXPECT_FALSE(fileSystem.wasTouched(launchAgentsFolder + "/other.agent.plist"));
}

TEST(LaunchAgentReader, UnlistableFolderGivesNothing)
{
    // Two of these folders hold a good runner plist, so an empty result there can only come from
    // the folder being denied or failing.
    InMemoryFileSystem fileSystem;
    fileSystem.addFile("/Users/ada/Library/LaunchAgents-file", 0, "x")
        .addFile("/Users/ada/Denied/actions.runner.a.plist", 0, testing::runnerAgentPlist("a", "/r").xml())
        .denyPermission("/Users/ada/Denied")
        .addFile("/Users/ada/Failing/actions.runner.a.plist", 0, testing::runnerAgentPlist("a", "/r").xml())
        .failReads("/Users/ada/Failing");
    // In order: a folder that was never added, a file in place of a folder, one without permission
    // and one whose reads fail. Callers get the same empty list for all four and cannot tell them
    // apart.
    for (const char* folder : {"/Users/ada/Library/LaunchAgents", "/Users/ada/Library/LaunchAgents-file",
                               "/Users/ada/Denied", "/Users/ada/Failing"})
        EXPECT_TRUE(LaunchAgentReader::readAll(folder, fileSystem).empty()) << folder;
}

} // namespace
} // namespace corvane
