// The lexer of resource scripts: numbers, strings, names and punctuation, with their places.
#include "token.h"

#include <cctype>
#include <cstring>

namespace velmora::rc {

namespace {

bool ident_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Length of the UTF-8 sequence at text[i] and its code point; 0 when it is malformed.
size_t decode_utf8(std::string_view text, size_t i, char32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    size_t len;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        len = 2;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        len = 3;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        len = 4;
    } else {
        return 0;
    }
    if (i + len > text.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

class Lexer {
public:
    Lexer(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    std::vector<Token> run() {
        check_encoding();
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        bool space = true;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                push(TokenKind::Newline, "\n", space);
                ++pos_;
                ++line_;
                space = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
                space = true;
            } else if (c == '\\' && next_is_line_end()) {
                skip_continuation();
                space = true;
            } else if (c == '/' && peek(1) == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
                space = true;
            } else if (c == '/' && peek(1) == '*') {
                skip_block_comment();
                space = true;
            } else if (c == '"') {
                lex_string(space);
                space = false;
            } else if ((c == 'L' || c == 'l') && peek(1) == '"') {
                ++pos_;
                lex_string(space);
                space = false;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                lex_number(space);
                space = false;
            } else if (ident_start(c)) {
                size_t start = pos_;
                while (pos_ < text_.size() && ident_char(text_[pos_]))
                    ++pos_;
                push(TokenKind::Identifier, std::string(text_.substr(start, pos_ - start)), space);
                space = false;
            } else {
                lex_punct(space);
                space = false;
            }
        }
        return std::move(tokens_);
    }

private:
    char peek(size_t ahead) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    SourceLocation here() const { return {file_, line_}; }
    [[noreturn]] void fail(const std::string& problem) const {
        throw CompileError(here(), problem);
    }

    Token& push(TokenKind kind, std::string text, bool space) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.space_before = space;
        t.where = here();
        tokens_.push_back(std::move(t));
        return tokens_.back();
    }

    void check_encoding() {
        int line = 1;
        for (size_t i = 0; i < text_.size();) {
            char32_t cp;
            size_t len = decode_utf8(text_, i, cp);
            if (len == 0)
                throw CompileError({file_, line}, "the text is not valid UTF-8");
            if (cp == '\n')
                ++line;
            i += len;
        }
    }

    bool next_is_line_end() const {
        return peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n');
    }
    void skip_continuation() {
        pos_ += peek(1) == '\r' ? 3 : 2;
        ++line_;
    }

    void skip_block_comment() {
        int start_line = line_;
        pos_ += 2;
        while (pos_ < text_.size()) {
            if (text_[pos_] == '*' && peek(1) == '/') {
                pos_ += 2;
                return;
            }
            if (text_[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        throw CompileError({file_, start_line}, "unterminated comment");
    }

    void lex_number(bool space) {
        size_t start = pos_;
        int64_t value = 0;
        int base = 10;
        if (text_[pos_] == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            base = 16;
            pos_ += 2;
        } else if (text_[pos_] == '0' && std::isdigit(static_cast<unsigned char>(peek(1)))) {
            base = 8;
        }
        size_t digits = 0;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            int d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
                d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            } else {
                break;
            }
            if (d >= base)
                fail("bad digit in number '" + spelled(start) + "'");
            value = value * base + d;
            if (value > 0xFFFFFFFFLL)
                fail("number '" + spelled(start) + "' is too large");
            ++digits;
            ++pos_;
        }
        if (base == 16 && digits == 0)
            fail("bad number '" + spelled(start) + "'");
        bool long_suffix = false;
        while (pos_ < text_.size() && std::strchr("lLuU", text_[pos_]) && text_[pos_] != '\0') {
            if (text_[pos_] == 'l' || text_[pos_] == 'L')
                long_suffix = true;
            ++pos_;
        }
        if (pos_ < text_.size() && ident_char(text_[pos_])) {
            while (pos_ < text_.size() && ident_char(text_[pos_]))
                ++pos_;
            fail("bad number '" + spelled(start) + "'");
        }
        Token& t = push(TokenKind::Number, spelled(start), space);
        t.number = value;
        t.long_suffix = long_suffix;
    }
    std::string spelled(size_t start) const {
        size_t end = pos_;
        while (end < text_.size() && ident_char(text_[end]))
            ++end;
        return std::string(text_.substr(start, end - start));
    }

    void lex_string(bool space) {
        SourceLocation start = here();
        ++pos_;  // opening quote
        std::u16string value;
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                throw CompileError(start, "unterminated string");
            }
            char c = text_[pos_];
            if (c == '"') {
                if (peek(1) == '"') {  // "" stands for one quote
                    value.push_back(u'"');
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (c == '\\') {
                lex_escape(value);
                continue;
            }
            char32_t cp;
            size_t len = decode_utf8(text_, pos_, cp);
            append_utf16(value, cp);
            pos_ += len;
        }
        Token& t = push(TokenKind::String, "\"", space);
        t.value = std::move(value);
        t.where = start;
    }

    void lex_escape(std::u16string& value) {
        char e = peek(1);
        pos_ += 2;
        switch (e) {
            case 'n':
                value.push_back(u'\n');
                return;
            case 'r':
                value.push_back(u'\r');
                return;
            case 't':
                value.push_back(u'\t');
                return;
            case 'a':
                value.push_back(u'\a');
                return;
            case 'b':
                value.push_back(u'\b');
                return;
            case 'f':
                value.push_back(u'\f');
                return;
            case 'v':
                value.push_back(u'\v');
                return;
            case '\\':
                value.push_back(u'\\');
                return;
            case '"':
                value.push_back(u'"');
                return;
            case '\'':
                value.push_back(u'\'');
                return;
            case '?':
                value.push_back(u'?');
                return;
            case 'x':
            case 'X': {
                unsigned v = 0;
                int n = 0;
                while (n < 4 && std::isxdigit(static_cast<unsigned char>(peek(0)))) {
                    char h = static_cast<char>(std::tolower(static_cast<unsigned char>(peek(0))));
                    v = v * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
                    ++pos_;
                    ++n;
                }
                if (n == 0)
                    fail("\\x without hexadecimal digits in a string");
                value.push_back(static_cast<char16_t>(v));
                return;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned v = static_cast<unsigned>(e - '0');
                    for (int n = 1; n < 3 && peek(0) >= '0' && peek(0) <= '7'; ++n) {
                        v = v * 8 + static_cast<unsigned>(peek(0) - '0');
                        ++pos_;
                    }
                    value.push_back(static_cast<char16_t>(v));
                    return;
                }
                if (e == '\n' || e == '\0')
                    fail("unterminated string");
                fail(std::string("unknown escape sequence '\\") + e + "' in a string");
        }
    }

    void lex_punct(bool space) {
        static constexpr std::string_view kTwo[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>"};
        for (auto op : kTwo) {
            if (text_.substr(pos_, 2) == op) {
                push(TokenKind::Punct, std::string(op), space);
                pos_ += 2;
                return;
            }
        }
        // Any other character is a token of its own (a multi-byte character as a whole); the
        // parser rejects those it does not expect.
        char32_t cp;
        size_t len = decode_utf8(text_, pos_, cp);
        push(TokenKind::Punct, std::string(text_.substr(pos_, len)), space);
        pos_ += len;
    }

    std::string_view text_;
    std::string file_;
    size_t pos_ = 0;
    int line_ = 1;
    std::vector<Token> tokens_;
};

}  // namespace

bool Token::is_keyword(std::string_view word) const {
    if (kind != TokenKind::Identifier || text.size() != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    }
    return true;
}

std::vector<Token> tokenize(std::string_view text, const std::string& file) {
    return Lexer(text, file).run();
}

void append_utf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

std::string to_utf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace velmora::rc
