#include "manifest/url_pattern.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace tovik::manifest {

namespace {

constexpr std::size_t index_of(UrlComponent c) {
    return static_cast<std::size_t>(c);
}

enum class TokenKind { Char, EscapedChar, Name, Asterisk, Modifier, Open, Close, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t index = 0; // where the token starts in the input
    std::string value;     // the character, the escaped character, or the group's name
};

bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// Errors are worded without the pattern; compile() puts it in front.
Result<std::vector<Token>> tokenize(std::string_view input) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < input.size()) {
        char c = input[i];
        Token token{TokenKind::Char, i, std::string(1, c)};
        std::size_t length = 1;
        if (c == '*') {
            token.kind = TokenKind::Asterisk;
        } else if (c == '?' || c == '+') {
            token.kind = TokenKind::Modifier;
        } else if (c == '{') {
            token.kind = TokenKind::Open;
        } else if (c == '}') {
            token.kind = TokenKind::Close;
        } else if (c == '(') {
            return Error::message("regexp groups \"(...)\" are not supported");
        } else if (c == '\\') {
            if (i + 1 == input.size())
                return Error::message("\"\\\" at the end escapes nothing");
            token.kind = TokenKind::EscapedChar;
            token.value = std::string(1, input[i + 1]);
            length = 2;
        } else if (c == ':' && i + 1 < input.size() && is_name_start(input[i + 1])) {
            std::size_t end = i + 1;
            while (end < input.size() && is_name_char(input[end]))
                ++end;
            token.kind = TokenKind::Name;
            token.value = std::string(input.substr(i + 1, end - i - 1));
            length = end - i;
        }
        tokens.push_back(std::move(token));
        i += length;
    }
    tokens.push_back(Token{TokenKind::End, input.size(), {}});
    return tokens;
}

// Splits a constructor string into its component strings, after the standard's constructor string
// parser. With "(" refused by the tokenizer and "{" refused later, no group is ever open here.
class ComponentSplitter {
  public:
    enum class State {
        Init,
        Protocol,
        Authority,
        Username,
        Password,
        Hostname,
        Port,
        Pathname,
        Search,
        Hash,
        Done
    };

    ComponentSplitter(std::string_view input, const std::vector<Token>& tokens)
        : input_(input), tokens_(tokens) {}

    // `protocol_is_special` tells whether a protocol pattern can match a special scheme.
    template <typename SpecialTest>
    Result<std::array<std::optional<std::string>, url_component_count>>
    split(SpecialTest protocol_is_special) {
        while (index_ < tokens_.size()) {
            increment_ = 1;
            if (tokens_[index_].kind == TokenKind::End) {
                if (state_ == State::Init) {
                    rewind();
                    if (is_hash_prefix())
                        change_state(State::Hash, 1);
                    else if (is_search_prefix())
                        change_state(State::Search, 1);
                    else
                        change_state(State::Pathname, 0);
                    index_ += increment_;
                    continue;
                }
                if (state_ == State::Authority) {
                    rewind_and_set(State::Hostname);
                    index_ += increment_;
                    continue;
                }
                change_state(State::Done, 0);
                break;
            }
            switch (state_) {
            case State::Init:
                if (is_plain(index_, ':'))
                    rewind_and_set(State::Protocol);
                break;
            case State::Protocol:
                if (is_plain(index_, ':')) {
                    auto special = protocol_is_special(component_text());
                    if (!special)
                        return std::move(special).error();
                    protocol_special_ = *special;
                    State next = State::Pathname;
                    std::size_t skip = 1;
                    if (is_plain(index_ + 1, '/') && is_plain(index_ + 2, '/')) {
                        next = State::Authority;
                        skip = 3;
                    } else if (protocol_special_) {
                        next = State::Authority;
                    }
                    change_state(next, skip);
                }
                break;
            case State::Authority:
                if (is_plain(index_, '@'))
                    rewind_and_set(State::Username);
                else if (is_plain(index_, '/') || is_search_prefix() || is_hash_prefix())
                    rewind_and_set(State::Hostname);
                break;
            case State::Username:
                if (is_plain(index_, ':'))
                    change_state(State::Password, 1);
                else if (is_plain(index_, '@'))
                    change_state(State::Hostname, 1);
                break;
            case State::Password:
                if (is_plain(index_, '@'))
                    change_state(State::Hostname, 1);
                break;
            case State::Hostname:
                if (is_plain(index_, '['))
                    ++ipv6_depth_;
                else if (is_plain(index_, ']'))
                    --ipv6_depth_;
                else if (is_plain(index_, ':') && ipv6_depth_ == 0)
                    change_state(State::Port, 1);
                else if (is_plain(index_, '/'))
                    change_state(State::Pathname, 0);
                else if (is_search_prefix())
                    change_state(State::Search, 1);
                else if (is_hash_prefix())
                    change_state(State::Hash, 1);
                break;
            case State::Port:
                if (is_plain(index_, '/'))
                    change_state(State::Pathname, 0);
                else if (is_search_prefix())
                    change_state(State::Search, 1);
                else if (is_hash_prefix())
                    change_state(State::Hash, 1);
                break;
            case State::Pathname:
                if (is_search_prefix())
                    change_state(State::Search, 1);
                else if (is_hash_prefix())
                    change_state(State::Hash, 1);
                break;
            case State::Search:
                if (is_hash_prefix())
                    change_state(State::Hash, 1);
                break;
            case State::Hash:
            case State::Done:
                break;
            }
            index_ += increment_;
        }
        if (result_[index_of(UrlComponent::Hostname)] && !result_[index_of(UrlComponent::Port)])
            result_[index_of(UrlComponent::Port)] = "";
        return result_;
    }

  private:
    static std::optional<UrlComponent> component_of(State state) {
        switch (state) {
        case State::Protocol:
            return UrlComponent::Protocol;
        case State::Username:
            return UrlComponent::Username;
        case State::Password:
            return UrlComponent::Password;
        case State::Hostname:
            return UrlComponent::Hostname;
        case State::Port:
            return UrlComponent::Port;
        case State::Pathname:
            return UrlComponent::Pathname;
        case State::Search:
            return UrlComponent::Search;
        case State::Hash:
            return UrlComponent::Hash;
        default:
            return std::nullopt;
        }
    }

    const Token& token_at(std::size_t i) const { return tokens_[std::min(i, tokens_.size() - 1)]; }

    // A character that separates components: written as itself or escaped, never a group.
    bool is_plain(std::size_t i, char c) const {
        const Token& token = token_at(i);
        return (token.kind == TokenKind::Char || token.kind == TokenKind::EscapedChar) &&
               token.value.size() == 1 && token.value[0] == c;
    }
    bool is_hash_prefix() const { return is_plain(index_, '#'); }
    // "?" right after a group or "*" is that group's modifier, not the start of the query.
    bool is_search_prefix() const {
        const Token& token = token_at(index_);
        if (is_plain(index_, '?'))
            return true;
        if (token.value != "?")
            return false;
        if (index_ == 0)
            return true;
        TokenKind previous = tokens_[index_ - 1].kind;
        return previous != TokenKind::Name && previous != TokenKind::Asterisk &&
               previous != TokenKind::Close;
    }

    std::string component_text() const {
        std::size_t start = token_at(component_start_).index;
        std::size_t end = token_at(index_).index;
        return std::string(input_.substr(start, end - start));
    }

    void rewind() {
        index_ = component_start_;
        increment_ = 0;
    }
    void rewind_and_set(State state) {
        rewind();
        state_ = state;
    }

    bool is_between(State state, State first, State last) const {
        return static_cast<int>(state) >= static_cast<int>(first) &&
               static_cast<int>(state) <= static_cast<int>(last);
    }

    void change_state(State next, std::size_t skip) {
        if (auto component = component_of(state_))
            result_[index_of(*component)] = component_text();
        auto& hostname = result_[index_of(UrlComponent::Hostname)];
        auto& pathname = result_[index_of(UrlComponent::Pathname)];
        auto& search = result_[index_of(UrlComponent::Search)];
        if (state_ != State::Init && next != State::Done) {
            if (is_between(state_, State::Protocol, State::Password) &&
                is_between(next, State::Port, State::Hash) && !hostname)
                hostname = "";
            if (is_between(state_, State::Protocol, State::Port) &&
                is_between(next, State::Search, State::Hash) && !pathname)
                pathname = protocol_special_ ? "/" : "";
            if (is_between(state_, State::Protocol, State::Pathname) && next == State::Hash &&
                !search)
                search = "";
        }
        state_ = next;
        index_ += skip;
        component_start_ = index_;
        increment_ = 0;
    }

    std::string_view input_;
    const std::vector<Token>& tokens_;
    std::array<std::optional<std::string>, url_component_count> result_;
    State state_ = State::Init;
    std::size_t index_ = 0;
    std::size_t component_start_ = 0;
    std::size_t increment_ = 1;
    int ipv6_depth_ = 0;
    bool protocol_special_ = false;
};

constexpr std::string_view special_schemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

enum class EncodeSet { Userinfo, Path, Query, Fragment };

bool needs_encoding(unsigned char c, EncodeSet set) {
    if (c <= 0x20 || c >= 0x7F)
        return true;
    auto among = [c](std::string_view chars) {
        return chars.find(static_cast<char>(c)) != chars.npos;
    };
    switch (set) {
    case EncodeSet::Fragment:
        return among("\"<>`");
    case EncodeSet::Query:
        return among("\"#<>'");
    case EncodeSet::Path:
        return among("\"#<>?`{}");
    case EncodeSet::Userinfo:
        return among("\"#<>?`{}/:;=@[\\]^|");
    }
    return false;
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (needs_encoding(c, set)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

bool is_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_host_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
}

bool is_scheme_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

enum class PartKind { Fixed, FullWildcard, Segment };

struct Part {
    PartKind kind = PartKind::Fixed;
    std::string text; // the fixed text, or the group's name
};

// One component's pattern: fixed text, "*" (any run, the empty one too) and named groups (a
// non-empty run without the separator).
struct ComponentMatcher {
    std::vector<Part> parts;
    char separator = 0; // what a named group cannot span; 0 for none

    bool matches(std::string_view value) const;
    bool is_literal() const {
        return parts.empty() || (parts.size() == 1 && parts[0].kind == PartKind::Fixed);
    }
    std::string literal_text() const { return parts.empty() ? std::string() : parts[0].text; }
};

bool ComponentMatcher::matches(std::string_view value) const {
    // The components of the table's patterns are all of these three shapes.
    if (parts.empty())
        return value.empty();
    if (parts.size() == 1 && parts[0].kind == PartKind::FullWildcard)
        return true;
    if (parts.size() == 1 && parts[0].kind == PartKind::Fixed)
        return value == parts[0].text;
    // memo[i * (n + 1) + p]: whether parts i.. match value[p..]; 0 unknown, 1 yes, 2 no.
    const std::size_t n = value.size();
    std::vector<std::uint8_t> memo((parts.size() + 1) * (n + 1), 0);
    auto match = [&](auto& self, std::size_t i, std::size_t p) -> bool {
        if (i == parts.size())
            return p == n;
        std::uint8_t& known = memo[i * (n + 1) + p];
        if (known != 0)
            return known == 1;
        bool ok = false;
        const Part& part = parts[i];
        switch (part.kind) {
        case PartKind::Fixed:
            ok = value.substr(p).starts_with(part.text) && self(self, i + 1, p + part.text.size());
            break;
        case PartKind::FullWildcard:
            for (std::size_t q = n + 1; q-- > p && !ok;)
                ok = self(self, i + 1, q);
            break;
        case PartKind::Segment:
            for (std::size_t q = p + 1; q <= n && !ok; ++q) {
                if (separator != 0 && value[q - 1] == separator)
                    break;
                ok = self(self, i + 1, q);
            }
            break;
        }
        known = ok ? 1 : 2;
        return ok;
    };
    return match(match, 0, 0);
}

// Parses one component string into parts; `canonical` turns each run of fixed text into the form
// the URL parser gives that component, or refuses it.
template <typename Canonical>
Result<ComponentMatcher> compile_parts(std::string_view text, Canonical canonical, char separator) {
    TRY_ASSIGN(std::vector<Token> tokens, tokenize(text));
    ComponentMatcher out;
    out.separator = separator;
    std::set<std::string> names;
    std::string pending;
    auto flush = [&]() -> Result<void> {
        if (pending.empty())
            return Ok{};
        TRY_ASSIGN(std::string fixed, canonical(pending));
        out.parts.push_back(Part{PartKind::Fixed, std::move(fixed)});
        pending.clear();
        return Ok{};
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        const Token& next = tokens[std::min(i + 1, tokens.size() - 1)];
        bool next_is_modifier =
            next.kind == TokenKind::Modifier || next.kind == TokenKind::Asterisk;
        switch (token.kind) {
        case TokenKind::Char:
        case TokenKind::EscapedChar:
            pending += token.value;
            break;
        case TokenKind::Name:
            if (next_is_modifier)
                return Error::message("modifier " + in_quotes(next.value) + " after " +
                                      in_quotes(":" + token.value) + " is not supported");
            if (!names.insert(token.value).second)
                return Error::message("group name " + in_quotes(":" + token.value) +
                                      " is used twice");
            TRY_VOID(flush());
            out.parts.push_back(Part{PartKind::Segment, token.value});
            break;
        case TokenKind::Asterisk:
            if (next_is_modifier)
                return Error::message("modifier " + in_quotes(next.value) +
                                      " after \"*\" is not supported");
            TRY_VOID(flush());
            out.parts.push_back(Part{PartKind::FullWildcard, {}});
            break;
        case TokenKind::Modifier:
            return Error::message(in_quotes(token.value) + " follows no group; write " +
                                  in_quotes("\\" + token.value) + " for the character itself");
        case TokenKind::Open:
        case TokenKind::Close:
            return Error::message("\"{...}\" groups are not supported");
        case TokenKind::End:
            break;
        }
    }
    TRY_VOID(flush());
    return out;
}

Result<ComponentMatcher> compile_protocol(std::string_view text) {
    return compile_parts(
        text,
        [](const std::string& fixed) -> Result<std::string> {
            std::string lower = ascii_lower(fixed);
            if (!is_scheme_text(lower))
                return Error::message("invalid scheme text " + in_quotes(fixed));
            return lower;
        },
        0);
}

bool can_match_special_scheme(const ComponentMatcher& protocol) {
    return std::any_of(std::begin(special_schemes), std::end(special_schemes),
                       [&](std::string_view s) { return protocol.matches(s); });
}

// `scheme` is the pattern's scheme when it is all literal.
Result<ComponentMatcher> compile_hostname(std::string_view text,
                                          const std::optional<std::string>& scheme) {
    TRY_ASSIGN(
        ComponentMatcher host,
        compile_parts(
            text, [](const std::string& fixed) -> Result<std::string> { return fixed; }, '.'));
    bool special_or_unknown =
        !scheme || std::find(std::begin(special_schemes), std::end(special_schemes), *scheme) !=
                       std::end(special_schemes);
    if (host.is_literal() && !host.parts.empty() && special_or_unknown) {
        // A whole host is canonicalised the way the URL parser does it, so that "127.1", an IPv6
        // literal or an IDN matches the address the webview reports.
        auto parsed = url::parse(scheme.value_or("https") + "://" + host.literal_text() + "/");
        if (!parsed || !parsed->host || parsed->host->empty())
            return Error::message("invalid hostname " + in_quotes(text));
        host.parts[0].text = ascii_lower(*parsed->host);
        return host;
    }
    for (Part& part : host.parts) {
        if (part.kind != PartKind::Fixed)
            continue;
        part.text = ascii_lower(part.text);
        if (!is_host_text(part.text))
            return Error::message("host text " + in_quotes(part.text) +
                                  " must be ASCII letters, digits, \"-\", \".\" or \"_\"");
    }
    return host;
}

Result<ComponentMatcher> compile_port(std::string_view text,
                                      const std::optional<std::string>& scheme) {
    TRY_ASSIGN(ComponentMatcher port,
               compile_parts(
                   text,
                   [](const std::string& fixed) -> Result<std::string> {
                       if (!is_digits(fixed))
                           return Error::message("invalid port text " + in_quotes(fixed));
                       return fixed;
                   },
                   0));
    if (!port.is_literal() || port.parts.empty())
        return port;
    const std::string& digits = port.parts[0].text;
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > 65535)
        return Error::message("invalid port " + in_quotes(text));
    // The URL parser elides the default port, so the pattern must too.
    if (scheme && default_port(*scheme) == value)
        port.parts.clear();
    else
        port.parts[0].text = std::to_string(value);
    return port;
}

using ComponentTexts = std::array<std::optional<std::string>, url_component_count>;

// Fills in what the constructor string leaves out: every component but the scheme may be absent.
void complete(ComponentTexts& texts) {
    for (UrlComponent c : {UrlComponent::Username, UrlComponent::Password, UrlComponent::Hostname,
                           UrlComponent::Port})
        if (!texts[index_of(c)])
            texts[index_of(c)] = "*";
    for (UrlComponent c : {UrlComponent::Pathname, UrlComponent::Search, UrlComponent::Hash}) {
        auto& text = texts[index_of(c)];
        if (!text || text->empty() || (c == UrlComponent::Pathname && *text == "/"))
            text = "*";
    }
}

std::string component_pattern_text(const ComponentMatcher& component) {
    std::string out;
    const std::vector<Part>& parts = component.parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        switch (part.kind) {
        case PartKind::FullWildcard:
            out += '*';
            break;
        case PartKind::Segment:
            out += ':' + part.text;
            break;
        case PartKind::Fixed:
            for (std::size_t k = 0; k < part.text.size(); ++k) {
                char c = part.text[k];
                bool glued_to_name =
                    k == 0 && i > 0 && parts[i - 1].kind == PartKind::Segment && is_name_char(c);
                if (glued_to_name || std::string_view("*?+{}():\\").find(c) != std::string::npos)
                    out += '\\';
                out += c;
            }
            break;
        }
    }
    return out;
}

} // namespace

struct UrlPattern::Components {
    std::array<ComponentMatcher, url_component_count> by_component;
};

Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string) {
    auto fail = [&](const Error& error) {
        return Error::message("invalid URL pattern " + in_quotes(constructor_string) + ": " +
                              error.text());
    };
    auto tokens = tokenize(constructor_string);
    if (!tokens)
        return fail(tokens.error());
    ComponentSplitter splitter(constructor_string, *tokens);
    auto split = splitter.split([](const std::string& protocol) -> Result<bool> {
        TRY_ASSIGN(ComponentMatcher compiled, compile_protocol(protocol));
        return can_match_special_scheme(compiled);
    });
    if (!split)
        return fail(split.error());
    ComponentTexts& texts = *split;
    if (!texts[index_of(UrlComponent::Protocol)])
        return fail(Error::message("a pattern must begin with a scheme, as in "
                                   "\"https://example.com\""));
    complete(texts);
    auto text_of = [&](UrlComponent c) -> const std::string& { return *texts[index_of(c)]; };

    auto components = std::make_shared<Components>();
    auto& out = components->by_component;
    auto protocol = compile_protocol(text_of(UrlComponent::Protocol));
    if (!protocol)
        return fail(protocol.error());
    std::optional<std::string> scheme;
    if (protocol->is_literal()) {
        scheme = protocol->literal_text();
        if (scheme->empty() || !(scheme->front() >= 'a' && scheme->front() <= 'z'))
            return fail(Error::message("invalid scheme " + in_quotes(*scheme)));
    }
    out[index_of(UrlComponent::Protocol)] = std::move(*protocol);

    auto encoded = [](EncodeSet set) {
        return [set](const std::string& fixed) -> Result<std::string> {
            return percent_encode(fixed, set);
        };
    };
    struct Step {
        UrlComponent which;
        EncodeSet encode_set;
        char separator;
    };
    for (Step step : {Step{UrlComponent::Username, EncodeSet::Userinfo, 0},
                      Step{UrlComponent::Password, EncodeSet::Userinfo, 0},
                      Step{UrlComponent::Pathname, EncodeSet::Path, '/'},
                      Step{UrlComponent::Search, EncodeSet::Query, 0},
                      Step{UrlComponent::Hash, EncodeSet::Fragment, 0}}) {
        auto compiled =
            compile_parts(text_of(step.which), encoded(step.encode_set), step.separator);
        if (!compiled)
            return fail(compiled.error());
        out[index_of(step.which)] = std::move(*compiled);
    }
    auto hostname = compile_hostname(text_of(UrlComponent::Hostname), scheme);
    if (!hostname)
        return fail(hostname.error());
    out[index_of(UrlComponent::Hostname)] = std::move(*hostname);
    auto port = compile_port(text_of(UrlComponent::Port), scheme);
    if (!port)
        return fail(port.error());
    out[index_of(UrlComponent::Port)] = std::move(*port);
    return UrlPattern(std::string(constructor_string), std::move(components));
}

bool UrlPattern::test(const url::Url& url) const {
    std::string port = url.port ? std::to_string(*url.port) : std::string();
    std::string hostname = ascii_lower(url.host.value_or(""));
    std::string pathname = url.pathname();
    const std::string_view values[url_component_count] = {
        url.scheme,
        url.username,
        url.password,
        hostname,
        port,
        pathname,
        url.query ? std::string_view(*url.query) : std::string_view(),
        url.fragment ? std::string_view(*url.fragment) : std::string_view(),
    };
    for (std::size_t i = 0; i < url_component_count; ++i)
        if (!components_->by_component[i].matches(values[i]))
            return false;
    return true;
}

std::string UrlPattern::component(UrlComponent which) const {
    return component_pattern_text(components_->by_component[index_of(which)]);
}

} // namespace tovik::manifest
