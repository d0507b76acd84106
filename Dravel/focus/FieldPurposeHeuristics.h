#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dravel {

enum class SearchFieldSignal { declared, inferred };

struct CredentialIdentifierToken {
    std::string word;
    bool namesCredential = false;
};

// Small questions about a focused element, answered from its strings and
// fixed word tables. Pure; the tables are built once.
namespace FieldPurposeHeuristics {

const std::vector<std::string>& credentialLabelPhrases();
const std::vector<std::string>& compositionLabelWords();
const std::vector<CredentialIdentifierToken>& credentialIdentifierTokens();
const std::vector<std::string>& searchExclusionWords();
const std::vector<std::string>& searchLabelWords();
const std::vector<std::string>& searchLeadPhrases();
const std::vector<std::string>& secretFieldFragments();
const std::vector<std::string>& localizedPasswordWords();
const std::vector<std::string>& secretWordStarts();
const std::unordered_set<std::string>& domAttributeNames();
const std::unordered_set<std::string>& markedTextAttributeNames();
const std::unordered_set<std::string>& mailHeaderFieldIdentifiers();

bool containsWholeWord(std::string_view word, std::string_view in);
bool looksLikeCredentialLabel(std::string_view label);
bool isCredentialIdentifier(std::string_view identifier);
bool looksLikeEmailAddress(const std::optional<std::string>& value);
bool identifierContainsSearchWord(const std::optional<std::string>& identifier);
std::optional<SearchFieldSignal> searchFieldSignal(std::string_view role, const std::optional<std::string>& subrole,
                                                   const std::vector<std::optional<std::string>>& labels,
                                                   const std::optional<std::string>& domIdentifier);
bool containsSecretFragment(const std::vector<std::optional<std::string>>& in);
bool containsWordStart(std::string_view token, std::string_view in);
bool mentionsPassword(std::string_view text);
bool describesSecretField(const std::optional<std::string>& roleDescription, const std::optional<std::string>& title,
                          const std::optional<std::string>& description);
bool isRightToLeftText(std::string_view text);
bool isWebContentHost(const std::optional<std::string>& bundleIdentifier, bool vendsDOMAttributes);

}  // namespace FieldPurposeHeuristics

}  // namespace dravel
