#include "Dravel/history/CotypistExportImporter.h"
#include "Dravel/history/TypingHistoryIndex.h"
#include "Platform/foundation/Text.h"

#include "HistoryTestSupport.h"
#include "tests/support/memory/HeapLimit.h"
#include "Platform/foundation/Dates.h"
#include "Platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace dravel {
namespace {

using Importer = CotypistExportImporter;

const SensitiveTextRedactor& redactor() {
    static const SensitiveTextRedactor instance;
    return instance;
}

std::string row(const std::string& before, const std::string& bundle = "org.sample.notes",
                const std::string& created = "2024-03-05 14:07:09", const std::string& extra = "") {
    platform::Json object = {{"textUpToCursor", before}, {"appBundleIdentifier", bundle}, {"createdAt", created}};
    std::string json = platform::dumpJson(object);
    if (!extra.empty()) json.insert(json.size() - 1, "," + extra);
    return json;
}

std::expected<std::vector<TypingHistoryRecord>, Importer::ImportError> importRows(const std::vector<std::string>& rows) {
    std::string json = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) json += (i ? "," : "") + rows[i];
    return Importer::records(json + "]", redactor());
}

std::vector<std::string> texts(const std::vector<TypingHistoryRecord>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.text);
    return out;
}

TEST(CotypistExportImporterTest, MalformedExportsGiveAClearErrorNeverACrash) {
    const std::string huge(5'000'000, 'x');
    const std::vector<std::pair<std::string, std::string>> malformed{
        {"empty object", "{}"},
        {"array of numbers", "[1,2,3]"},
        {"not JSON", "user_inputs"},
        {"empty file", ""},
        {"text as a number", "[{\"textUpToCursor\":12}]"},
        {"date as a number", "[{\"textUpToCursor\":\"a long enough text for import\",\"createdAt\":5}]"},
        {"domain as an object", "[{\"textUpToCursor\":\"a long enough text\",\"domain\":{}}]"},
        {"row that is an array", "[[\"textUpToCursor\"]]"},
        {"no row has textUpToCursor", "[{\"textAfterCursor\":\"a long enough text after the caret\"}]"},
        {"invalid UTF-8", "[{\"textUpToCursor\":\"bad \xC3\x28 bytes in a long row\"}]"},
        {"truncated", "[{\"textUpToCursor\":\"a long enough"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
        {"huge string of the wrong type", "[{\"textUpToCursor\":[\"" + huge + "\"]}]"},
    };
    for (const auto& [name, bytes] : malformed) {
        auto result = Importer::records(bytes, redactor());
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), Importer::ImportError::unrecognizedFormat) << name;
    }
    EXPECT_EQ(Importer::description(Importer::ImportError::unrecognizedFormat),
              "This file isn't a Cotypist user_inputs export (a JSON list of typing-history rows).");
    EXPECT_EQ(Importer::records(std::string(Importer::kMaximumFileBytes + 1, ' '), redactor()).error(),
              Importer::ImportError::tooLarge);
}

TEST(CotypistExportImporterTest, UnknownKeysMayHoldAnythingAndARepeatedKeyCountsByItsLastValue) {
    auto result = importRows({R"({"meta":{"tags":[1,{"deep":[true,null]}],"n":2.5},"textUpToCursor":"first words",)"
                              R"("textUpToCursor":"The last value of a repeated key counts.","other":[]})"});
    ASSERT_TRUE(result);
    EXPECT_EQ(texts(*result), std::vector<std::string>{"The last value of a repeated key counts."});
    // A known key holding anything but a string or null, at any row, refuses
    // the whole file, rows before it included.
    EXPECT_EQ(importRows({row("A first row that would have been fine."), R"({"domain":["x"]})"}).error(),
              Importer::ImportError::unrecognizedFormat);
    for (const char* bytes : {"[{}] []", "[{}]]", "[null]", "[\"row\"]", "[{\"textUpToCursor\":\"a\"}", "{\"rows\":[]}"})
        EXPECT_EQ(Importer::records(bytes, redactor()).error(), Importer::ImportError::unrecognizedFormat) << bytes;
}

// A 64 MiB export of empty objects is refused as no export, and a list of
// empty objects whose first row has a text imports that row (read twice as
// it streams by), each within twice the file's size of heap: the shape is
// decided while reading, and no tree of the document and no list of its
// rows is ever built.
TEST(CotypistExportImporterTest, ListsOfEmptyRowsStayWithinASmallMultipleOfTheFileSize) {
    const SensitiveTextRedactor& shared = redactor();
    auto fileOfEmptyRows = [](std::string_view firstRow, std::size_t size) {
        std::string bytes = "[" + std::string(firstRow);
        bytes.reserve(size);
        while (bytes.size() + 4 < size) bytes += bytes.size() == 1 ? "{}" : ",{}";
        return bytes + "]";
    };
    const std::string empty = fileOfEmptyRows("", Importer::kMaximumFileBytes);
    ASSERT_LE(empty.size(), Importer::kMaximumFileBytes);
    const int refused = testing::runWithHeapLimit(2 * empty.size(), [&] {
        auto result = Importer::records(empty, shared);
        return !result && result.error() == Importer::ImportError::unrecognizedFormat ? 0 : 1;
    });
    EXPECT_EQ(refused, 0) << (refused == testing::kOverHeapLimit ? "the heap outgrew its limit" : "not refused");

    const std::string oneText = fileOfEmptyRows(row("The only row that holds a text to import."), 16 << 20);
    const int imported = testing::runWithHeapLimit(2 * oneText.size(), [&] {
        auto result = Importer::records(oneText, shared);
        return result && result->size() == 1 ? 0 : 1;
    });
    EXPECT_EQ(imported, 0) << (imported == testing::kOverHeapLimit ? "the heap outgrew its limit" : "not imported");
}

TEST(CotypistExportImporterTest, ARowOfManyMegabytesIsRedactedNearItsCaretOnly) {
    // 55 MB typed before the caret, a secret near the caret and one far
    // from it; and text after the caret, as long.
    std::string before;
    before.reserve(56u << 20);
    before += "an old key sk-zyxwvutsrqponmlkjihgfe far back ";
    while (before.size() < (55u << 20)) before += "words of a very long row ";
    before += "and the key sk-abcdefghijklmnopqrstuv at the caret";
    std::string after = " and then";
    while (after.size() < (1u << 20)) after += " more words";
    const std::string file = "[" + row(before, "org.sample.notes", "2024-03-05 14:07:09",
                                       "\"textAfterCursor\":" + platform::dumpJson(platform::Json(after))) +
                             "]";
    const int status = testing::runWithHeapLimit(3 * file.size(), [&] {
        auto result = Importer::records(file, redactor());
        if (!result || result->size() != 1) return 1;
        const TypingHistoryRecord& record = result->front();
        const auto typed = record.typedText();
        // What an entry keeps: the last 10,000 characters before the caret
        // and 2,000 after it (less the blanks trimmed at its ends), redacted
        // as in the whole text.
        if (!typed.ends_with("and the key [redacted] at the caret")) return 2;
        const std::size_t characters = platform::text::graphemeCount(record.text);
        if (characters > 12000 || characters < 11990 || *record.typedLength > 10000 || *record.typedLength < 9990)
            return 3;
        return 0;
    });
    EXPECT_EQ(status, 0) << (status == testing::kOverHeapLimit ? "the heap outgrew its limit" : "wrong record");
}

TEST(CotypistExportImporterTest, AnEmptyListIsNoErrorAndOneRowWithTextMakesTheOthersCount) {
    EXPECT_TRUE(Importer::records("[]", redactor())->empty());
    auto result = importRows({"{\"textAfterCursor\":\"Only after the caret, but long enough.\"}",
                              row("Before the caret, long enough to count.")});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)[0].typedLength, 0);
    EXPECT_EQ((*result)[0].source, TypingHistoryRecord::Source::imported);
}

TEST(CotypistExportImporterTest, TextsShorterThanTwentyCharactersAreSkipped) {
    EXPECT_EQ(texts(*importRows({row("   Nineteen chars!! \n"), row("Twenty characters!!!")})),
              std::vector<std::string>{"Twenty characters!!!"});
}

TEST(CotypistExportImporterTest, DatesReadInFourFormatsAndFallBackToTheEpoch) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"2024-03-05 14:07:09", "2024-03-05T14:07:09Z"},
        {"2024-03-05 14:07:09.250", "2024-03-05T14:07:09.250Z"},
        {"2024-03-05T14:07:09.250+0100", "2024-03-05T13:07:09.250Z"},
        {"2024-03-05T14:07:09-0230", "2024-03-05T16:37:09Z"},
        {"yesterday", "1970-01-01T00:00:00Z"},
        {"2024-02-30 10:00:00", "1970-01-01T00:00:00Z"},
    };
    for (const auto& [text, expected] : cases) {
        auto result = importRows({row("A text that is long enough to import.", "a", text)});
        ASSERT_EQ(result->size(), 1u) << text;
        EXPECT_EQ(platform::formatISO8601((*result)[0].createdAt, true),
                  platform::formatISO8601(*platform::parseISO8601(expected), true))
            << text;
        EXPECT_EQ((*result)[0].updatedAt, (*result)[0].createdAt) << "an absent updatedAt: " << text;
    }
}

TEST(CotypistExportImporterTest, DatesBeyondWhatTheHistoryCanHoldRefuseTheFile) {
    // 9999-12-31 used to be stored as a day in 1816.
    struct Case {
        std::string created;
        std::string updatedExtra;
        std::optional<std::string> stored;  // none: the file is refused
    };
    const std::vector<Case> cases{
        {"9999-12-31 23:59:59", "", std::nullopt},
        {"9999-12-31T23:59:59.999+1400", "", std::nullopt},
        {"1600-01-01 00:00:00", "", std::nullopt},
        {"0000-01-01 00:00:00.000", "", std::nullopt},
        {"2262-04-12 00:00:00", "", std::nullopt},
        {"2024-03-05 14:07:09", "\"updatedAt\":\"3000-01-01 00:00:00\"", std::nullopt},
        {"2262-04-11 00:00:00", "", "2262-04-11T00:00:00.000Z"},
        {"1677-09-22T00:00:00Z", "", "1677-09-22T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        auto result = importRows({row("A text that is long enough to import.", "a", c.created, c.updatedExtra),
                                  row("Another row, with an ordinary date.")});
        if (!c.stored) {
            ASSERT_FALSE(result.has_value()) << c.created;
            EXPECT_EQ(result.error(), Importer::ImportError::dateOutOfRange) << c.created;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.created;
        auto dated = std::ranges::find(*result, "A text that is long enough to import.", &TypingHistoryRecord::text);
        ASSERT_NE(dated, result->end());
        EXPECT_EQ(platform::formatISO8601(dated->createdAt, true), *c.stored);
    }
    EXPECT_EQ(Importer::description(Importer::ImportError::dateOutOfRange),
              "This file has a date before the year 1678 or after 2261, which typing history can't keep, so nothing "
              "was imported.");
    // A row too short to import is skipped whatever its date says.
    EXPECT_TRUE(importRows({row("short", "a", "9999-12-31 23:59:59"), row("Another row, with an ordinary date.")}));
}

TEST(CotypistExportImporterTest, ApplicationsAndDomainsAreCleaned) {
    for (std::string identifier : {"unknown.bundle", "", " ", "unknown"})
        EXPECT_EQ(Importer::normalizedBundleIdentifier(identifier), "unknown") << identifier;
    EXPECT_EQ(Importer::normalizedBundleIdentifier(std::nullopt), "unknown");
    EXPECT_EQ(Importer::normalizedBundleIdentifier("  org.sample.notes\t"), "org.sample.notes");
    EXPECT_EQ(Importer::normalizedDomain("-"), std::nullopt);
    EXPECT_EQ(Importer::normalizedDomain("  "), std::nullopt);
    EXPECT_EQ(Importer::normalizedDomain(" Docs.Sample.Test "), "Docs.Sample.Test");
}

TEST(CotypistExportImporterTest, NearDuplicatesAndPrefixDuplicatesCollapse) {
    const std::string shared = "Project kickoff agenda for the platform ";  // 40 characters
    // Ten distinct terms in the shorter text; 8 or 7 of them in the longer.
    const std::string shorter = shared + "alpha bravo charlie delta echo";
    const std::string longer80 = shared.substr(0, 38) + "m alpha bravo charlie zulu yankee xray whiskey victor uniform";
    struct Case {
        std::string name;
        std::vector<std::string> rows;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases{
        {"identical texts", {row(shorter), row(shorter)}, {shorter}},
        {"80 % of the shorter's terms in the longer", {row(shorter), row(shared + "alpha bravo charlie delta and more words")},
         {shared + "alpha bravo charlie delta and more words"}},
        {"79 %: both stay", {row(shorter), row(longer80)}, {shorter, longer80}},
        {"prefix in another group",
         {row("Thanks for sending the quarterly report"), row("Thanks for sending the quarterly report over so quickly")},
         {"Thanks for sending the quarterly report over so quickly"}},
        {"same texts in two applications",
         {row("Thanks for sending the quarterly report", "a"),
          row("Thanks for sending the quarterly report over so quickly", "b")},
         {"Thanks for sending the quarterly report", "Thanks for sending the quarterly report over so quickly"}},
    };
    for (const Case& c : cases) {
        auto result = importRows(c.rows);
        ASSERT_TRUE(result) << c.name;
        auto got = texts(*result);
        std::sort(got.begin(), got.end());
        auto expected = c.kept;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST(CotypistExportImporterTest, TheResultIsOldestFirstAndSecretsAreRedacted) {
    auto result = importRows({row("The newest entry of all of them here.", "a", "2024-03-07 10:00:00"),
                              row("The oldest entry with sk-abcdefghijklmnopqrstuv", "b", "2024-03-05 10:00:00"),
                              row("The middle entry of the three of them.", "c", "2024-03-06 10:00:00")});
    ASSERT_EQ(result->size(), 3u);
    EXPECT_EQ((*result)[0].text, "The oldest entry with [redacted]");
    EXPECT_EQ((*result)[2].text, "The newest entry of all of them here.");
}

TEST(CotypistExportImporterTest, ManySimilarRowsOfOneGroupImportInReasonableWork) {
    // Every row shares its first 40 characters: one group of 20,000.
    std::vector<std::string> rows;
    for (int i = 100; i < 20100; ++i)
        rows.push_back(row("Shared opening words of every single row " + std::to_string(i) + " unique" +
                           std::to_string(i * 7919)));
    auto result = importRows(rows);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 20000u);
}

// The filtered comparison keeps exactly what comparing every record with
// every survivor keeps.
TEST(CotypistExportImporterTest, NearDuplicateFilteringMatchesTheFullComparison) {
    auto reference = [](std::vector<TypingHistoryRecord> group) {
        std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
            return platform::text::graphemeCount(a.text) > platform::text::graphemeCount(b.text);
        });
        std::vector<std::pair<std::string, std::set<std::string>>> kept;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const auto tokens = TypingHistoryIndex::tokens(group[i].text);
            const std::set<std::string> terms(tokens.begin(), tokens.end());
            bool drop = i > 0 && terms.empty();
            for (const auto& [text, theirs] : kept) {
                if (drop) break;
                std::size_t shared = 0;
                for (const auto& t : terms) shared += theirs.count(t);
                drop = i > 0 && static_cast<double>(shared) / static_cast<double>(terms.size()) >= 0.8;
            }
            if (!drop) kept.emplace_back(group[i].text, terms);
        }
        std::vector<std::string> out;
        for (const auto& [text, terms] : kept) out.push_back(text);
        return out;
    };
    std::mt19937 random(99);
    const char* const vocabulary[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    for (int round = 0; round < 300; ++round) {
        std::vector<TypingHistoryRecord> group;
        for (unsigned n = 2 + random() % 12; n > 0; --n) {
            std::string text;
            for (unsigned w = 1 + random() % 9; w > 0; --w) text += std::string(vocabulary[random() % 8]) + " ";
            group.push_back(testing::makeRecord(text));
        }
        EXPECT_EQ(texts(Importer::collapsingNearDuplicates(group)), reference(group)) << "round " << round;
    }
}

// Random JSON values and byte mutations of valid exports: the importer
// answers with records or a clear error, never crashes.
TEST(CotypistExportImporterTest, RandomJsonNeverCrashes) {
    std::mt19937 random(4242);
    const char* const keys[] = {"createdAt", "updatedAt", "appBundleIdentifier", "textUpToCursor",
                                "textAfterCursor", "domain", "other"};
    const char* const strings[] = {"", "-", "unknown", "2024-03-05 14:07:09", "2024-03-05T14:07:09.250+0100",
                                   "Some typed text that is long enough", "sk-abcdefghijklmnopqrstuv",
                                   "4111 1111 1111 1111", "e\u0301\u0301", "\U0001F44D\U0001F3FD", "\n\r\t"};
    std::function<platform::Json(int)> value = [&](int depth) -> platform::Json {
        switch (random() % (depth > 3 ? 5 : 8)) {
            case 0: return nullptr;
            case 1: return static_cast<int>(random() % 100) - 50;
            case 2: return random() % 2 == 0;
            case 3:
            case 4: return strings[random() % std::size(strings)];
            case 5: {
                platform::Json array = platform::Json::array();
                for (unsigned i = random() % 4; i > 0; --i) array.push_back(value(depth + 1));
                return array;
            }
            default: {
                platform::Json object = platform::Json::object();
                for (unsigned i = random() % 7; i > 0; --i) object[keys[random() % std::size(keys)]] = value(depth + 1);
                return object;
            }
        }
    };
    int imported = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        if (round % 3 == 0) {
            bytes = platform::dumpJson(value(0));
        } else {
            platform::Json rows = platform::Json::array();
            for (unsigned i = random() % 6; i > 0; --i) {
                platform::Json object = platform::Json::object();
                for (unsigned k = random() % 7; k > 0; --k)
                    object[keys[random() % std::size(keys)]] =
                        random() % 5 == 0 ? value(2) : platform::Json(strings[random() % std::size(strings)]);
                rows.push_back(object);
            }
            bytes = platform::dumpJson(rows);
            if (round % 3 == 2 && !bytes.empty()) {
                for (unsigned m = random() % 4 + 1; m > 0; --m)
                    bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
            }
        }
        auto result = Importer::records(bytes, redactor());
        if (result) {
            ++imported;
            for (const auto& record : *result) {
                EXPECT_GE(record.typedLength.value_or(-1), 0);
                // A token standing on its own never survives (one glued to a
                // word by the join of the two halves is no token).
                const auto at = record.text.find("sk-abcdefghijklmnopqrstuv");
                EXPECT_TRUE(at == std::string::npos || (at > 0 && !std::isspace(static_cast<unsigned char>(record.text[at - 1]))))
                    << record.text;
            }
        } else {
            EXPECT_FALSE(Importer::description(result.error()).empty());
        }
    }
    RecordProperty("imported", imported);
}

}  // namespace
}  // namespace dravel
