// Evaluating the script's integer expressions over its tokens; the arithmetic wraps as the
// platform's 32-bit integers do.
#include "expression.h"

#include <cstdint>

namespace velmora::rc {

const Token& TokenCursor::next() {
    if (at_end())
        fail("unexpected end of file");
    return tokens_[pos_++];
}

bool TokenCursor::accept_punct(std::string_view p) {
    if (!at_end() && tokens_[pos_].is_punct(p)) {
        ++pos_;
        return true;
    }
    return false;
}

bool TokenCursor::accept_keyword(std::string_view word) {
    if (!at_end() && tokens_[pos_].is_keyword(word)) {
        ++pos_;
        return true;
    }
    return false;
}

void TokenCursor::expect_punct(std::string_view p) {
    if (!accept_punct(p))
        fail_expected("'" + std::string(p) + "'");
}

void TokenCursor::fail_expected(std::string_view what) const {
    fail("expected " + std::string(what) + ", found " + describe(peek()));
}

std::string describe(const Token* token) {
    if (token == nullptr)
        return "end of file";
    switch (token->kind) {
        case TokenKind::String:
            return "string \"" + to_utf8(token->value) + "\"";
        case TokenKind::Newline:
            return "end of line";
        default:
            return "'" + token->text + "'";
    }
}

namespace {

// The script's expressions and #if conditions share one grammar. The script uses the part from
// the |-list down, where "NOT x" clears bits and ~ works on 32 bits; #if adds C's logical,
// comparison and shift operators, % and !, and reads a name that resolves to nothing as 0.
enum class Dialect { Script, Condition };

class Expression {
public:
    Expression(TokenCursor& c, const SymbolResolver& r, Dialect d)
        : c_(c), resolve_(r), condition_(d == Dialect::Condition) {}

    int64_t logical_or() {
        int64_t v = logical_and();
        while (accept_condition_op("||")) {
            int64_t r = logical_and();
            v = (v || r) ? 1 : 0;
        }
        return v;
    }

    // An |-list whose value starts at `value`.
    int64_t bit_or(int64_t value = 0) {
        do {
            if (!condition_ && c_.accept_keyword("NOT")) {
                value &= ~bit_xor();
            } else {
                value |= bit_xor();
            }
        } while (c_.accept_punct("|"));
        return value;
    }

private:
    // An operator that only #if knows.
    bool accept_condition_op(std::string_view p) { return condition_ && c_.accept_punct(p); }

    int64_t logical_and() {
        int64_t v = bit_or();
        while (accept_condition_op("&&")) {
            int64_t r = bit_or();
            v = (v && r) ? 1 : 0;
        }
        return v;
    }
    int64_t bit_xor() {
        int64_t v = bit_and();
        while (accept_condition_op("^"))
            v ^= bit_and();
        return v;
    }
    int64_t bit_and() {
        int64_t v = equality();
        while (c_.accept_punct("&"))
            v &= equality();
        return v;
    }
    int64_t equality() {
        int64_t v = relation();
        for (;;) {
            if (accept_condition_op("==")) {
                v = v == relation();
            } else if (accept_condition_op("!=")) {
                v = v != relation();
            } else {
                return v;
            }
        }
    }
    int64_t relation() {
        int64_t v = shift();
        for (;;) {
            if (accept_condition_op("<")) {
                v = v < shift();
            } else if (accept_condition_op(">")) {
                v = v > shift();
            } else if (accept_condition_op("<=")) {
                v = v <= shift();
            } else if (accept_condition_op(">=")) {
                v = v >= shift();
            } else {
                return v;
            }
        }
    }
    int64_t shift() {
        int64_t v = add();
        for (;;) {
            if (accept_condition_op("<<")) {
                v = static_cast<int64_t>(static_cast<uint64_t>(v) << (add() & 63));
            } else if (accept_condition_op(">>")) {
                v >>= (add() & 63);
            } else {
                return v;
            }
        }
    }
    // Arithmetic wraps around in 64 bits instead of overflowing.
    static int64_t wrap(uint64_t value) { return static_cast<int64_t>(value); }

    int64_t add() {
        int64_t v = mul();
        for (;;) {
            if (c_.accept_punct("+")) {
                v = wrap(static_cast<uint64_t>(v) + static_cast<uint64_t>(mul()));
            } else if (c_.accept_punct("-")) {
                v = wrap(static_cast<uint64_t>(v) - static_cast<uint64_t>(mul()));
            } else {
                return v;
            }
        }
    }
    int64_t mul() {
        int64_t v = unary();
        for (;;) {
            const Token* t = c_.peek();
            if (c_.accept_punct("*")) {
                v = wrap(static_cast<uint64_t>(v) * static_cast<uint64_t>(unary()));
            } else if (t && (t->is_punct("/") || (condition_ && t->is_punct("%")))) {
                SourceLocation at = c_.where();
                bool modulo = c_.next().is_punct("%");
                int64_t d = unary();
                if (d == 0) {
                    // The script points at the '/', #if at what follows the divisor.
                    if (condition_)
                        c_.fail("division by zero in #if");
                    throw CompileError(at, "division by zero");
                }
                // The one quotient that does not fit wraps, as the rest of the arithmetic does.
                if (v == INT64_MIN && d == -1)
                    v = modulo ? 0 : INT64_MIN;
                else
                    v = modulo ? v % d : v / d;
            } else {
                return v;
            }
        }
    }
    int64_t unary() {
        if (c_.accept_punct("-"))
            return wrap(uint64_t(0) - static_cast<uint64_t>(unary()));
        if (c_.accept_punct("+"))
            return unary();
        if (c_.accept_punct("~"))
            return condition_ ? ~unary() : ~unary() & 0xFFFFFFFFLL;
        if (accept_condition_op("!"))
            return !unary();
        return primary();
    }
    int64_t primary() {
        const Token* t = c_.peek();
        if (t && t->is_punct("(")) {
            c_.next();
            int64_t v = logical_or();
            c_.expect_punct(")");
            return v;
        }
        if (t && t->kind == TokenKind::Number) {
            c_.next();
            return t->number;
        }
        if (t && t->kind == TokenKind::Identifier && (condition_ || !t->is_keyword("NOT"))) {
            auto v = resolve_(*t);
            if (!v && !condition_)
                c_.fail("undefined symbol '" + t->text + "'");
            c_.next();
            return v.value_or(0);
        }
        c_.fail_expected(condition_ ? "a number in #if" : "a number");
    }

    TokenCursor& c_;
    const SymbolResolver& resolve_;
    bool condition_;
};

}  // namespace

int64_t evaluate_flags(TokenCursor& cursor, const SymbolResolver& resolve, int64_t base) {
    return Expression(cursor, resolve, Dialect::Script).bit_or(base);
}

int64_t evaluate_condition(TokenCursor& cursor, const SymbolResolver& resolve) {
    return Expression(cursor, resolve, Dialect::Condition).logical_or();
}

}  // namespace velmora::rc
