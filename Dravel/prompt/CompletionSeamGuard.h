#pragma once

// Judges the join (the seam) between the text before the caret and a
// filtered completion: whether the completion may be shown, in what form, or
// not at all. Single words are judged by a spelling assessor.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

class CompletionSeamGuard {
public:
    CompletionSeamGuard() = delete;

    struct Verdict {
        enum class Kind { seamMisspelling, leadingWordMisspelling, abandonedWord, allow, junkPunctuationRun };
        Kind kind = Kind::allow;
        std::string word;  // for the first three kinds

        static Verdict seamMisspelling(std::string w) { return {Kind::seamMisspelling, std::move(w)}; }
        static Verdict leadingWordMisspelling(std::string w) { return {Kind::leadingWordMisspelling, std::move(w)}; }
        static Verdict abandonedWord(std::string w) { return {Kind::abandonedWord, std::move(w)}; }
        static Verdict allow() { return {Kind::allow, {}}; }
        static Verdict junkPunctuationRun() { return {Kind::junkPunctuationRun, {}}; }

        friend bool operator==(const Verdict& a, const Verdict& b) {
            if (a.kind != b.kind) return false;
            const bool hasWord = a.kind == Kind::seamMisspelling || a.kind == Kind::leadingWordMisspelling ||
                                 a.kind == Kind::abandonedWord;
            return !hasWord || a.word == b.word;
        }
    };

    enum class SpellingAssessment { known, uncorrectableTypo, correctableTypo };

    struct Outcome {
        enum class Kind { accept, reject, undecided };
        Kind kind = Kind::undecided;
        std::string text;                 // accept
        bool isWordCompletionOnly = false;  // accept
        Verdict verdict;                  // reject

        static Outcome accept(std::string t, bool wordCompletionOnly) {
            return {Kind::accept, std::move(t), wordCompletionOnly, {}};
        }
        static Outcome reject(Verdict v) { return {Kind::reject, {}, false, std::move(v)}; }
        static Outcome undecided() { return {}; }

        friend bool operator==(const Outcome& a, const Outcome& b) {
            if (a.kind != b.kind) return false;
            switch (a.kind) {
                case Kind::accept: return a.text == b.text && a.isWordCompletionOnly == b.isWordCompletionOnly;
                case Kind::reject: return a.verdict == b.verdict;
                case Kind::undecided: return true;
            }
            return true;
        }
    };

    // Takes one word and judges its spelling. The coordinator passes either
    // its cached assessment (known words, then its per-word cache, then the
    // spell checker) or the spell checker directly.
    using Assessor = std::function<SpellingAssessment(std::string_view word)>;

    static Outcome verdict(std::string_view precedingText, std::string_view completion, bool isFinal,
                           const Assessor& assessor);

    // The parts of the decision, exposed for the coordinator's own checks.
    struct LeadingWord {
        enum class Kind { candidate, nothingToCheck, notYetJudgeable };
        Kind kind = Kind::nothingToCheck;
        std::string word;
        bool followedByMore = false;
    };
    static bool hasJunkPunctuationRun(std::string_view precedingText, std::string_view completion);
    static std::optional<std::string> seamWord(std::string_view precedingText, std::string_view completion);
    static LeadingWord leadingWord(std::string_view precedingText, std::string_view completion);
    static std::optional<Outcome> fragmentOutcome(std::string_view fragment, std::string_view completion,
                                                  bool isFinal, const Assessor& assessor);
    static Verdict coreVerdict(std::string_view precedingText, std::string_view completion, const Assessor& assessor);
};

}  // namespace dravel
