#include "Dravel/context/SensitiveTextRedactor.h"

#include "Platform/foundation/Text.h"
#include "tests/support/redaction/DisguisedSecrets.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace dravel {
namespace {

const SensitiveTextRedactor::Pattern& standardPattern(std::string_view name) {
    for (const auto& pattern : SensitiveTextRedactor::standardPatterns())
        if (pattern.name == name) return pattern;
    throw std::runtime_error("no pattern " + std::string(name));
}

struct PatternExample {
    std::string pattern;
    std::string input;
    std::string redacted;
    std::vector<std::string> with = {};  // patterns it needs beside it
};

// One example per pattern: each is caught by its own pattern alone (the
// base64 pattern with one that finds what the run encodes), and the whole
// redactor gives the same answer.
const std::vector<PatternExample> kPatternExamples{
    {"privateKeyBlockPattern",
     "key:\n-----BEGIN RSA PRIVATE KEY-----\nMIIEow\nAKCAQ==\n-----END RSA PRIVATE KEY-----\nthanks",
     "key:\n[redacted]\nthanks"},
    {"serviceTokenPattern", "use sk-abcdefghijklmnopqr now", "use [redacted] now"},
    {"cardNumberPattern", "card 4111 1111 1111 1111, exp", "card [redacted], exp"},
    {"opaqueStringPattern", "blob aGVsbG8gd29ybGQ9PQ0123abc+/= end", "blob [redacted] end"},
    {"armouredPrivateKeyPattern", "k -----begin private key-----\nab\n-----end private key----- ok", "k [redacted] ok"},
    {"wrappedServiceTokenPattern", "use sk-abcdefgh\nijklmnopqr now", "use [redacted] now"},
    {"awsAccessKeyIdPattern", "use ASIAABCDEFGHIJKLMNOP now", "use [redacted] now"},
    {"separatedServiceTokenPattern", "use sk-abcd efgh ijkl mnop now", "use [redacted] now"},
    {"separatedCardNumberPattern", "card 4111.1111.1111.1111, exp", "card [redacted], exp"},
    {"hexKeyDumpPattern", "priv 4a:3b:9c:0d:1e:2f:5a:6b:7c:8d:9e:af:b0:c1:d2:e3 ok", "priv [redacted] ok"},
    {"byteArrayKeyPattern", "key = [74, 59, 156, 13, 30, 47, 90, 107, 124, 141, 158, 175, 176, 193, 210, 227];",
     "key = [[redacted]];"},
    {"longIntegerKeyPattern", "d = 98765432109876543210987654321098765 ok", "d = [redacted] ok"},
    {"encodedSecretPattern", "card Mzc4MjgyMjQ2MzEwMDA1 ok", "card [redacted] ok", {"separatedCardNumberPattern"}},
    {"normalizedOpaqueStringPattern", "blob aGVsbG8\u200Bgd29ybGQ9PQ0123abc end", "blob [redacted] end"},
};

TEST(SensitiveTextRedactorTest, EveryPatternCompilesAndRedactsItsExample) {
    const SensitiveTextRedactor redactor;
    ASSERT_TRUE(redactor.isUsable()) << ::testing::PrintToString(redactor.compileErrors());
    std::set<std::string> covered;
    for (const auto& example : kPatternExamples) {
        std::vector<SensitiveTextRedactor::Pattern> patterns{standardPattern(example.pattern)};
        for (const auto& other : example.with) patterns.push_back(standardPattern(other));
        const SensitiveTextRedactor alone(patterns);
        ASSERT_TRUE(alone.isUsable()) << example.pattern;
        EXPECT_EQ(alone.redactSensitiveText(example.input)->text, example.redacted) << example.pattern;
        EXPECT_EQ(redactor.redactSensitiveText(example.input)->text, example.redacted) << example.pattern;
        covered.insert(example.pattern);
    }
    std::set<std::string> all;
    for (const auto& pattern : SensitiveTextRedactor::standardPatterns()) all.insert(pattern.name);
    EXPECT_EQ(covered, all);
}

TEST(SensitiveTextRedactorTest, WhatIsRedactedAndWhatStays) {
    const std::string letters30(30, 'q');
    const std::vector<std::pair<std::string, std::string>> cases{
        {"nothing secret here, 42 apples", "nothing secret here, 42 apples"},
        // Service tokens of every form; none is long enough or mixed enough
        // for the opaque-string rule.
        {"a ghp_abcdefghijklmnopqrst b", "a [redacted] b"},
        {"a github_pat_abcdefghijklmnopqrst b", "a [redacted] b"},
        {"a xoxb-abcdefghij b", "a [redacted] b"},
        {"a AKIAABCDEFGHIJKLMNOP b", "a [redacted] b"},
        {"a xsk-abcdefghijklmnopqr b", "a xsk-abcdefghijklmnopqr b"},  // no word boundary before
        // A key block without an end marker runs to the end; a final line
        // break stays.
        {"x -----BEGIN PRIVATE KEY-----\nabc\ndef\n", "x [redacted]\n"},
        {"x -----BEGIN EC PRIVATE KEY-----\nabc\n-----END PRIVATE KEY----- y", "x [redacted] y"},
        // Card numbers.
        {"4111-1111-1111-1111", "[redacted]"},
        {"4111111111111111", "[redacted]"},
        {"id 123456789012 ok", "id 123456789012 ok"},
        {"id 12345678901234567890 ok", "id 12345678901234567890 ok"},
        // Opaque strings need a letter and a digit.
        {"see " + letters30, "see " + letters30},
        {"well-known-long-hyphenated-word-chain", "well-known-long-hyphenated-word-chain"},
        {"at /usr/local/share/project9/assets ok", "at [redacted] ok"},
    };
    const SensitiveTextRedactor redactor;
    for (const auto& [input, expected] : cases) {
        const auto result = redactor.redactSensitiveText(input);
        ASSERT_TRUE(result) << input;
        EXPECT_EQ(result->text, expected) << input;
    }
}

struct DisguisedSecret {
    std::string what;
    std::string input;
    std::string redacted;  // when it stands alone
};

// Secrets written with odd separators, hidden or look-alike characters,
// wrapped over lines, or in forms of their own. Each is redacted alone and
// inside prose, where the prose around it stays as it was.
const std::vector<DisguisedSecret> kDisguisedSecrets{
    {"card, double blanks", "4111  1111  1111  1111", "[redacted]"},
    {"card, full stops", "4111.1111.1111.1111", "[redacted]"},
    {"card, slashes", "4111/1111/1111/1111", "[redacted]"},
    {"card, no-break spaces", "4111\u00A01111\u00A01111\u00A01111", "[redacted]"},
    {"card, thin spaces", "4111\u20091111\u20091111\u20091111", "[redacted]"},
    {"card, narrow no-break spaces", "4111\u202F1111\u202F1111\u202F1111", "[redacted]"},
    {"card, en dashes", "4111\u20131111\u20131111\u20131111", "[redacted]"},
    {"card, dashes with blanks", "4111 - 1111 - 1111 - 1111", "[redacted]"},
    {"card, glued to letters", "card#4111111111111111x", "card#[redacted]x"},
    {"card, grouped and glued", "card#4111 1111 1111 1111x", "card#[redacted]x"},
    {"card, after an underscore", "num_4111111111111111", "num_[redacted]"},
    {"card, over two lines", "4111 1111\n1111 1111", "[redacted]"},
    {"card, unbroken over two lines", "41111111\r\n11111111", "[redacted]"},
    {"card, hyphen before the line break", "4111-1111-\n1111-1111", "[redacted]"},
    {"card, hyphen after the line break", "4111 1111\n-1111 1111", "[redacted]"},
    {"card, hyphen and blank before the line break", "4111 1111 -\n1111 1111", "[redacted]"},
    {"card, full-width digits",
     "\uFF14\uFF11\uFF11\uFF11 \uFF11\uFF11\uFF11\uFF11 "
     "\uFF11\uFF11\uFF11\uFF11 \uFF11\uFF11\uFF11\uFF11",
     "[redacted]"},
    {"card, zero-width spaces", "4111\u200B1111\u200B1111\u200B1111", "[redacted]"},
    {"card, American Express", "3782 822463 10005", "[redacted]"},
    {"temporary AWS key id", "ASIAIOSFODNN7EXAMPLE", "[redacted]"},
    {"AWS key id, Cyrillic A", "\u0410KIAIOSFODNN7EXAMPLE", "[redacted]"},
    {"AWS key id over two lines", "AKIAIOSFODNN\n7EXAMPLE", "[redacted]"},
    {"temporary AWS key id, broken in its prefix", "AS\nIAIOSFODNN7EXAMPLE", "[redacted]"},
    {"AWS secret without digits", "wJalrXUtnFEMIbKaMDENGbPxRfiCYzEXAMPLEKEY", "[redacted]"},
    {"AWS secret assignment", "aws_secret_access_key=wJalrXUtnFEMI/KaMDENG/bPxRfiCYzEXAMPLEKEY", "[redacted]"},
    {"token over two lines", "sk-abcdefgh\nijklmnopqr", "[redacted]"},
    {"GitHub token over two lines", "ghp_abcdefghij\r\nklmnopqrst", "[redacted]"},
    {"token broken in its prefix", "gh\np_abcdefghijklmnopqrst", "[redacted]"},
    {"token with a zero-width space", "ghp_abcdefghij\u200Bklmnopqrst", "[redacted]"},
    {"token with a word joiner", "xoxb-abcde\u2060fghij", "[redacted]"},
    {"token with a right-to-left mark", "sk-abcdefgh\u200Fijklmnopqr", "[redacted]"},
    {"opaque string with a zero-width space", "aGVsbG8gd29y\u200BbGQ9PQ0123abc+/=", "[redacted]"},
    {"key, lower-case header", "-----begin rsa private key-----\nMIIEow\nAKCAQ==\n-----end rsa private key-----",
     "[redacted]"},
    {"key, mixed-case header", "-----Begin Private Key-----\nMIIEow\n-----End Private Key-----", "[redacted]"},
    {"PGP key block", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBF\nabc=\n-----END PGP PRIVATE KEY BLOCK-----",
     "[redacted]"},
    {"key, header broken over lines",
     "-----BEGIN RSA PRIVATE\nKEY-----\nMIIEowIBAAK\nCAQEAx\n-----END RSA\nPRIVATE KEY-----", "[redacted]"},
    {"key, header broken inside a word",
     "-----BEGIN RSA PRI\nVATE KEY-----\nMIIEowIBAAK\n-----END RSA PRIVATE KEY-----", "[redacted]"},
    {"key, header broken in its first word", "-----BEG\nIN PRIVATE KEY-----\nMIIEowIBAAK\n-----END PRIVATE KEY-----",
     "[redacted]"},
    {"key, header broken in its dashes", "----\n-BEGIN EC PRIVATE KEY-----\nMHcCAQ\n-----END EC PRIVATE KEY-----",
     "[redacted]"},
    {"PGP key, end marker broken over lines",
     "-----BEGIN PGP PRIVATE KEY BLOCK-----\nlQOYBF\n-----END PGP PRIVATE\nKEY BLOCK-----", "[redacted]"},
    {"key after a certificate and before another",
     "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----\n-----begin private key-----\nMIIE\n"
     "-----end private key-----\n-----begin private key-----\nMIIF\n-----end private key-----",
     "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----\n[redacted]\n[redacted]"},
    {"OpenSSH key, en-dash armour",
     "\u2013\u2013\u2013\u2013\u2013BEGIN OPENSSH PRIVATE KEY\u2013\u2013\u2013\u2013\u2013\nb3BlbnNz\n"
     "\u2013\u2013\u2013\u2013\u2013END OPENSSH PRIVATE KEY\u2013\u2013\u2013\u2013\u2013",
     "[redacted]"},

    // Digit groups parted by any punctuation or symbol, by several blanks,
    // one group a line, a lone carriage return or an e-mail quote marker.
    {"card, bullets", "4111\u20221111\u20221111\u20221111", "[redacted]"},
    {"card, middle dots", "4111\u00B71111\u00B71111\u00B71111", "[redacted]"},
    {"card, commas", "4111,1111,1111,1111", "[redacted]"},
    {"card, asterisks", "4111*1111*1111*1111", "[redacted]"},
    {"card, underscores", "4111_1111_1111_1111", "[redacted]"},
    {"card, colons", "4111:1111:1111:1111", "[redacted]"},
    {"card, bars", "4111|1111|1111|1111", "[redacted]"},
    {"card, stars", "4111\u26051111\u26051111\u26051111", "[redacted]"},
    {"card, arrows", "4111\u21921111\u21921111\u21921111", "[redacted]"},
    {"card, groups in brackets", "(4111) (1111) (1111) (1111)", "([redacted])"},
    {"card, five blanks", "4111     1111     1111     1111", "[redacted]"},
    {"card, tabs", "4111\t\t1111\t1111\t\t1111", "[redacted]"},
    {"card, one group a line", "4111\n1111\n1111\n1111", "[redacted]"},
    {"Mastercard, one group a line", "5500\r\n0000\r\n0000\r\n0004", "[redacted]"},
    {"card, lone carriage return", "4111 1111\r1111 1111", "[redacted]"},
    {"card, carriage returns between groups", "4111\r1111\r1111\r1111", "[redacted]"},
    {"card, quoted over two lines", "> 4111 1111\n> 1111 1111", "> [redacted]"},
    {"card, quoted twice after the break", "4111 1111 1111\n>> 1111", "[redacted]"},
    {"card, in table cells", "| 4111 | 1111 | 1111 | 1111 |", "| [redacted] |"},

    // Tokens broken by a carriage return, a blank line, indentation, quote
    // markers or table cells, or written in groups.
    {"token, lone carriage return", "sk-abcdefgh\rijklmnopqr", "[redacted]"},
    {"GitHub token, blank line", "ghp_abcdefghij\n\nklmnopqrst", "[redacted]"},
    {"Slack token, indented continuation", "xoxb-abcde\n        fghij", "[redacted]"},
    {"fine-grained token, quoted", "> github_pat_abcdefghij\n> klmnopqrstuv", "> [redacted]"},
    {"token, table cells", "| sk-abcdefgh | ijklmnopqr |", "| [redacted] |"},
    {"token, tab-separated cells", "ghp_abcdefghij\tklmnopqrst", "[redacted]"},
    {"token, rows of a table", "| ghp_abcdefghij |\n| klmnopqrst |", "| [redacted] |"},
    {"token over numbered lines, as an editor shows them", "4 Token sk-abcdefgh\n5 ijklmnopqr",
     "4 Token [redacted]"},
    {"AWS secret over numbered lines", "12 wJalrXUtnFEMI/K7MDENG\n13 bPxRfiCYEXAMPLEKEY", "12 [redacted]"},
    {"token in groups", "sk-abcd efgh ijkl mnop", "[redacted]"},
    {"GitHub token in groups", "ghp_abcde fghij klmno pqrst", "[redacted]"},
    {"AWS secret over cells", "| wJalrXUtnFEMI/K7MDENG | bPxRfiCYEXAMPLEKEY |", "| [redacted] |"},
    {"AWS secret, lone carriage return", "wJalrXUtnFEMIbKaMDENG\rbPxRfiCYzEXAMPLEKEY", "[redacted]"},
    {"AWS secret, indented continuation", "wJalrXUtnFEMI/K7MDENG\n    bPxRfiCYEXAMPLEKEY", "[redacted]"},

    // Access key ids glued after letters or spaced in groups.
    {"AWS key id glued after letters", "keyAKIAIOSFODNN7EXAMPLE", "key[redacted]"},
    {"AWS key id after a label", "aws:AKIAIOSFODNN7EXAMPLE", "aws:[redacted]"},
    {"AWS key id in groups", "AKIA IOSF ODNN 7EXA MPLE", "[redacted]"},
    {"AWS key id in hyphenated groups", "AKIA-IOSF-ODNN-7EXA-MPLE", "[redacted]"},
    {"AWS key id in uneven groups", "AKIA IOSFODNN 7EXAMPLE", "[redacted]"},

    // Invisible format characters of any kind and combining marks.
    {"token, interlinear annotation anchor", "sk-abcdefgh\uFFF9ijklmnopqr", "[redacted]"},
    {"token, Egyptian format joiner", "sk-abcdefgh\U00013430ijklmnopqr", "[redacted]"},
    {"token, musical format character", "ghp_abcdefghij\U0001D173klmnopqrst", "[redacted]"},
    {"AWS key id, Arabic number sign", "AKIA\u0600IOSFODNN7EXAMPLE", "[redacted]"},
    {"token, combining acute", "sk-abc\u0301defghijklmnopqr", "[redacted]"},
    {"card, enclosing circle", "4\u20DD111 1111 1111 1111", "[redacted]"},
    {"AWS key id, combining marks", "AK\u0308IA\u0323IOSFODNN7EXAMPLE", "[redacted]"},

    // Look-alike letters of other scripts, mathematical alphanumerics and
    // other compatibility forms, digits of other scripts.
    {"AWS key id, Cherokee A", "\u13AAKIAIOSFODNN7EXAMPLE", "[redacted]"},
    {"AWS key id, Lisu A", "\uA4EEKIAIOSFODNN7EXAMPLE", "[redacted]"},
    {"AWS key id, Greek capitals", "\u0391\u039A\u0399\u0391IOSFODNN7EXAMPLE", "[redacted]"},
    {"AWS key id, Cyrillic I", "AK\u0406A\u0406OSFODNN7EXAMPLE", "[redacted]"},
    {"Slack token, Armenian o", "x\u0585xb-abcdefghij", "[redacted]"},
    {"GitHub token, Cyrillic a in its body", "ghp_\u0430bcdefghijklmnopqrst", "[redacted]"},
    {"AWS key id, mathematical bold", "\U0001D400\U0001D40A\U0001D408\U0001D400IOSFODNN7EXAMPLE", "[redacted]"},
    {"token, mathematical monospace prefix", "\U0001D69C\U0001D694-abcdefghijklmnopqr", "[redacted]"},
    {"card, mathematical bold digits",
     "\U0001D7D2\U0001D7CF\U0001D7CF\U0001D7CF \U0001D7CF\U0001D7CF\U0001D7CF\U0001D7CF "
     "\U0001D7CF\U0001D7CF\U0001D7CF\U0001D7CF \U0001D7CF\U0001D7CF\U0001D7CF\U0001D7CF",
     "[redacted]"},
    {"card, circled digits",
     "\u2463\u2460\u2460\u2460 \u2460\u2460\u2460\u2460 \u2460\u2460\u2460\u2460 \u2460\u2460\u2460\u2460",
     "[redacted]"},
    {"card, Arabic-Indic digits",
     "\u0664\u0661\u0661\u0661 \u0661\u0661\u0661\u0661 \u0661\u0661\u0661\u0661 \u0661\u0661\u0661\u0661",
     "[redacted]"},

    // Private keys as hex dumps rather than PEM blocks.
    {"EC key as printed by a key tool",
     "priv:\n    4a:3b:9c:0d:1e:2f:5a:6b:7c:8d:9e:af:b0:c1:d2:e3:\n    f4:05:16:27:38:49:5a:6b:7c:8d:9e:af:b0:c1:d2:e3\n",
     "priv:\n    [redacted]\n"},
    {"key bytes as a hex dump",
     "00000000: 3082 04a4 0201 0a02 8201 0100 c53a 9f12\n00000010: 4b7e 11d0 aa5c 9e33 0f12 7c48 e9d1 62b0",
     "00000000: [redacted]\n00000010: [redacted]"},
    {"key bytes in pairs", "d4 1a 9f 3c 7b 22 e8 01 5c 6d 7e 8f 90 a1 b2 c3", "[redacted]"},
    {"key in words of eight hex digits", "4c0883a6 9102937d 6231471b 5dbb6204", "[redacted]"},
};

TEST(SensitiveTextRedactorTest, DisguisedSecretsAreRedactedAloneAndInProse) {
    const SensitiveTextRedactor redactor;
    const std::string before = "Please keep this safe: ";
    const std::string after = " and call me back.";
    for (const auto& secret : kDisguisedSecrets) {
        const auto alone = redactor.redactSensitiveText(secret.input);
        ASSERT_TRUE(alone) << secret.what;
        EXPECT_EQ(alone->text, secret.redacted) << secret.what;
        const auto inProse = redactor.redactSensitiveText(before + secret.input + after);
        ASSERT_TRUE(inProse) << secret.what;
        EXPECT_EQ(inProse->text, before + secret.redacted + after) << secret.what;
    }
}

TEST(SensitiveTextRedactorTest, OrdinaryProseStays) {
    const std::vector<std::string> prose{
        "Dates 2024/05/01 2024/05/02, 01.02.2024 - 05.06.2024 and 12.03.2024 13.03.2024.",
        "Call +44 20 7946 0958 or 555-123-4567; the office is open 9.00-17.30.",
        "Version 1.2.3.4 of libfoo-2.0 shipped; 192.168.100.200 answers.",
        "Order 1234.5678.9012.3456 is on its way.",  // fails the check digit
        "Prices: 1 234 567.89 and 9 876 543.21 euros.",
        "See ThisIsATestOfTheEmergencyBroadcastSystemNow and HTTPServerURLParserXMLHandlerJSONDecoder.",
        "The well-known-long-hyphenated-word-chain-of-many-words stays, as does SOME_LONG_CONSTANT_NAME_HERE.",
        "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 "
        "\u043C\u044F\u0433\u043A\u0438\u0445 \u0431\u0443\u043B\u043E\u043A.",
        "A zero\u200Bwidth space, no\u00A0break spaces and an en\u2013dash stay as typed.",
        "Ask\u00A0me at 10\u202F000\u202Fm, or email task-force@example.org.",
        "-----BEGIN PUBLIC KEY-----\nMIIBIjAN\n-----END PUBLIC KEY-----",
        "Dear team,\nthe report is ready.\nBest regards,\nAnna",
        "I asked about the risk-\nfree option and the desk-\nsharing plan.",
        "On 2024/01/15 we met; call +1 (555) 123-4567 or 555.123.4567 before 2024-01-16 14:30.",
        "Version 10.15.7 (build 19H2) replaces v2.4.1-rc.3 and 3.11.4.",
        "Budget per year:\n2023\n2024\n2025\n2026",  // a column of figures, not a wrapped card
        "To begin, the private key never leaves the machine; -----BEGIN PUBLIC\nKEY----- is fine.",
        "We asked the task-\nforce and the A\nteam.",
        // Near misses of the rules that join, group and fold.
        "Meeting at 10:30, 11:45 and 14:00; MAC 00:1a:2b:3c:4d:5e.",
        "Years:\n2019\n2020\n2021\n2022\n2023",
        "| Name | Role |\n| Anna | Design |",
        "> Thanks for the update.\n> Best, Anna",
        "End of sentence.  Next one starts here.  And another.",
        "| getUserName | setUserName |\n| HTTPServerURLParser | XMLHandlerJSONDecoder |",
        "config/settings2.json\nremained the same",
        "1 Hotel booking notes\n2 Card for the hotel\n3 Key for the hotel",
        "Labels ab cd ef ab cd ef ab cd ef ab cd ef ab cd ef ab stay.",
        "The sk-learn package is a sk-learn  thing; AKIA is a prefix.",
        "Version 1.2.3-beta.4 | build 20240501 | commit a1b2c3d",
        "Let \U0001D431 = \U0001D7D0 and \U0001D466 = \u2462.",
        "Cre\u0300me bru\u0302le\u0301e, na\u00EFve caf\u00E9 \u2014 \u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1.",
        "Call 0800\u00B7123\u00B74567 or 030 1234 5678.",
    };
    const SensitiveTextRedactor redactor;
    for (const auto& text : prose) {
        const auto result = redactor.redactSensitiveText(text, 3);
        ASSERT_TRUE(result) << text;
        EXPECT_EQ(result->text, text);
        EXPECT_EQ(result->caretOffset, 3) << text;
    }
}

// Every class of secret written by another spelling: digit groups parted
// by letters, entity names or long separators or grouped other than in
// fours; tokens whose punctuation cleaning made blanks, in split groups; a
// look-alike letter anywhere in a token; keys in other notations; a card
// encoded; letters text recognition takes for digits. Each is redacted
// whole, alone and inside prose, where the prose stays as it was.
TEST(SensitiveTextRedactorTest, SecretsByAnotherSpellingAreRedactedWholeAloneAndInProse) {
    const SensitiveTextRedactor redactor;
    const std::string before = "Please keep this safe: ";
    const std::string after = " and call me back.";
    for (const auto& secret : testing::secretsByAnotherSpelling()) {
        const auto alone = redactor.redactSensitiveText(secret.written);
        ASSERT_TRUE(alone) << secret.what;
        EXPECT_EQ(alone->text, secret.redacted) << secret.what;
        const auto inProse = redactor.redactSensitiveText(before + secret.written + after);
        ASSERT_TRUE(inProse) << secret.what;
        EXPECT_EQ(inProse->text, before + secret.redacted + after) << secret.what;
    }
}

TEST(SensitiveTextRedactorTest, OrdinaryNumbersWordsAndIdentifiersStay) {
    const SensitiveTextRedactor redactor;
    for (const std::string& text : testing::ordinaryTexts()) {
        const auto result = redactor.redactSensitiveText(text);
        ASSERT_TRUE(result) << text;
        EXPECT_EQ(result->text, text);
    }
}

// The card pattern replaces every run it matches, whether or not it is a
// card, as its rule says; a card found only through the foldings (other
// separators, grouping, encodings, look-alikes) must pass the Luhn check.
TEST(SensitiveTextRedactorTest, TheCardPatternTakesWhatItMatchesWhileFoldedCardsMustPassTheLuhnCheck) {
    const std::vector<std::pair<std::string, std::string>> cases{
        // The card pattern's own runs: 13 to 19 digits, single blanks or
        // hyphens between them.
        {"ISBN 978-3-16-148410-0", "ISBN [redacted]"},
        {"Order 1234 5678 9012 3456", "Order [redacted]"},
        {"Order 1234567890123", "Order [redacted]"},
        // The same digits by another spelling: only a card that passes the
        // check (and, parted otherwise than cards are printed, begins as a
        // card network's numbers do).
        {"ISBN 978–3–16–148410–0", "ISBN 978–3–16–148410–0"},
        {"Order 1234.5678.9012.3456", "Order 1234.5678.9012.3456"},
        {"Order 4111.1111.1111.1112", "Order 4111.1111.1111.1112"},
        {"Order 4111.1111.1111.1111", "Order [redacted]"},
        {"Order 411.111.111.111.1112", "Order 411.111.111.111.1112"},
        {"Order 411.111.111.111.1111", "Order [redacted]"},
        {"Order 1111x1111x1111x1117", "Order 1111x1111x1111x1117"},
        {"Order NDIyMjIyMjIyMjIyMw==", "Order NDIyMjIyMjIyMjIyMw=="},
    };
    const SensitiveTextRedactor redactor;
    for (const auto& [input, expected] : cases) {
        const auto result = redactor.redactSensitiveText(input);
        ASSERT_TRUE(result) << input;
        EXPECT_EQ(result->text, expected) << input;
    }
}

TEST(SensitiveTextRedactorTest, HiddenCharactersAroundASecretMapBackOntoTheText) {
    // The secret is replaced where it stands: a hidden character before it
    // stays, one inside or right after it goes with it, and the caret counts
    // the text's own UTF-16 units.
    const std::string input = "x\u00A0\u200Bsk-abcdefgh\u200Bijklmnopqr\u200B y\U0001F600";
    const SensitiveTextRedactor redactor;
    const auto atEnd =
        redactor.redactSensitiveText(input, static_cast<std::int64_t>(platform::text::utf16Length(input)));
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(atEnd->text, "x\u00A0\u200B[redacted] y\U0001F600");
    EXPECT_EQ(atEnd->caretOffset, static_cast<std::int64_t>(platform::text::utf16Length(atEnd->text)));
    const auto inside = redactor.redactSensitiveText(input, 8);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->caretOffset, 13);  // just after "[redacted]"
    const auto before = redactor.redactSensitiveText(input, 3);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->caretOffset, 3);
}

TEST(SensitiveTextRedactorTest, CaretFollowsTheEdits) {
    // "ab sk-abcdefghijklmnopqr cd": the token spans UTF-16 offsets 3 to 24.
    const std::string input = "ab sk-abcdefghijklmnopqr cd";
    struct Case {
        std::int64_t caret;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {0, 0},    // before the match
        {3, 3},    // at its start: stays before it
        {10, 13},  // inside: just after "[redacted]"
        {24, 13},  // at its end: just after the replacement
        {26, 15},  // after it: shifted by the change of length
    };
    const SensitiveTextRedactor redactor;
    for (const auto& c : cases) {
        const auto result = redactor.redactSensitiveText(input, c.caret);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text, "ab [redacted] cd");
        EXPECT_EQ(result->caretOffset, c.expected) << c.caret;
    }
    // Offsets count UTF-16 units: the emoji before the token is two.
    const auto emoji = redactor.redactSensitiveText("\U0001F600 4111 1111 1111 1111 x", 23);
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->text, "\U0001F600 [redacted] x");
    EXPECT_EQ(emoji->caretOffset, 14);
    // Nothing to redact: text and caret unchanged.
    EXPECT_EQ(redactor.redactSensitiveText("plain", 4), (RedactedText{"plain", 4}));
    // Several offsets move in one redaction, each as the caret would.
    std::vector<std::int64_t> offsets;
    std::vector<std::int64_t> moved;
    for (const auto& c : cases) {
        offsets.push_back(c.caret);
        moved.push_back(c.expected);
    }
    EXPECT_EQ(redactor.redactSensitiveTextKeepingOffsets(input, offsets),
              (RedactedTextWithOffsets{"ab [redacted] cd", moved}));
}

TEST(SensitiveTextRedactorTest, HistoryTextIsRedactedCappedAndTrimmed) {
    const SensitiveTextRedactor redactor;
    // A secret across the caret is redacted whole; the typed length then
    // runs to the end of the "[redacted]".
    auto straddling = redactor.sanitizedHistoryText("  token sk-abcdefgh", "ijklmnopqr and more  \n");
    ASSERT_TRUE(straddling);
    EXPECT_EQ(straddling->text, "token [redacted] and more");
    EXPECT_EQ(straddling->typedLength, 16);

    auto capped = redactor.sanitizedHistoryText(std::string(11000, 'a'), std::string(3000, 'b'));
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->text, std::string(10000, 'a') + std::string(2000, 'b'));
    EXPECT_EQ(capped->typedLength, 10000);

    auto onlySpaceAfter = redactor.sanitizedHistoryText("Dear team,  \n", " \n ");
    ASSERT_TRUE(onlySpaceAfter);
    EXPECT_EQ(onlySpaceAfter->text, "Dear team,");
    EXPECT_EQ(onlySpaceAfter->typedLength, 10);

    // Leading white space of the tail stays even when the head is empty.
    EXPECT_EQ(redactor.sanitizedHistoryText("", "  next"), (SanitizedHistoryText{"  next", 0}));
}

TEST(SensitiveTextRedactorTest, FailsClosedWhenAPatternDoesNotCompile) {
    auto patterns = SensitiveTextRedactor::standardPatterns();
    patterns.push_back({"brokenPattern", "(unclosed[", SensitiveTextRedactor::Replacement::always});
    const SensitiveTextRedactor redactor(patterns);
    EXPECT_FALSE(redactor.isUsable());
    ASSERT_EQ(redactor.compileErrors().size(), 1u);
    EXPECT_TRUE(redactor.compileErrors()[0].starts_with("brokenPattern: "));
    EXPECT_EQ(redactor.redactSensitiveText("nothing secret"), std::nullopt);
    EXPECT_EQ(redactor.sanitizedHistoryText("nothing", " secret"), std::nullopt);
}

TEST(SensitiveTextRedactorTest, FailsClosedWhenMatchingFails) {
    // A backtracking pattern that outgrows the matcher's stack on a long
    // text: the match fails part-way and nothing is answered.
    const SensitiveTextRedactor redactor({{"deepPattern", "(a|b)*c", SensitiveTextRedactor::Replacement::always}});
    ASSERT_TRUE(redactor.isUsable());
    EXPECT_EQ(redactor.redactSensitiveText("abac")->text, "[redacted]");
    std::string deep;
    for (int i = 0; i < 1000000; ++i) deep += "ab";
    EXPECT_EQ(redactor.redactSensitiveText(deep + "c"), std::nullopt);
}

}  // namespace
}  // namespace dravel
