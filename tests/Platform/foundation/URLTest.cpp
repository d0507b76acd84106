#include "Platform/foundation/URL.h"

#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

using Chars = URL::Characters;
using Kind = URLError::Kind;
using OptView = std::optional<std::string_view>;

struct Parsed {
    const char* text;
    Chars characters;
    std::string_view scheme;
    bool hasAuthority;
    OptView user;
    OptView password;
    std::string_view host;
    std::optional<std::uint16_t> port;
    std::string_view path;
    OptView query;
    OptView fragment;
};

TEST(URLTest, SplitsIntoComponents) {
    const auto strict = Chars::strict;
    const auto lenient = Chars::lenient;
    const auto none = std::nullopt;
    const Parsed rows[] = {
        // Ordinary addresses; the scheme is lower-cased, the host kept as typed.
        {"https://example.com", strict, "https", true, none, none, "example.com", none, "", none, none},
        {"HTTPS://Docs.Example.COM/a/b?x=1&y=2#top", strict, "https", true, none, none, "Docs.Example.COM", none,
         "/a/b", "x=1&y=2", "top"},
        {"svn+ssh.v2-x://h/", strict, "svn+ssh.v2-x", true, none, none, "h", none, "/", none, none},
        // Ports: up to 65535, leading zeros allowed within five digits; an empty port is none.
        {"http://h:8080/p", strict, "http", true, none, none, "h", 8080, "/p", none, none},
        {"http://h:0", strict, "http", true, none, none, "h", 0, "", none, none},
        {"http://h:65535", strict, "http", true, none, none, "h", 65535, "", none, none},
        {"http://h:08080", strict, "http", true, none, none, "h", 8080, "", none, none},
        {"http://h:/p", strict, "http", true, none, none, "h", none, "/p", none, none},
        // User information up to the last "@", split at its first ":".
        {"http://u:p@h:1/", strict, "http", true, "u", "p", "h", 1, "/", none, none},
        {"http://u@h", strict, "http", true, "u", none, "h", none, "", none, none},
        {"http://@h", strict, "http", true, "", none, "h", none, "", none, none},
        {"http://u:@h", strict, "http", true, "u", "", "h", none, "", none, none},
        {"http://u:p:q@h", strict, "http", true, "u", "p:q", "h", none, "", none, none},
        {"http://a@b@h/", strict, "http", true, "a@b", none, "h", none, "/", none, none},
        {"http://u:p@[::1]:9/", strict, "http", true, "u", "p", "[::1]", 9, "/", none, none},
        // IPv6 literals keep their brackets.
        {"http://[::1]", strict, "http", true, none, none, "[::1]", none, "", none, none},
        {"http://[fe80::1:2]:443/x", strict, "http", true, none, none, "[fe80::1:2]", 443, "/x", none, none},
        {"http://[::ffff:10.0.0.1]/", strict, "http", true, none, none, "[::ffff:10.0.0.1]", none, "/", none, none},
        // References without a scheme, or without an authority.
        {"", strict, "", false, none, none, "", none, "", none, none},
        {"example.com", strict, "", false, none, none, "", none, "example.com", none, none},
        {"/a/b:c?q", strict, "", false, none, none, "", none, "/a/b:c", "q", none},
        {"//h.org/x", strict, "", true, none, none, "h.org", none, "/x", none, none},
        {"localhost:11434", strict, "localhost", false, none, none, "", none, "11434", none, none},
        {"mailto:a@b.org", strict, "mailto", false, none, none, "", none, "a@b.org", none, none},
        {"about:blank", lenient, "about", false, none, none, "", none, "blank", none, none},
        {"https:/x", strict, "https", false, none, none, "", none, "/x", none, none},
        // Empty hosts.
        {"file:///etc/passwd", strict, "file", true, none, none, "", none, "/etc/passwd", none, none},
        {"https://", strict, "https", true, none, none, "", none, "", none, none},
        {"https://:443/f", strict, "https", true, none, none, "", 443, "/f", none, none},
        {"http://u@/", strict, "http", true, "u", none, "", none, "/", none, none},
        // Delimiters count even with nothing after them; "?" may stand in the query and fragment.
        {"http://h/?", strict, "http", true, none, none, "h", none, "/", "", none},
        {"http://h#", strict, "http", true, none, none, "h", none, "", none, ""},
        {"http://h?a?b#c?d/e", strict, "http", true, none, none, "h", none, "", "a?b", "c?d/e"},
        {"http://h/p#f?g", strict, "http", true, none, none, "h", none, "/p", none, "f?g"},
        // Percent escapes are kept as typed.
        {"http://ex%41mple.com/a%20b?q=%2F#%7E", strict, "http", true, none, none, "ex%41mple.com", none, "/a%20b",
         "q=%2F", "%7E"},
        // Odd characters, as far as each mode lets them stand.
        {"http://h/!$&'()*+,;=:@-._~", strict, "http", true, none, none, "h", none, "/!$&'()*+,;=:@-._~", none, none},
        {"https://h/search?f[a]=1|2{}#x#y", lenient, "https", true, none, none, "h", none, "/search", "f[a]=1|2{}",
         "x#y"},
        {"https://b\xC3\xBC" "cher.de/\xC3\xA4?%zz", lenient, "https", true, none, none, "b\xC3\xBC" "cher.de", none,
         "/\xC3\xA4", "%zz", none},
        {"https://h/100%", lenient, "https", true, none, none, "h", none, "/100%", none, none},
        {"http://[x@h/", lenient, "http", true, "[x", none, "h", none, "/", none, none},
    };
    for (const Parsed& row : rows) {
        SCOPED_TRACE(row.text);
        const auto url = URL::parse(row.text, row.characters);
        ASSERT_TRUE(url.has_value()) << url.error().description() << " at " << url.error().byteOffset;
        EXPECT_EQ(url->string(), row.text);
        EXPECT_EQ(url->scheme(), row.scheme);
        EXPECT_EQ(url->hasAuthority(), row.hasAuthority);
        EXPECT_EQ(url->user(), row.user);
        EXPECT_EQ(url->password(), row.password);
        EXPECT_EQ(url->host(), row.host);
        EXPECT_EQ(url->port(), row.port);
        EXPECT_EQ(url->path(), row.path);
        EXPECT_EQ(url->query(), row.query);
        EXPECT_EQ(url->fragment(), row.fragment);
        // Every lenient address that parses strictly parses the same way.
        if (row.characters == Chars::strict) {
            const auto leniently = URL::parse(row.text, Chars::lenient);
            ASSERT_TRUE(leniently.has_value());
            EXPECT_EQ(leniently->host(), row.host);
            EXPECT_EQ(leniently->path(), row.path);
        }
    }
}

struct Refused {
    const char* text;
    Chars characters;
    Kind kind;
    std::size_t byteOffset;
};

TEST(URLTest, RefusesMalformedTextWithTheFaultAndItsPlace) {
    const auto strict = Chars::strict;
    const auto lenient = Chars::lenient;
    const Refused rows[] = {
        // Characters no address holds as they stand.
        {"http://exa mple.com", strict, Kind::invalidCharacter, 10},
        {"http://exa mple.com", lenient, Kind::invalidCharacter, 10},
        {"https://h\n", lenient, Kind::invalidCharacter, 9},
        {"https://h/\x7F", lenient, Kind::invalidCharacter, 10},
        {"http://h/<x>", strict, Kind::invalidCharacter, 9},
        {"http://h/a|b", strict, Kind::invalidCharacter, 10},
        {"http://h/\xC3\xA4", strict, Kind::invalidCharacter, 9},
        {"http://h/#a#b", strict, Kind::invalidCharacter, 11},
        {"http://h/a[1]", strict, Kind::invalidCharacter, 10},
        {"http://h/?f[a]=1", strict, Kind::invalidCharacter, 11},
        {"http://h/#[x]", strict, Kind::invalidCharacter, 10},
        {"http://[u]@h/", strict, Kind::invalidCharacter, 7},
        // Percent signs that start no escape.
        {"http://h/%zz", strict, Kind::invalidPercentEscape, 9},
        {"http://h/%4", strict, Kind::invalidPercentEscape, 9},
        {"http://h/%", strict, Kind::invalidPercentEscape, 9},
        // A ":" before the first "/" that does not end a scheme.
        {"1http://x", strict, Kind::invalidScheme, 0},
        {"1http://x", lenient, Kind::invalidScheme, 0},
        {"://h", strict, Kind::invalidScheme, 0},
        {"ht_tp://h", lenient, Kind::invalidScheme, 2},
        {"1.2.3.4:80", strict, Kind::invalidScheme, 0},
        // Hosts: brackets hold an IPv6 address and nothing else.
        {"http://[::1", strict, Kind::invalidHost, 7},
        {"http://[]/", lenient, Kind::invalidHost, 7},
        {"http://[garbage]/", lenient, Kind::invalidHost, 7},
        {"http://[1.2.3.4]/", strict, Kind::invalidHost, 7},
        {"http://[::1]x/", strict, Kind::invalidHost, 12},
        {"http://a]b/", lenient, Kind::invalidHost, 8},
        // Ports.
        {"http://h:80a/", strict, Kind::invalidPort, 9},
        {"http://h:65536/", strict, Kind::invalidPort, 9},
        {"http://h:000080/", lenient, Kind::invalidPort, 9},
        {"http://h:-1/", strict, Kind::invalidPort, 9},
        {"http://h:1:2/", strict, Kind::invalidPort, 9},
        {"http://[::1]:x/", strict, Kind::invalidPort, 13},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.text);
        const auto url = URL::parse(row.text, row.characters);
        ASSERT_FALSE(url.has_value()) << url->host();
        EXPECT_EQ(url.error().kind, row.kind);
        EXPECT_EQ(url.error().byteOffset, row.byteOffset);
        EXPECT_FALSE(url.error().description().empty());
    }
}

TEST(URLTest, HostsForComparisonAreUnbracketedDecodedAndLowerCased) {
    const std::tuple<const char*, std::string_view, std::string> rows[] = {
        {"https://WWW.Example.COM/", "WWW.Example.COM", "www.example.com"},
        {"http://[FE80::A]:8/", "FE80::A", "fe80::a"},
        {"http://ex%41mple.com/", "ex%41mple.com", "example.com"},
        {"http://%4a.org%zz/", "%4a.org%zz", "j.org%zz"},
        {"http://B\xC3\x9C" "CHER.de/", "B\xC3\x9C" "CHER.de", "b\xC3\xBC" "cher.de"},
        {"file:///x", "", ""},
    };
    for (const auto& [text, unbracketed, lowercased] : rows) {
        SCOPED_TRACE(text);
        const auto url = URL::parse(text, URL::Characters::lenient);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->unbracketedHost(), unbracketed);
        EXPECT_EQ(url->lowercasedHost(), lowercased);
    }
}

TEST(URLTest, PortTextIsKeptAsTyped) {
    EXPECT_EQ(URL::parse("http://h:08080/")->portText(), "08080");
    EXPECT_EQ(URL::parse("http://[::1]:9")->portText(), "9");
    EXPECT_EQ(URL::parse("http://h:/")->portText(), "");
    EXPECT_EQ(URL::parse("http://h/")->portText(), "");
}

TEST(URLTest, PercentDecodingLeavesLoneSignsAlone) {
    const std::pair<std::string_view, std::string> rows[] = {
        {"a%20b", "a b"}, {"%2f%2F", "//"}, {"%E2%82%AC", "\xE2\x82\xAC"}, {"100%", "100%"},
        {"%4", "%4"},     {"%zz%41", "%zzA"}, {"%%41", "%A"},               {"", ""},
    };
    for (const auto& [encoded, decoded] : rows) EXPECT_EQ(URL::percentDecoded(encoded), decoded) << encoded;
}

TEST(URLTest, ReplacingTheQueryKeepsEverythingElseAsTyped) {
    const std::tuple<const char*, std::optional<std::string_view>, const char*> rows[] = {
        {"HTTPS://h/p", "a=1", "HTTPS://h/p?a=1"},
        {"https://h/p?old#top", "new", "https://h/p?new#top"},
        {"https://h/p?old#top", std::nullopt, "https://h/p#top"},
        {"https://h/p?", std::nullopt, "https://h/p"},
        {"https://h/p#f?g", "q", "https://h/p?q#f?g"},
        {"https://h/p#", "", "https://h/p?#"},
        {"", "x", "?x"},
    };
    for (const auto& [text, query, expected] : rows) {
        SCOPED_TRACE(text);
        const auto url = URL::parse(text);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->replacingQuery(query), expected);
    }
}

TEST(URLTest, ACopyKeepsItsComponents) {
    std::string text = "https://u@h.org:81/p?q#f";
    std::optional<URL> copy;
    {
        const auto parsed = URL::parse(text);
        ASSERT_TRUE(parsed.has_value());
        copy = *parsed;
    }
    text.assign(text.size(), 'x');
    EXPECT_EQ(copy->user(), "u");
    EXPECT_EQ(copy->host(), "h.org");
    EXPECT_EQ(copy->port(), 81);
    EXPECT_EQ(copy->path(), "/p");
    EXPECT_EQ(copy->query(), "q");
    EXPECT_EQ(copy->fragment(), "f");
}

}  // namespace
}  // namespace dravel::platform
