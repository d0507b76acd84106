#pragma once

// A URL or relative reference split into its components (RFC 3986):
//
//     scheme ":" "//" [ user [ ":" password ] "@" ] host [ ":" port ] path [ "?" query ] [ "#" fragment ]
//
// The URL keeps one copy of the text it was parsed from; every component is
// a view into that copy, as typed (percent escapes left alone), except the
// scheme, which is lower-cased. Presence of a delimiter counts even with
// nothing after it: "http://h/?" has an empty query, "http://@h" an empty user.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

struct URLError {
    enum class Kind {
        invalidCharacter,      // a character no URL may hold as it stands here
        invalidPercentEscape,  // a "%" not followed by two hexadecimal digits
        invalidScheme,         // text before the first ":" that is not a scheme
        invalidHost,           // a bracketed host that is not an IPv6 address, or a stray bracket in a host
        invalidPort,           // a port that is not one to five digits up to 65535
    };
    Kind kind = Kind::invalidCharacter;
    std::size_t byteOffset = 0;  // where in the text the fault lies
    std::string description() const;
};

class URL {
public:
    // Which characters the text may hold.
    enum class Characters {
        // RFC 3986 as written: ASCII letters, digits, "-._~", the delimiters
        // ":/?#[]@!$&'()*+,;=" and well-formed "%" escapes; brackets only
        // around an IP-literal host, "#" only once.
        strict,
        // As browsers show addresses: anything but controls, space and DEL.
        // Bytes of non-ASCII characters, brackets, a second "#" and a "%"
        // that starts no escape may stand in the user information, path,
        // query and fragment.
        lenient,
    };

    // The text split into components. In either mode a ":" before the first
    // "/", "?" or "#" must end a valid scheme, a host in brackets must be an
    // IPv6 address, and a port must be one to five digits no greater than
    // 65535 (an empty port after ":" counts as none). A reference without a
    // scheme, an authority without a host ("file:///tmp") and the empty text
    // all parse.
    static std::expected<URL, URLError> parse(std::string_view text, Characters characters = Characters::strict);

    // The text as given.
    std::string_view string() const { return text_; }

    // Lower-cased; empty when the text is a reference without a scheme.
    const std::string& scheme() const { return scheme_; }

    // True when "//" introduced an authority, even an empty one.
    bool hasAuthority() const { return hasAuthority_; }
    // The user information up to the last "@" of the authority, split at its
    // first ":"; never part of the host.
    std::optional<std::string_view> user() const { return view(user_); }
    std::optional<std::string_view> password() const { return view(password_); }
    // As typed, an IPv6 literal in its brackets ("[::1]"); empty without an
    // authority or when the authority names no host.
    std::string_view host() const { return view(host_).value_or(std::string_view{}); }
    // The host without the brackets of an IPv6 literal ("::1").
    std::string_view unbracketedHost() const;
    // The host for comparing with other hosts: unbracketed, percent escapes
    // decoded, lower-cased.
    std::string lowercasedHost() const;
    // The port's value; absent when the authority names none.
    std::optional<std::uint16_t> port() const { return port_; }
    // The port's digits as typed ("08080"); empty when it names none.
    std::string_view portText() const { return view(portText_).value_or(std::string_view{}); }

    std::string_view path() const { return view(path_).value_or(std::string_view{}); }
    std::optional<std::string_view> query() const { return view(query_); }
    std::optional<std::string_view> fragment() const { return view(fragment_); }

    // The text as given with its query replaced: "?" and `query` before the
    // fragment, or no "?" at all for an absent query.
    std::string replacingQuery(std::optional<std::string_view> query) const;

    // `text` with every "%" escape decoded to its byte; a "%" that starts no
    // escape stays as it is.
    static std::string percentDecoded(std::string_view text);
    // The file address of an absolute path ("file:///a%20b/c"): every byte
    // but letters, digits, "/", "-", ".", "_" and "~" escaped.
    static std::string fileAddress(std::string_view absolutePath);

private:
    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
        bool present = false;
    };
    std::optional<std::string_view> view(const Span& span) const {
        if (!span.present) return std::nullopt;
        return std::string_view(text_).substr(span.offset, span.length);
    }
    friend struct URLParser;

    std::string text_;
    std::string scheme_;
    bool hasAuthority_ = false;
    Span user_, password_, host_, portText_, path_, query_, fragment_;
    std::optional<std::uint16_t> port_;
};

}  // namespace dravel::platform
