/*
 * Checks the file that keeps disk usage figures between runs: encoding and decoding, the rule for
 * reusing a figure, and the merging of two sets of records. Most cases start from one record made
 * by record() and change a single thing, so a failure points at the rule that broke. A text with
 * any fault listed here must be refused as a whole, not repaired or read in part. Times are given
 * as offsets from one fixed moment, so no test depends on the clock.
 */
#include "disk/DiskUsageCacheFile.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane {
namespace {

using nlohmann::json;

const Date measured = dateFromSecondsSince1970(1'750'000'000);

DiskUsageRecord record(const std::string& id, Date at = measured)
{
    // The path is derived from the id and the identity is the same for every record, so
    // record("a") lies at /Users/me/runners/a. The eight sizes all differ, so two fields swapped
    // in encoding or decoding would show.
    return {id, "/Users/me/runners/" + id, "_work", FileIdentity{16777220, 42}, at, DiskUsageBreakdown{1, 2, 3, 4, 5, 6, 7, 8}};
}

// Takes fractions and negative offsets: 599.9 stays just below ten minutes, and -700 gives a
// moment before the measurement. A plain cast to seconds would lose the fraction.
Date later(double seconds)
{
    return measured + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

TEST(DiskUsageCacheFile, RecordsComeBackAsWritten)
{
    // The second id is not of the number:number form, so the round trip also shows that an id is
    // kept as plain text. The order of the records must survive too.
    const std::vector<DiskUsageRecord> records = {record("16777220:42"), record("unknown-runner")};
    EXPECT_EQ(DiskUsageCacheFile::decode(DiskUsageCacheFile::encode(records)), records);
}

struct UntrustedFile {
    const char* name;
    std::string text;
};

json validDocument()
{
    return json::parse(DiskUsageCacheFile::encode({record("16777220:42")}));
}

// Applies one change to an otherwise valid document, so a refusal can only come from that change.
// Editing the parsed form keeps the text well-formed JSON, which leaves the format rules, not the
// parser, to refuse it.
std::string withChange(const std::function<void(json&)>& change)
{
    json document = validDocument();
    change(document);
    return document.dump();
}

void PrintTo(const UntrustedFile& row, std::ostream* stream) { *stream << row.name; }

class UntrustedFiles : public ::testing::TestWithParam<UntrustedFile> {};

// The answer must be nullopt and not an empty list, which would read as a valid file without
// records.
TEST_P(UntrustedFiles, AreNotTrustedAtAll)
{
    EXPECT_EQ(DiskUsageCacheFile::decode(GetParam().text), std::nullopt);
}

// Among the less obvious rows, both a later and an earlier version are refused, a version of the
// right number but stored as text is too, and one bad record discards the good one beside it.
INSTANTIATE_TEST_SUITE_P(
    DiskUsageCacheFile, UntrustedFiles,
    ::testing::Values(
        UntrustedFile{"Empty", ""},
        UntrustedFile{"TornWrite", DiskUsageCacheFile::encode({record("16777220:42")}).substr(0, 60)},
        UntrustedFile{"NotAnObject", "[1, 2]"},
        UntrustedFile{"ForeignFormat", withChange([](json& d) { d["format"] = "someone.elses"; })},
        UntrustedFile{"NoFormat", withChange([](json& d) { d.erase("format"); })},
        UntrustedFile{"LaterVersion", withChange([](json& d) { d["version"] = 3; })},
        UntrustedFile{"EarlierRulesVersion", withChange([](json& d) { d["version"] = 1; })},
        UntrustedFile{"VersionAsText", withChange([](json& d) { d["version"] = "2"; })},
        UntrustedFile{"NoWorkFolder", withChange([](json& d) { d["records"][0].erase("workFolderName"); })},
        UntrustedFile{"NegativeBytes", withChange([](json& d) { d["records"][0]["usage"]["tempBytes"] = -1; })},
        UntrustedFile{"FractionalBytes", withChange([](json& d) { d["records"][0]["usage"]["tempBytes"] = 1.5; })},
        UntrustedFile{"MissingSection", withChange([](json& d) { d["records"][0]["usage"].erase("otherBytes"); })},
        UntrustedFile{"RelativeFolder", withChange([](json& d) { d["records"][0]["rootPath"] = "runners/a"; })},
        UntrustedFile{"NoIdentity", withChange([](json& d) { d["records"][0].erase("identity"); })},
        UntrustedFile{"OneGoodOneBadRecord",
                      withChange([](json& d) { d["records"].push_back({{"runnerID", "x"}}); })},
        UntrustedFile{"OverTheSizeLimit",
                      withChange([](json& d) {
                          // The padding alone is as long as the limit, so together with the
                          // document around it the text is certain to exceed it.
                          d["padding"] = std::string(DiskUsageCacheFile::maximumFileBytes, ' ');
                      })}),
    [](const auto& row) { return std::string(row.param.name); });

// One question put to the cache against the same stored record. The work folder's name comes last
// with a default because a single row changes it.
struct Reuse {
    const char* name;
    std::string runnerID;
    std::string rootPath;
    FileIdentity identity;
    double secondsLater;
    bool reused;
    std::string workFolderName = "_work";
};

void PrintTo(const Reuse& row, std::ostream* stream) { *stream << row.name; }

class ReuseRule : public ::testing::TestWithParam<Reuse> {};

TEST_P(ReuseRule, OnlyTheSameFolderWithinTenMinutes)
{
    const Reuse& row = GetParam();
    // The stored record never varies; the row changes the id, path, work folder, identity or time
    // asked for. All of them must match for the figure to be reused.
    auto found = DiskUsageCacheFile::reusable({record("16777220:42")}, row.runnerID, row.rootPath, row.workFolderName,
                                              row.identity, later(row.secondsLater));
    EXPECT_EQ(found.has_value(), row.reused);
}

const FileIdentity sameIdentity{16777220, 42};

// The rows fix both ends of the time window: a record 0 to 599.9 seconds old is reused, one of
// exactly 600 seconds is not, and neither is one dated a second after now. FileIdentity{16777220,
// 43} stands for a new folder at the old path.
INSTANTIATE_TEST_SUITE_P(
    DiskUsageCacheFile, ReuseRule,
    ::testing::Values(Reuse{"SameFolderAtOnce", "16777220:42", "/Users/me/runners/16777220:42", sameIdentity, 0, true},
                      Reuse{"SameFolderNineMinutesLater", "16777220:42", "/Users/me/runners/16777220:42", sameIdentity,
                            599.9, true},
                      Reuse{"TenMinutesLater", "16777220:42", "/Users/me/runners/16777220:42", sameIdentity, 600, false},
                      Reuse{"MeasuredAfterNow", "16777220:42", "/Users/me/runners/16777220:42", sameIdentity, -1, false},
                      Reuse{"AnotherFolderAtThatPath", "16777220:42", "/Users/me/runners/16777220:42",
                            FileIdentity{16777220, 43}, 10, false},
                      Reuse{"TheFolderMovedElsewhere", "16777220:42", "/Users/me/runners/moved", sameIdentity, 10,
                            false},
                      Reuse{"AnotherRunnerID", "16777220:43", "/Users/me/runners/16777220:42", sameIdentity, 10,
                            false},
                      Reuse{"AnotherWorkFolder", "16777220:42", "/Users/me/runners/16777220:42", sameIdentity, 10,
                            false, "work-2"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DiskUsageCacheFile, AMergeKeepsEachRunnersNewestRecordAndDropsWhatNoOneCanReuse)
{
    const DiskUsageRecord old = record("a", measured);
    const DiskUsageRecord newer = record("b", later(150));
    // The merge below takes place at 200 seconds, so this record is 900 seconds old by then, past
    // the 600 after which nobody could reuse it.
    const DiskUsageRecord gone = record("c", later(-700));
    DiskUsageRecord remeasured = record("a", later(200));
    remeasured.usage.checkoutsBytes = 99;
    // Taken before "b"'s newer record was written by another run, and written after it.
    DiskUsageRecord late = record("b", later(100));
    late.usage.checkoutsBytes = 77;
    // For "a" the new figure at 200 beats the one at 0. For "b" the stored one at 150 beats the
    // incoming one at 100, so the time of measuring decides, not which list a record comes from. A
    // record dated exactly now is kept.
    EXPECT_EQ(DiskUsageCacheFile::merged({old, newer, gone}, {remeasured, late}, later(200)),
              (std::vector<DiskUsageRecord>{remeasured, newer}));
}

TEST(DiskUsageCacheFile, AMergeDropsRecordsDatedAheadOfNow)
{
    // Written by a run whose clock was ahead: kept, it would outrank every figure measured since.
    const DiskUsageRecord ahead = record("a", later(300));
    // Three seconds ahead is tolerated in a merge while 300 is not. The reuse rule is stricter and
    // already refuses a record one second ahead.
    const DiskUsageRecord moment = record("b", later(3));
    const DiskUsageRecord measuredNow = record("a", measured);
    EXPECT_EQ(DiskUsageCacheFile::merged({ahead, moment}, {measuredNow}, measured),
              (std::vector<DiskUsageRecord>{moment, measuredNow}));
}

} // namespace
} // namespace corvane
