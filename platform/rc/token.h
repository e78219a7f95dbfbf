// Tokens of a resource script and the lexer that makes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"

namespace velmora::rc {

enum class TokenKind { Identifier, Number, String, Punct, Newline };

struct Token {
    TokenKind kind = TokenKind::Punct;
    std::string text;          // identifier, punctuation or the number's spelling
    std::u16string value;      // a string's decoded text
    int64_t number = 0;        // a number's value
    bool long_suffix = false;  // a number written with L: a 32-bit value in VALUE lists
    bool space_before = false;
    SourceLocation where;

    bool is(TokenKind k, std::string_view t) const { return kind == k && text == t; }
    bool is_punct(std::string_view t) const { return is(TokenKind::Punct, t); }
    // Keywords of the script are matched without regard to case.
    bool is_keyword(std::string_view word) const;
};

// Splits one file's text into tokens; newlines are kept so that directives can be found.
// Comments and line continuations are removed; strings are decoded from UTF-8 to UTF-16.
std::vector<Token> tokenize(std::string_view text, const std::string& file);

// Appends a Unicode code point to UTF-16 text.
void append_utf16(std::u16string& out, char32_t code_point);
std::string to_utf8(std::u16string_view text);

}  // namespace velmora::rc
