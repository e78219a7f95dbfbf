// A cursor over tokens, and the evaluation of the script's integer expressions.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "token.h"

namespace velmora::rc {

class TokenCursor {
public:
    // `end` is where "unexpected end" problems are reported.
    TokenCursor(const std::vector<Token>& tokens, SourceLocation end)
        : tokens_(tokens), end_(std::move(end)) {}

    bool at_end() const { return pos_ >= tokens_.size(); }
    const Token* peek(size_t ahead = 0) const {
        return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
    }
    const Token& next();
    bool accept_punct(std::string_view p);
    bool accept_keyword(std::string_view word);
    void expect_punct(std::string_view p);
    // Where the next token is (or the end of the input).
    SourceLocation where() const { return at_end() ? end_ : tokens_[pos_].where; }
    [[noreturn]] void fail(const std::string& problem) const {
        throw CompileError(where(), problem);
    }
    // "expected X, found Y" at the next token.
    [[noreturn]] void fail_expected(std::string_view what) const;

private:
    const std::vector<Token>& tokens_;
    SourceLocation end_;
    size_t pos_ = 0;
};

// Describes a token for a problem report: 'CAPTION', "text", end of file...
std::string describe(const Token* token);

// Gives an identifier's value, or nullopt when it names nothing.
using SymbolResolver = std::function<std::optional<int64_t>(const Token&)>;

// The script's expressions: numbers and names joined by |, &, +, -, *, /, with ~, unary minus
// and parentheses. "NOT x" as a term of an |-list clears x's bits from what the list has so
// far, which starts at `base` (a control's implied style).
int64_t evaluate_flags(TokenCursor& cursor, const SymbolResolver& resolve, int64_t base = 0);

// A #if condition: C's integer expression over numbers; names that resolve to nothing are 0.
int64_t evaluate_condition(TokenCursor& cursor, const SymbolResolver& resolve);

}  // namespace velmora::rc
