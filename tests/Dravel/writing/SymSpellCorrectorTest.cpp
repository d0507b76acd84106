#include "Dravel/writing/SymSpellCorrector.h"

#include "Dravel/writing/SpellingDictionaryResources.h"
#include "Platform/linux/HunspellSpellChecker.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Folders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <fstream>
#include <unistd.h>
#include <filesystem>
#include <map>

namespace dravel {
namespace {

using Language = SpellingDictionaryLanguage;

// Runs queued loads only when the test says so.
class QueuedExecutor final : public platform::Executor {
public:
    void execute(std::function<void()> work) override { queue.push_back(std::move(work)); }
    void runAll() {
        while (!queue.empty()) {
            auto work = std::move(queue.front());
            queue.pop_front();
            work();
        }
    }
    std::deque<std::function<void()>> queue;
};

struct Fixture {
    std::map<Language, std::string> texts;
    int loads = 0;
    QueuedExecutor executor;
    platform::ManualClock clock;
    std::shared_ptr<platform::CapturingLogHandler> log = std::make_shared<platform::CapturingLogHandler>();

    std::unique_ptr<SymSpellCorrector> make(std::int64_t cacheLimit = 2) {
        return std::make_unique<SymSpellCorrector>(
            2, 7, cacheLimit, std::nullopt,
            [this](Language language, const platform::CancellationToken&) -> std::optional<std::string> {
                ++loads;
                auto it = texts.find(language);
                if (it == texts.end()) return std::nullopt;
                return it->second;
            },
            executor, clock, platform::Logger("com.dravel.app", log));
    }
};

TEST(SymSpellCorrectorTest, ALoadOfACorrectorThatIsGoneStopsAndKeepsNothing) {
    // Waiting in the queue when the corrector goes: it ends at once, without
    // reading the dictionary.
    {
        Fixture f;
        f.texts[Language::english] = "the 500\nhouse 80\n";
        auto corrector = f.make();
        (void)corrector->indexes(Language::english);
        corrector.reset();
        f.executor.runAll();
        EXPECT_EQ(f.loads, 0);
        EXPECT_FALSE(f.log->contains("SymSpell loaded"));
    }
    // Gone while the dictionary is read: the words are never indexed.
    {
        Fixture f;
        std::unique_ptr<SymSpellCorrector> corrector;
        corrector = std::make_unique<SymSpellCorrector>(
            2, 7, 2, std::nullopt,
            [&](Language, const platform::CancellationToken&) -> std::optional<std::string> {
                corrector.reset();  // quitting, meanwhile
                return std::string("the 500\nhouse 80\n");
            },
            f.executor, f.clock, platform::Logger("com.dravel.app", f.log));
        (void)corrector->indexes(Language::english);
        f.executor.runAll();
        EXPECT_EQ(corrector, nullptr);
        EXPECT_FALSE(f.log->contains("SymSpell loaded"));
    }
}

// Quitting while a load runs on its worker: the corrector goes, then the
// worker is joined, which returns because the load gives up at once instead
// of reading and indexing its dictionary to the end.
TEST(SymSpellCorrectorTest, QuittingDuringALoadEndsItWithoutWaitingForIt) {
    auto log = std::make_shared<platform::CapturingLogHandler>();
    platform::ManualClock clock;
    std::promise<void> started;
    std::atomic<bool> sawCancellation{false};
    auto executor = std::make_unique<platform::ThreadPoolExecutor>(1);
    auto corrector = std::make_unique<SymSpellCorrector>(
        2, 7, 2, std::nullopt,
        [&](Language, const platform::CancellationToken& cancellation) -> std::optional<std::string> {
            // A dictionary that would take until the end of the process to read.
            std::promise<void> cancelled;
            auto subscription = cancellation.onCancel([&] { cancelled.set_value(); });
            started.set_value();
            sawCancellation = cancelled.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready;
            return std::string("the 500\nhouse 80\n");
        },
        *executor, clock, platform::Logger("com.dravel.app", log));
    (void)corrector->indexes(Language::english);
    started.get_future().wait();
    corrector.reset();
    executor.reset();  // joins the worker
    EXPECT_TRUE(sawCancellation);
    EXPECT_FALSE(log->contains("SymSpell loaded"));
    EXPECT_FALSE(log->contains("not found"));
}

TEST(SymSpellCorrectorTest, NormalisingStopsOnceCancelled) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "Word" + std::to_string(i) + " 1\n";
    platform::CancellationToken cancellation;
    EXPECT_FALSE(SymSpellCorrector::normalizedDictionaryText(text, "en", cancellation).empty());
    cancellation.cancel();
    EXPECT_TRUE(SymSpellCorrector::normalizedDictionaryText(text, "en", cancellation).empty());
}

TEST(SymSpellCorrectorTest, AnswersNothingUntilTheOneLoadHasFinished) {
    Fixture f;
    f.texts[Language::english] = "the 500\nhouse 80\nhorse 40\n";
    auto corrector = f.make();
    EXPECT_EQ(corrector->correction("teh", Language::english), std::nullopt);
    EXPECT_EQ(corrector->correction("teh", Language::english), std::nullopt);
    EXPECT_FALSE(corrector->indexes(Language::english).has_value());
    EXPECT_EQ(f.executor.queue.size(), 1u);
    f.executor.runAll();
    EXPECT_EQ(f.loads, 1);
    EXPECT_EQ(corrector->correction("teh", Language::english), "the");
    EXPECT_EQ(corrector->correction("Teh", Language::english), "The");
    EXPECT_EQ(corrector->correction("TEH", Language::english), "THE");
    EXPECT_EQ(corrector->correction("house", Language::english), std::nullopt);
    EXPECT_EQ(corrector->correction("qqqqqqq", Language::english), std::nullopt);
    EXPECT_TRUE(f.log->contains("SymSpell loaded 3 English words for correction"));

    auto indexes = corrector->indexes(Language::english);
    ASSERT_TRUE(indexes.has_value());
    ASSERT_NE(indexes->wordPrefixIndex, nullptr);
    EXPECT_EQ(indexes->wordPrefixIndex->candidates("hou"), (std::vector<WordPrefixIndex::Candidate>{{"house", 80}}));
}

TEST(SymSpellCorrectorTest, MissingDictionaryIsRetriedWithBackOff) {
    using std::chrono::seconds;
    Fixture f;
    auto corrector = f.make();
    auto errors = [&] { return f.log->records().size(); };
    // Asks as every keystroke would, for `duration`, a request a second.
    auto keepAsking = [&](seconds duration) {
        for (seconds elapsed{0}; elapsed < duration; elapsed += seconds(1)) {
            corrector->correction("holla", Language::spanish);
            f.executor.runAll();
            f.clock.advance(seconds(1));
        }
    };
    keepAsking(seconds(30));  // one attempt, then 30 seconds of quiet
    EXPECT_EQ(f.loads, 1);
    EXPECT_EQ(errors(), 1u);
    EXPECT_TRUE(f.log->contains("SymSpell dictionary resource es-100l.txt not found in bundle"));
    EXPECT_FALSE(corrector->isLoading(Language::spanish));
    keepAsking(seconds(60));  // the second attempt, then 60 seconds
    EXPECT_EQ(f.loads, 2);
    keepAsking(seconds(1));
    EXPECT_EQ(f.loads, 3);
    EXPECT_EQ(errors(), 3u);
    // The resource appears: the next attempt after the back-off loads it.
    f.texts[Language::spanish] = "hola 10\n";
    keepAsking(seconds(119));
    EXPECT_EQ(f.loads, 3);
    keepAsking(seconds(2));
    EXPECT_EQ(f.loads, 4);
    EXPECT_EQ(corrector->correction("holla", Language::spanish), "hola");
}

TEST(SymSpellCorrectorTest, BackOffStopsAtItsLongestDelay) {
    Fixture f;
    auto corrector = f.make();
    for (int attempt = 0; attempt < 12; ++attempt) {
        corrector->indexes(Language::hebrew);
        f.executor.runAll();
        f.clock.advance(SymSpellCorrector::maxRetryDelay);
    }
    EXPECT_EQ(f.loads, 12);
}

TEST(SymSpellCorrectorTest, KeepsAtMostTheLimitAndEvictsTheLeastRecentlyUsed) {
    Fixture f;
    f.texts[Language::english] = "the 5\n";
    f.texts[Language::german] = "der 5\n";
    f.texts[Language::french] = "les 5\n";
    auto corrector = f.make(2);
    corrector->indexes(Language::english);
    corrector->indexes(Language::german);
    f.executor.runAll();
    auto held = corrector->indexes(Language::english);  // german is now the older one
    ASSERT_TRUE(held);
    corrector->indexes(Language::french);
    EXPECT_TRUE(corrector->isLoading(Language::french));
    f.executor.runAll();
    EXPECT_TRUE(corrector->indexes(Language::english));
    EXPECT_TRUE(corrector->indexes(Language::french));
    EXPECT_FALSE(corrector->indexes(Language::german));
    // A caller's record keeps its index alive past an eviction.
    corrector->indexes(Language::german);
    f.executor.runAll();
    corrector->indexes(Language::french);
    EXPECT_EQ(held->wordPrefixIndex->candidates("thee").size(), 0u);
}

TEST(SymSpellCorrectorTest, PendingLoadOutlivesTheCorrector) {
    Fixture f;
    f.texts[Language::english] = "the 5\n";
    auto corrector = f.make();
    corrector->indexes(Language::english);
    corrector.reset();
    f.executor.runAll();  // must not touch the destroyed corrector
    EXPECT_EQ(f.loads, 0);  // nor read a dictionary for it
}

TEST(SymSpellCorrectorTest, NormalisationMergesCaseAndOrdersByCount) {
    EXPECT_EQ(SymSpellCorrector::normalizedDictionaryText("the 5\nthe 7\nbad\n", "en"), "the 5\nthe 7\nbad\n");
    EXPECT_EQ(SymSpellCorrector::normalizedDictionaryText("Apple 3\nzoo 10\napple 9\nbad line\nx y\nİz 2\n", "tr"),
              "apple 12\nzoo 10\niz 2");
}

TEST(SymSpellCorrectorTest, DictionaryWordsInAnyCaseAreNoCorrection) {
    Fixture f;
    f.texts[Language::english] = "color 10\ncolour 9\n";
    auto corrector = f.make();
    corrector->indexes(Language::english);
    f.executor.runAll();
    EXPECT_EQ(corrector->correction("COLOR", Language::english), std::nullopt);
    EXPECT_EQ(corrector->correction("colr", Language::english), "color");
}

TEST(SymSpellCorrectorTest, ResourceSearchOrder) {
    auto root = std::filesystem::temp_directory_path() / ("symspell-resources-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Resources" / "SpellingDictionaries");
    {
        std::ofstream(root / "Resources" / "SpellingDictionaries" / "de-100k.txt") << "haus 10\n";
    }
    const auto none = platform::CancellationToken::none();
    auto loader = resourceDictionaryLoader(root);
    EXPECT_EQ(loader(Language::german, none), "haus 10\n");
    EXPECT_EQ(loader(Language::english, none), std::nullopt);
    {
        std::ofstream(root / "de-100k.txt") << "maus 3\n";
    }
    EXPECT_EQ(loader(Language::german, none), "maus 3\n");
    {
        std::ofstream(root / "de-100k.txt") << "\xEF\xBB\xBFmaus 3\n";  // a byte-order mark is no part of a word
    }
    EXPECT_EQ(loader(Language::german, none), "maus 3\n");
    auto chained = firstAvailableLoader(
        {loader, [](Language, const platform::CancellationToken&) -> std::optional<std::string> { return "x 1\n"; }});
    EXPECT_EQ(chained(Language::english, none), "x 1\n");
    std::filesystem::remove_all(root);
}

TEST(SymSpellCorrectorTest, SpellCheckerWordListLoaderFeedsTheCorrector) {
    platform::HunspellSpellChecker checker;
    Fixture f;
    auto corrector = std::make_unique<SymSpellCorrector>(2, 7, 2, std::nullopt, spellCheckerWordListLoader(checker),
                                                         f.executor, f.clock, platform::Logger("com.dravel.app", f.log));
    corrector->indexes(Language::english);
    f.executor.runAll();
    auto fixed = corrector->correction("helo", Language::english);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(SymSpell::editDistance("helo", *fixed, 2) > 0, true);
    EXPECT_EQ(corrector->correction("hello", Language::english), std::nullopt);
}

// The dictionaries generated into the build's resource folder.
TEST(SymSpellCorrectorTest, BundledDictionariesCoverEveryLanguage) {
    auto loader = resourceDictionaryLoader(platform::BundleInfo::main().resourceFolder);
    for (auto language : kAllSpellingDictionaryLanguages) {
        auto text = loader(language, platform::CancellationToken::none());
        ASSERT_TRUE(text.has_value()) << code(language);
        EXPECT_GE(std::ranges::count(*text, '\n'), 9000) << code(language);
        auto firstLine = text->substr(0, text->find('\n'));
        EXPECT_NE(firstLine.find(' '), std::string::npos) << code(language) << ": " << firstLine;
    }
    Fixture f;
    auto corrector = std::make_unique<SymSpellCorrector>(2, 7, 2, std::nullopt, loader, f.executor, f.clock,
                                                         platform::Logger("com.dravel.app", f.log));
    corrector->indexes(Language::english);
    corrector->indexes(Language::german);
    f.executor.runAll();
    EXPECT_TRUE(f.log->contains("SymSpell loaded 82765 English words for correction"));
    EXPECT_EQ(corrector->correction("Teh", Language::english), "The");
    EXPECT_EQ(corrector->correction("acommodate", Language::english), "accommodate");
    EXPECT_EQ(corrector->correction("vieleicht", Language::german), "vielleicht");
}

}  // namespace
}  // namespace dravel
