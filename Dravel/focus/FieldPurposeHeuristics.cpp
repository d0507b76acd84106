#include "Dravel/focus/FieldPurposeHeuristics.h"

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Regex.h"
#include "Platform/foundation/Text.h"

#include <unicode/uchar.h>

namespace dravel::FieldPurposeHeuristics {

namespace text = platform::text;

const std::vector<std::string>& credentialLabelPhrases() {
    static const std::vector<std::string> v{
        "email", "e-mail", "username", "user name", "user id", "userid", "login", "log in", "sign in",
        "phone", "mobile number", "password", "passcode", "pin", "one-time", "one time code",
        "verification code", "security code", "otp", "2fa", "two-factor", "authentication code",
        "card number", "cvc", "cvv", "expiry", "expiration"};
    return v;
}

const std::vector<std::string>& compositionLabelWords() {
    static const std::vector<std::string> v{"subject", "message", "body", "preview", "title", "signature",
                                            "template", "comment", "note", "notes", "reply", "search"};
    return v;
}

const std::vector<CredentialIdentifierToken>& credentialIdentifierTokens() {
    static const std::vector<CredentialIdentifierToken> v = [] {
        std::vector<CredentialIdentifierToken> out;
        for (const char* w : {"email", "mail", "username", "userid", "login", "logon", "signin", "passwd",
                              "password", "pwd", "passcode", "otp", "totp", "mfa", "2fa", "phone", "telephone",
                              "tel", "mobile", "msisdn", "pin", "cvc", "cvv", "cardnumber", "identifierid",
                              "onetimecode", "verificationcode", "securitycode", "authcode", "apikey",
                              "secretkey", "secretaccesskey", "accesstoken", "privatekey", "seedphrase",
                              "recoveryphrase", "ssn"}) {
            out.push_back({w, true});
        }
        for (const char* w : {"user", "account", "address", "addr", "id", "identifier", "name", "number", "num",
                              "no", "code", "field", "input", "txt", "tb", "verification", "verify", "security",
                              "auth", "onetime", "confirm", "current", "new", "primary", "your", "enter"}) {
            out.push_back({w, false});
        }
        return out;
    }();
    return v;
}

const std::vector<std::string>& searchExclusionWords() {
    static const std::vector<std::string> v{"address", "url", "website", "adres"};
    return v;
}
const std::vector<std::string>& searchLabelWords() {
    static const std::vector<std::string> v{"search", "arama", "ara"};
    return v;
}
const std::vector<std::string>& searchLeadPhrases() {
    static const std::vector<std::string> v{"look for", "find", "filter", "jump to"};
    return v;
}
const std::vector<std::string>& secretFieldFragments() {
    static const std::vector<std::string> v{"secure", "password", "passcode", "passphrase", "cvv", "cvc",
                                            "security code", "verification code", "one-time code",
                                            "one time code", "social security", "card number", "credit card"};
    return v;
}
const std::vector<std::string>& localizedPasswordWords() {
    static const std::vector<std::string> v{"passwort", "kennwort", "mot de passe", "contraseña", "wachtwoord",
                                            "lösenord", "adgangskode", "passord", "パスワード", "密码", "密碼",
                                            "비밀번호", "كلمة المرور", "סיסמה"};
    return v;
}
const std::vector<std::string>& secretWordStarts() {
    static const std::vector<std::string> v{"senha", "şifre", "parola", "hasło", "hasła", "haslo", "hasla",
                                            "парол", "api key", "secret key", "secret access key", "access token",
                                            "private key", "recovery phrase", "seed phrase", "ssn", "social security"};
    return v;
}
const std::unordered_set<std::string>& domAttributeNames() {
    static const std::unordered_set<std::string> v{"AXDOMIdentifier", "AXDOMClassList"};
    return v;
}
const std::unordered_set<std::string>& markedTextAttributeNames() {
    static const std::unordered_set<std::string> v{"AXSelectedTextMarkerRange", "AXTextInputMarkedRange"};
    return v;
}
const std::unordered_set<std::string>& mailHeaderFieldIdentifiers() {
    static const std::unordered_set<std::string> v{"Mail.toField",      "Mail.ccField",      "Mail.bccField",
                                                   "Mail.subjectField", "Mail.replyToField", "Mail.fromField"};
    return v;
}

namespace {

bool isNumberScalar(char32_t c) {
    return text::contains(text::CharacterSet::alphanumerics, c) && !text::contains(text::CharacterSet::letters, c);
}

// The text folded for a search that ignores case and diacritics, with the
// index of the original scalar behind every folded scalar.
struct Folded {
    std::u32string scalars;
    std::vector<std::size_t> origin;
};

Folded fold(std::string_view s) {
    Folded out;
    const auto original = text::scalars(s);
    for (std::size_t i = 0; i < original.size(); ++i) {
        const std::string decomposed = text::normalizedNFD(text::fromScalar(original[i]));
        for (char32_t c : text::scalars(decomposed)) {
            if (u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK) continue;
            for (char32_t f : text::scalars(text::caseFolded(text::fromScalar(c)))) {
                out.scalars.push_back(f);
                out.origin.push_back(i);
            }
        }
    }
    return out;
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
    const std::u32string n = fold(needle).scalars;
    if (n.empty()) return true;
    return fold(haystack).scalars.find(n) != std::u32string::npos;
}

}  // namespace

bool containsWholeWord(std::string_view word, std::string_view in) {
    if (word.empty()) return false;
    std::size_t from = 0;
    while (true) {
        const auto pos = in.find(word, from);
        if (pos == std::string_view::npos) return false;
        const std::string_view before = text::lastGrapheme(in.substr(0, pos));
        const std::string_view after = text::firstGrapheme(in.substr(pos + word.size()));
        if (!isAlphanumericCharacter(before) && !isAlphanumericCharacter(after)) return true;
        from = pos + word.size();
    }
}

bool looksLikeCredentialLabel(std::string_view label) {
    const std::string lower = text::lowercased(label);
    bool named = false;
    for (const auto& p : credentialLabelPhrases()) {
        if (containsWholeWord(p, lower)) {
            named = true;
            break;
        }
    }
    if (!named && !mentionsPassword(lower)) return false;
    for (const auto& w : compositionLabelWords()) {
        if (containsWholeWord(w, lower)) return false;
    }
    return true;
}

bool isCredentialIdentifier(std::string_view identifier) {
    std::u32string chars;
    for (char32_t c : text::scalars(text::lowercased(identifier))) {
        if (text::contains(text::CharacterSet::alphanumerics, c)) chars.push_back(c);
        if (chars.size() > 64) return false;
    }
    const std::size_t n = chars.size();
    if (n == 0) return false;
    enum Mark : unsigned char { unreached, without, with };
    std::vector<Mark> marks(n + 1, unreached);
    marks[0] = without;
    auto reach = [&](std::size_t to, bool credential) {
        if (credential || marks[to] == with) marks[to] = with;
        else marks[to] = without;
    };
    for (std::size_t p = 0; p < n; ++p) {
        if (marks[p] == unreached) continue;
        const bool has = marks[p] == with;
        if (isNumberScalar(chars[p])) reach(p + 1, has);
        for (const auto& token : credentialIdentifierTokens()) {
            const std::size_t len = token.word.size();
            if (p + len > n) continue;
            bool equal = true;
            for (std::size_t k = 0; k < len; ++k) {
                if (chars[p + k] != static_cast<char32_t>(static_cast<unsigned char>(token.word[k]))) {
                    equal = false;
                    break;
                }
            }
            if (equal) reach(p + len, has || token.namesCredential);
        }
    }
    return marks[n] == with;
}

bool looksLikeEmailAddress(const std::optional<std::string>& value) {
    if (!value) return false;
    const std::string_view trimmed = text::trimmingWhitespace(*value);
    if (trimmed.empty()) return false;
    static const auto pattern = platform::Regex::compile(R"(^[^\s@/:]+@[^\s@/:]*$)");
    return pattern && pattern->firstMatch(trimmed).has_value();
}

bool identifierContainsSearchWord(const std::optional<std::string>& identifier) {
    if (!identifier || identifier->empty()) return false;
    std::vector<std::string> words;
    std::string current;
    bool previousLower = false;
    for (std::string_view ch : text::graphemes(*identifier)) {
        if (isAlphanumericCharacter(ch)) {
            const char32_t c = text::firstScalar(ch);
            if (text::contains(text::CharacterSet::uppercaseLetters, c) && previousLower) {
                words.push_back(std::move(current));
                current.clear();
            }
            current.append(ch);
            previousLower = text::contains(text::CharacterSet::lowercaseLetters, c);
        } else {
            words.push_back(std::move(current));
            current.clear();
            previousLower = false;
        }
    }
    words.push_back(std::move(current));
    for (const auto& w : words) {
        if (text::lowercased(w).starts_with("search")) return true;
    }
    return false;
}

std::optional<SearchFieldSignal> searchFieldSignal(std::string_view role, const std::optional<std::string>& subrole,
                                                   const std::vector<std::optional<std::string>>& labels,
                                                   const std::optional<std::string>& domIdentifier) {
    if (role != "AXTextField" && role != "AXComboBox" && role != "AXSearchField") return std::nullopt;
    std::vector<std::string> lowered;
    for (const auto& l : labels) {
        if (!l) continue;
        std::string s = text::lowercased(*l);
        if (!s.empty()) lowered.push_back(std::move(s));
    }
    for (const auto& l : lowered) {
        for (const auto& w : searchExclusionWords()) {
            if (containsWholeWord(w, l)) return std::nullopt;
        }
    }
    if (role == "AXSearchField" || subrole == "AXSearchField") return SearchFieldSignal::declared;
    for (const auto& l : lowered) {
        for (const auto& w : searchLabelWords()) {
            if (containsWholeWord(w, l)) return SearchFieldSignal::inferred;
        }
        std::string_view rest = l;
        while (!rest.empty()) {
            const std::string_view ch = text::firstGrapheme(rest);
            if (isAlphanumericCharacter(ch)) break;
            rest.remove_prefix(ch.size());
        }
        for (const auto& p : searchLeadPhrases()) {
            if (!rest.starts_with(p)) continue;
            const std::string_view next = text::firstGrapheme(rest.substr(p.size()));
            if (next.empty() || !isAlphanumericCharacter(next)) return SearchFieldSignal::inferred;
        }
    }
    if (identifierContainsSearchWord(domIdentifier)) return SearchFieldSignal::inferred;
    return std::nullopt;
}

bool containsSecretFragment(const std::vector<std::optional<std::string>>& in) {
    for (const auto& t : in) {
        if (!t || t->empty()) continue;
        const std::string lower = text::lowercased(*t);
        for (const auto& f : secretFieldFragments()) {
            if (lower.find(f) != std::string::npos) return true;
        }
    }
    return false;
}

bool containsWordStart(std::string_view token, std::string_view in) {
    const Folded hay = fold(in);
    const std::u32string needle = fold(token).scalars;
    if (needle.empty()) return false;
    const auto original = text::scalars(in);
    std::size_t from = 0;
    while (true) {
        const auto pos = hay.scalars.find(needle, from);
        if (pos == std::u32string::npos) return false;
        const std::size_t start = hay.origin[pos];
        if (start == 0 || !text::contains(text::CharacterSet::alphanumerics, original[start - 1])) return true;
        from = pos + needle.size();
    }
}

bool mentionsPassword(std::string_view s) {
    for (const auto& w : localizedPasswordWords()) {
        if (containsFolded(s, w)) return true;
    }
    for (const auto& w : secretWordStarts()) {
        if (containsWordStart(w, s)) return true;
    }
    return false;
}

bool describesSecretField(const std::optional<std::string>& roleDescription, const std::optional<std::string>& title,
                          const std::optional<std::string>& description) {
    if (containsSecretFragment({roleDescription, title, description})) return true;
    return (title && mentionsPassword(*title)) || (description && mentionsPassword(*description));
}

bool isRightToLeftText(std::string_view s) {
    std::size_t offset = s.size();
    while (offset > 0) {
        const char32_t c = text::decodePrevious(s, offset);
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
            c == 0x200F) {
            return true;
        }
        if ((c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0x24F) ||
            (c >= 0x370 && c <= 0x3FF) || (c >= 0x400 && c <= 0x4FF) || (c >= 0x4E00 && c <= 0x9FFF) || c == 0x200E) {
            return false;
        }
    }
    return false;
}

bool isWebContentHost(const std::optional<std::string>& bundleIdentifier, bool vendsDOMAttributes) {
    if (vendsDOMAttributes) return true;
    if (!bundleIdentifier) return false;
    // The Chromium browser prefixes are among the browser prefixes, so this
    // adds exactly the desktop applications built on Chromium.
    return isWebBrowser(bundleIdentifier) || isChromiumBasedApp(bundleIdentifier);
}

}  // namespace dravel::FieldPurposeHeuristics
