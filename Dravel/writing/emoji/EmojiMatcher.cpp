#include "Dravel/writing/emoji/EmojiMatcher.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace dravel {

namespace text = platform::text;

namespace {

using Characters = std::vector<std::string_view>;

// The user-perceived characters of a text; one byte each for ASCII.
Characters characters(std::string_view s) {
    if (!text::isASCII(s)) return text::graphemes(s);
    Characters result;
    result.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) result.push_back(s.substr(i, 1));
    return result;
}

std::int64_t characterLength(std::string_view s) {
    return static_cast<std::int64_t>(text::isASCII(s) ? s.size() : text::graphemeCount(s));
}

bool characterBoundary(std::string_view s, std::size_t offset) {
    if (offset == 0 || offset >= s.size()) return true;
    auto previous = static_cast<unsigned char>(s[offset - 1]);
    auto next = static_cast<unsigned char>(s[offset]);
    if (previous < 0x80 && next < 0x80) return !(previous == '\r' && next == '\n');
    return text::isGraphemeBoundary(s, offset);
}

// Prefix and substring tests on whole characters, without building strings.
bool beginsWith(std::string_view word, std::string_view query) {
    return word.starts_with(query) && characterBoundary(word, query.size());
}

bool containsCharacters(std::string_view word, std::string_view query) {
    for (std::size_t at = word.find(query); at != std::string_view::npos; at = word.find(query, at + 1))
        if (characterBoundary(word, at) && characterBoundary(word, at + query.size())) return true;
    return false;
}

// Optimal string alignment distance (adjacent transpositions cost 1).
std::int64_t alignmentDistance(const Characters& a, const Characters& b) {
    std::size_t n = a.size(), m = b.size();
    std::vector<std::int64_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = static_cast<std::int64_t>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = static_cast<std::int64_t>(i);
        for (std::size_t j = 1; j <= m; ++j) {
            std::int64_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j - 1] + cost, previous[j] + 1, current[j - 1] + 1});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + cost);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

bool isSubsequence(const Characters& needle, const Characters& haystack) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < haystack.size() && found < needle.size(); ++i)
        if (haystack[i] == needle[found]) ++found;
    return found == needle.size();
}

bool fuzzyMatchesCharacters(const Characters& word, const Characters& query) {
    std::int64_t allowance = query.size() < 5 ? 1 : 2;
    auto difference = static_cast<std::int64_t>(word.size()) - static_cast<std::int64_t>(query.size());
    if (std::abs(difference) <= allowance && alignmentDistance(query, word) <= allowance) return true;
    return difference <= 4 && isSubsequence(query, word);
}

// Whether a word of `wordLength` characters can pass the fuzzy test at all.
bool fuzzyLengthFits(std::int64_t wordLength, std::int64_t queryLength) {
    std::int64_t allowance = queryLength < 5 ? 1 : 2;
    auto difference = wordLength - queryLength;
    return difference >= -allowance && difference <= 4;
}

bool isSpaceOrTab(char32_t scalar) { return text::contains(text::CharacterSet::whitespaces, scalar); }

constexpr std::int64_t unranked = std::numeric_limits<std::int64_t>::max();

}  // namespace

EmojiMatcher::EmojiMatcher(std::shared_ptr<const EmojiCatalog> catalog)
    : catalog_(catalog ? std::move(catalog) : std::make_shared<const EmojiCatalog>()) {
    lengths_.reserve(catalog_->indexed().size());
    for (const auto& indexed : catalog_->indexed()) {
        WordLengths lengths;
        for (const auto& alias : indexed.lowerAliases) lengths.aliases.push_back(characterLength(alias));
        for (const auto& keyword : indexed.lowerKeywords) lengths.keywords.push_back(characterLength(keyword));
        lengths.name = characterLength(indexed.lowerName);
        lengths_.push_back(std::move(lengths));
    }
}

std::string EmojiMatcher::normalizedQuery(std::string_view query) {
    std::string lowered = text::lowercased(query);
    return std::string(text::trimming(lowered, isSpaceOrTab));
}

bool EmojiMatcher::fuzzyMatches(std::string_view word, std::string_view query) {
    return fuzzyMatchesCharacters(characters(word), characters(query));
}

EmojiMatcher::SlangSynonyms EmojiMatcher::slangSynonyms(std::string_view query) {
    SlangSynonyms synonyms;
    std::string q = normalizedQuery(query);
    if (q.empty()) return synonyms;
    bool withPrefixes = characterLength(q) >= 2;
    for (const auto& row : slangTable()) {
        if (row.slang == q)
            synonyms.exact.insert(row.aliases.begin(), row.aliases.end());
        else if (withPrefixes && beginsWith(row.slang, q))
            synonyms.prefix.insert(row.aliases.begin(), row.aliases.end());
    }
    for (auto alias : synonyms.exact) synonyms.prefix.erase(alias);
    return synonyms;
}

std::vector<EmojiMatcher::ScoredMatch> EmojiMatcher::scoredMatches(std::string_view query,
                                                                   const EmojiUsageSnapshot& usage,
                                                                   std::int64_t limit) const {
    std::vector<ScoredMatch> scored;
    std::string q = normalizedQuery(query);
    if (q.empty() || limit <= 0) return scored;
    SlangSynonyms synonyms = slangSynonyms(q);
    bool anySynonyms = !synonyms.exact.empty() || !synonyms.prefix.empty();
    const auto& ranks = popularityRanks();
    const auto& entries = catalog_->indexed();
    // The snapshot's favourites, for a hash lookup per entry (keys are
    // lower-case already, as isFavorite() compares them).
    std::unordered_set<std::string_view> favorites(usage.recentAliases.begin(), usage.recentAliases.end());
    for (const auto& [alias, count] : usage.frequency)
        if (count > 1) favorites.insert(alias);

    auto score = [&](std::size_t index, std::int64_t tier, std::int64_t length) {
        const auto& indexed = entries[index];
        std::string_view key = indexed.lowerAliases.empty() ? std::string_view(indexed.lowerName)
                                                            : std::string_view(indexed.lowerAliases.front());
        auto rank = ranks.find(key);
        scored.push_back(ScoredMatch{tier, favorites.contains(key) ? 0 : 1, length,
                                     rank == ranks.end() ? unranked : rank->second,
                                     static_cast<std::int64_t>(index)});
    };

    std::vector<bool> matched(entries.size(), false);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& indexed = entries[index];
        const auto& lengths = lengths_[index];
        std::optional<std::pair<std::int64_t, std::int64_t>> best;
        auto consider = [&](std::int64_t tier, std::int64_t length) {
            std::pair<std::int64_t, std::int64_t> candidate{tier, length};
            if (!best || candidate < *best) best = candidate;
        };
        // Whether a word could still give a tier this good or better.
        auto worthTesting = [&](std::int64_t tier) { return !best || best->first >= tier; };
        for (std::size_t a = 0; a < indexed.lowerAliases.size(); ++a) {
            const auto& alias = indexed.lowerAliases[a];
            if (alias == q)
                consider(0, lengths.aliases[a]);
            else if (beginsWith(alias, q))
                consider(1, lengths.aliases[a]);
            else if (worthTesting(3) && containsCharacters(alias, q))
                consider(3, lengths.aliases[a]);
            if (anySynonyms) {
                if (synonyms.exact.contains(alias))
                    consider(1, 0);
                else if (synonyms.prefix.contains(alias))
                    consider(2, 0);
            }
        }
        if (worthTesting(2)) {
            for (std::size_t k = 0; k < indexed.lowerKeywords.size(); ++k) {
                const auto& keyword = indexed.lowerKeywords[k];
                if (beginsWith(keyword, q))
                    consider(2, lengths.keywords[k]);
                else if (worthTesting(4) && containsCharacters(keyword, q))
                    consider(4, lengths.keywords[k]);
            }
            if (beginsWith(indexed.lowerName, q))
                consider(2, lengths.name);
            else if (worthTesting(4) && containsCharacters(indexed.lowerName, q))
                consider(4, lengths.name);
        }
        if (best) {
            matched[index] = true;
            score(index, best->first, best->second);
        }
    }

    if (static_cast<std::int64_t>(scored.size()) < limit && characterLength(q) >= 3) {
        Characters queryCharacters = characters(q);
        auto queryLength = static_cast<std::int64_t>(queryCharacters.size());
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (matched[index]) continue;
            const auto& indexed = entries[index];
            const auto& lengths = lengths_[index];
            std::optional<std::int64_t> shortest;
            auto test = [&](std::string_view word, std::int64_t length) {
                // A word far longer or shorter than the query cannot match.
                if (!fuzzyLengthFits(length, queryLength)) return;
                if (fuzzyMatchesCharacters(characters(word), queryCharacters))
                    if (!shortest || length < *shortest) shortest = length;
            };
            for (std::size_t a = 0; a < indexed.lowerAliases.size(); ++a) test(indexed.lowerAliases[a], lengths.aliases[a]);
            test(indexed.lowerName, lengths.name);
            if (shortest) score(index, 5, *shortest);
        }
    }
    // Only the first `limit` are kept: ordering the rest is wasted work.
    auto kept = std::min(scored.size(), static_cast<std::size_t>(limit));
    std::ranges::partial_sort(scored, scored.begin() + static_cast<std::ptrdiff_t>(kept));
    scored.resize(kept);
    return scored;
}

std::vector<EmojiMatch> EmojiMatcher::matches(std::string_view query, const EmojiUsageSnapshot& usage,
                                              std::int64_t limit) const {
    auto scored = scoredMatches(query, usage, limit);
    std::vector<EmojiMatch> result;
    std::size_t count = std::min(scored.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& entry = catalog_->indexed()[static_cast<std::size_t>(scored[i].catalogIndex)].entry;
        result.push_back(EmojiMatch{entry, entry.glyph});
    }
    return result;
}

std::vector<EmojiMatch> EmojiMatcher::defaultMatches(const std::vector<std::string>& recentAliases,
                                                     std::int64_t limit) const {
    std::vector<EmojiMatch> result;
    if (limit < 1) return result;
    std::vector<std::string> candidates;
    auto take = [&](std::string alias) {
        if (std::ranges::find(candidates, alias) == candidates.end()) candidates.push_back(std::move(alias));
    };
    for (const auto& alias : recentAliases) take(text::lowercased(alias));
    const auto& popular = popularAliases();
    std::size_t popularCount = std::min(popular.size(), static_cast<std::size_t>(limit) * 3);
    for (std::size_t i = 0; i < popularCount; ++i) take(text::lowercased(popular[i]));
    for (const auto& alias : candidates) {
        if (const EmojiEntry* entry = catalog_->entryForAlias(alias)) {
            result.push_back(EmojiMatch{*entry, entry->glyph});
            if (static_cast<std::int64_t>(result.size()) == limit) break;
        }
    }
    return result;
}

const std::unordered_map<std::string_view, std::int64_t>& EmojiMatcher::popularityRanks() {
    static const auto ranks = [] {
        std::unordered_map<std::string_view, std::int64_t> map;
        const auto& aliases = popularAliases();
        for (std::size_t i = 0; i < aliases.size(); ++i) map.try_emplace(aliases[i], static_cast<std::int64_t>(i));
        return map;
    }();
    return ranks;
}

const std::vector<EmojiMatcher::SlangRow>& EmojiMatcher::slangTable() {
    // Slang word -> the aliases it stands for, in table order.
    static const std::vector<SlangRow> table = [] {
        std::vector<SlangRow> rows{
            {"lol", {"joy", "rofl"}}, {"lmao", {"rofl", "joy"}}, {"lmfao", {"rofl", "joy"}}, {"haha", {"joy", "grin"}},
            {"hahaha", {"rofl", "joy", "laughing"}}, {"dying", {"skull", "rofl"}}, {"dead", {"skull", "coffin"}},
            {"funny", {"joy", "laughing"}}, {"laugh", {"laughing", "joy"}}, {"happy", {"smile", "grin", "blush"}},
            {"smiley", {"smiley", "smile"}}, {"love", {"heart", "heart_eyes", "kissing_heart"}},
            {"luv", {"heart", "two_hearts"}}, {"crush", {"heart_eyes", "smiling_face_with_three_hearts"}},
            {"kiss", {"kissing_heart", "kiss"}}, {"hug", {"hugs", "people_hugging"}},
            {"hugs", {"hugs", "people_hugging"}}, {"cute", {"pleading_face", "blush"}},
            {"adore", {"heart_eyes", "smiling_face_with_three_hearts"}}, {"sad", {"cry", "sob", "pensive"}},
            {"crying", {"sob", "cry"}}, {"sob", {"sob"}}, {"depressed", {"pensive", "disappointed"}},
            {"heartbroken", {"broken_heart"}}, {"pain", {"persevere", "face_with_head_bandage"}},
            {"tired", {"tired_face", "weary"}}, {"exhausted", {"weary", "tired_face", "sleeping"}},
            {"sleepy", {"sleepy", "sleeping", "zzz"}}, {"bored", {"unamused", "yawning_face"}},
            {"angry", {"angry", "rage"}}, {"mad", {"rage", "angry"}}, {"rage", {"rage", "cursing_face"}},
            {"annoyed", {"unamused", "roll_eyes"}}, {"ugh", {"weary", "roll_eyes"}},
            {"omg", {"scream", "astonished", "flushed"}}, {"omfg", {"scream", "exploding_head"}},
            {"wtf", {"cursing_face", "rage"}}, {"smh", {"facepalm", "roll_eyes"}}, {"idk", {"shrug", "thinking"}},
            {"idc", {"shrug", "unamused"}}, {"meh", {"neutral_face", "expressionless"}},
            {"oops", {"grimacing", "see_no_evil"}}, {"yikes", {"grimacing", "fearful"}},
            {"cringe", {"grimacing", "flushed"}}, {"sus", {"eyes", "raised_eyebrow"}},
            {"shocked", {"astonished", "scream"}}, {"surprised", {"open_mouth", "astonished"}},
            {"confused", {"confused", "thinking"}}, {"thinking", {"thinking"}}, {"facepalm", {"facepalm"}},
            {"shrug", {"shrug"}}, {"mindblown", {"exploding_head"}}, {"wow", {"open_mouth", "star_struck"}},
            {"scared", {"fearful", "scream"}}, {"nervous", {"grimacing", "sweat_smile"}},
            {"sick", {"mask", "nauseated_face"}}, {"ill", {"face_with_thermometer", "mask"}},
            {"drunk", {"woozy_face", "beers"}}, {"crazy", {"zany_face", "stuck_out_tongue_winking_eye"}},
            {"cool", {"sunglasses", "cool"}}, {"nerd", {"nerd_face"}}, {"rich", {"money_mouth_face", "moneybag"}},
            {"ty", {"pray"}}, {"thanks", {"pray", "clap"}}, {"thank", {"pray"}}, {"thx", {"pray"}},
            {"please", {"pray", "pleading_face"}}, {"pls", {"pray", "pleading_face"}},
            {"plz", {"pray", "pleading_face"}}, {"yes", {"white_check_mark", "thumbsup"}},
            {"yep", {"thumbsup", "white_check_mark"}}, {"no", {"x", "thumbsdown"}}, {"nope", {"x", "no_entry_sign"}},
            {"ok", {"ok_hand", "white_check_mark"}}, {"okay", {"ok_hand"}}, {"like", {"thumbsup", "heart"}},
            {"dislike", {"thumbsdown"}}, {"agree", {"thumbsup", "100"}}, {"disagree", {"thumbsdown", "x"}},
            {"perfect", {"100", "ok_hand"}}, {"nice", {"ok_hand", "thumbsup"}}, {"great", {"thumbsup", "star_struck"}},
            {"clap", {"clap"}}, {"applause", {"clap", "raised_hands"}}, {"wave", {"wave"}}, {"hi", {"wave"}},
            {"hey", {"wave"}}, {"hello", {"wave"}}, {"bye", {"wave"}}, {"goodbye", {"wave"}}, {"strong", {"muscle"}},
            {"flex", {"muscle"}}, {"gym", {"muscle", "weight_lifting"}}, {"this", {"point_up", "point_down"}},
            {"fire", {"fire"}}, {"lit", {"fire"}}, {"hot", {"fire", "hot_face"}}, {"100", {"100"}},
            {"hundred", {"100"}}, {"party", {"tada", "partying_face"}}, {"celebrate", {"tada", "clinking_glasses"}},
            {"celebration", {"tada", "confetti_ball"}}, {"congrats", {"tada", "clap"}},
            {"congratulations", {"tada", "confetti_ball"}}, {"win", {"trophy", "1st_place_medal"}},
            {"winner", {"trophy", "1st_place_medal"}}, {"boom", {"boom"}}, {"explode", {"boom", "exploding_head"}},
            {"magic", {"sparkles", "magic_wand"}}, {"sparkle", {"sparkles"}}, {"shiny", {"sparkles", "star2"}},
            {"money", {"moneybag", "money_mouth_face", "dollar"}}, {"cash", {"dollar", "moneybag"}}, {"idea", {"bulb"}},
            {"smart", {"nerd_face", "brain"}}, {"food", {"fork_and_knife", "pizza"}},
            {"hungry", {"drooling_face", "fork_and_knife"}}, {"eat", {"fork_and_knife", "yum"}},
            {"drink", {"cocktail", "tropical_drink"}}, {"beer", {"beer", "beers"}}, {"wine", {"wine_glass"}},
            {"coffee", {"coffee"}}, {"cake", {"cake", "birthday"}}, {"bday", {"birthday", "tada"}},
            {"birthday", {"birthday", "tada"}}, {"gift", {"gift"}}, {"present", {"gift"}},
            {"music", {"musical_note", "notes"}}, {"game", {"video_game"}}, {"gaming", {"video_game", "joystick"}},
            {"work", {"briefcase", "computer"}}, {"code", {"computer", "technologist"}}, {"bug", {"bug"}},
            {"phone", {"iphone", "telephone"}}, {"call", {"telephone_receiver", "call_me_hand"}}, {"email", {"email"}},
            {"time", {"alarm_clock", "watch"}}, {"search", {"mag"}}, {"rocket", {"rocket"}}, {"launch", {"rocket"}},
            {"shipit", {"rocket", "ship"}}, {"fly", {"airplane"}}, {"travel", {"airplane", "world_map"}},
            {"home", {"house"}}, {"poop", {"poop"}}, {"ghost", {"ghost"}}, {"alien", {"alien"}}, {"robot", {"robot"}},
            {"clown", {"clown_face"}}, {"skull", {"skull"}}, {"king", {"crown"}}, {"queen", {"crown", "princess"}},
            {"trophy", {"trophy"}}, {"soccer", {"soccer"}}, {"sun", {"sunny"}},
            {"rain", {"umbrella", "cloud_with_rain"}}, {"rainbow", {"rainbow"}}, {"snow", {"snowflake", "snowman"}},
            {"star", {"star", "star2"}}, {"lightning", {"zap"}}, {"dog", {"dog"}}, {"puppy", {"dog"}}, {"cat", {"cat"}},
            {"kitten", {"cat"}},
        };
        std::unordered_set<std::string_view> keys;
        for (const auto& row : rows)
            if (!keys.insert(row.slang).second) std::abort();  // a repeated slang word is a programming error
        return rows;
    }();
    return table;
}

const std::vector<std::string_view>& EmojiMatcher::popularAliases() {
    // Rank order: a position is the alias's popularity rank.
    static const std::vector<std::string_view> aliases{
        "joy", "heart", "sob", "pray", "thumbsup", "fire", "ok_hand", "tada", "eyes", "heart_eyes", "smile",
        "smirk", "grin", "sweat_smile", "rofl", "blush", "clap", "raised_hands", "wave", "100", "thinking", "cry",
        "wink", "sunglasses", "sparkles", "rocket", "skull", "pensive", "weary", "muscle", "thumbsdown", "facepalm",
        "shrug", "see_no_evil", "smiley", "laughing", "kissing_heart", "yum", "smiling_imp",
        "slightly_smiling_face", "upside_down_face", "relaxed", "relieved", "neutral_face", "expressionless",
        "unamused", "roll_eyes", "flushed", "pleading_face", "disappointed", "tired_face", "sleepy", "yawning_face",
        "scream", "fearful", "cold_sweat", "disappointed_relieved", "sweat", "hushed", "astonished", "dizzy_face",
        "open_mouth", "grimacing", "confused", "worried", "frowning_face", "persevere", "confounded", "triumph",
        "angry", "rage", "innocent", "nerd_face", "partying_face", "woozy_face", "zany_face", "hugs",
        "shushing_face", "lying_face", "raised_eyebrow", "star_struck", "stuck_out_tongue",
        "stuck_out_tongue_winking_eye", "drooling_face", "sleeping", "mask", "hot_face", "cold_face",
        "sneezing_face", "nauseated_face", "money_mouth_face", "cowboy_hat_face", "smiling_face_with_tear",
        "point_up", "point_down", "point_left", "point_right", "v", "crossed_fingers", "fist", "facepunch",
        "handshake", "writing_hand", "nail_care", "open_hands", "raised_hand", "vulcan_salute", "call_me_hand",
        "metal", "middle_finger", "ok_woman", "raising_hand", "tipping_hand_person", "orange_heart", "yellow_heart",
        "green_heart", "blue_heart", "purple_heart", "black_heart", "white_heart", "broken_heart", "two_hearts",
        "revolving_hearts", "heartbeat", "heartpulse", "sparkling_heart", "cupid", "gift_heart", "anger", "boom",
        "dizzy", "sweat_drops", "dash", "star", "star2", "zzz", "exclamation", "question", "bangbang",
        "white_check_mark", "heavy_check_mark", "x", "negative_squared_cross_mark", "warning", "no_entry",
        "recycle", "droplet", "zap", "snowflake", "rainbow", "confetti_ball", "balloon", "gift", "birthday", "cake",
        "champagne", "clinking_glasses", "beers", "beer", "wine_glass", "cocktail", "coffee", "pizza", "hamburger",
        "fries", "hotdog", "taco", "sushi", "ramen", "doughnut", "cookie", "ice_cream", "lollipop", "candy",
        "chocolate_bar", "popcorn", "apple", "banana", "watermelon", "strawberry", "cherries", "peach", "eggplant",
        "hot_pepper", "avocado", "bread", "dog", "cat", "mouse", "rabbit", "fox_face", "bear", "panda_face",
        "koala", "tiger", "lion", "cow", "pig", "frog", "monkey", "monkey_face", "hear_no_evil", "speak_no_evil",
        "chicken", "penguin", "bird", "baby_chick", "duck", "owl", "wolf", "horse", "unicorn", "bee", "bug",
        "butterfly", "snail", "turtle", "snake", "octopus", "whale", "dolphin", "fish", "shark", "elephant",
        "giraffe", "hedgehog", "sloth", "sheep", "deer", "peacock", "parrot", "flamingo", "seedling", "herb",
        "four_leaf_clover", "evergreen_tree", "palm_tree", "cactus", "christmas_tree", "maple_leaf", "fallen_leaf",
        "leaves", "mushroom", "sunflower", "rose", "tulip", "cherry_blossom", "bouquet", "sunny", "cloud", "ocean",
        "full_moon", "crescent_moon", "earth_americas", "poop", "ghost", "alien", "robot", "clown_face",
        "jack_o_lantern", "gem", "crown", "ring", "lipstick", "tophat", "mortar_board", "dress", "shirt", "trophy",
        "medal_sports", "soccer", "basketball", "football", "baseball", "tennis", "volleyball", "8ball", "dart",
        "bowling", "video_game", "game_die", "musical_note", "notes", "microphone", "headphones", "guitar",
        "clapper", "art", "bulb", "flashlight", "computer", "keyboard", "iphone", "camera", "movie_camera", "tv",
        "telephone", "email", "envelope", "package", "memo", "pencil2", "paperclip", "scissors", "pushpin",
        "round_pushpin", "calendar", "bar_chart", "chart_with_upwards_trend", "clipboard", "books", "book",
        "newspaper", "mag", "lock", "unlock", "key", "hammer", "wrench", "gear", "link", "moneybag", "dollar",
        "credit_card", "bell", "loudspeaker", "mega", "speech_balloon", "thought_balloon", "airplane", "car",
        "taxi", "bus", "train", "bike", "ship", "rotating_light", "house", "office", "hospital", "school",
        "mountain", "beach_umbrella",
    };
    return aliases;
}

}  // namespace dravel
