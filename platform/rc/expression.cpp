#include "expression.h"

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

class ResourceExpression {
public:
    ResourceExpression(TokenCursor& c, const SymbolResolver& r) : c_(c), resolve_(r) {}

    int64_t flags(int64_t value) {
        do {
            if (c_.accept_keyword("NOT")) {
                value &= ~and_expr();
            } else {
                value |= and_expr();
            }
        } while (c_.accept_punct("|"));
        return value;
    }

private:
    int64_t and_expr() {
        int64_t v = add();
        while (c_.accept_punct("&"))
            v &= add();
        return v;
    }
    int64_t add() {
        int64_t v = mul();
        for (;;) {
            if (c_.accept_punct("+")) {
                v += mul();
            } else if (c_.accept_punct("-")) {
                v -= mul();
            } else {
                return v;
            }
        }
    }
    int64_t mul() {
        int64_t v = unary();
        for (;;) {
            if (c_.accept_punct("*")) {
                v *= unary();
            } else if (c_.peek() && c_.peek()->is_punct("/")) {
                SourceLocation at = c_.where();
                c_.next();
                int64_t d = unary();
                if (d == 0)
                    throw CompileError(at, "division by zero");
                v /= d;
            } else {
                return v;
            }
        }
    }
    int64_t unary() {
        if (c_.accept_punct("-"))
            return -unary();
        if (c_.accept_punct("+"))
            return unary();
        if (c_.accept_punct("~"))
            return ~unary() & 0xFFFFFFFFLL;
        return primary();
    }
    int64_t primary() {
        const Token* t = c_.peek();
        if (t && t->is_punct("(")) {
            c_.next();
            int64_t v = flags(0);
            c_.expect_punct(")");
            return v;
        }
        if (t && t->kind == TokenKind::Number) {
            c_.next();
            return t->number;
        }
        if (t && t->kind == TokenKind::Identifier && !t->is_keyword("NOT")) {
            auto v = resolve_(*t);
            if (!v)
                c_.fail("undefined symbol '" + t->text + "'");
            c_.next();
            return *v;
        }
        c_.fail_expected("a number");
    }

    TokenCursor& c_;
    const SymbolResolver& resolve_;
};

class ConditionExpression {
public:
    ConditionExpression(TokenCursor& c, const SymbolResolver& r) : c_(c), resolve_(r) {}

    int64_t logical_or() {
        int64_t v = logical_and();
        while (c_.accept_punct("||")) {
            int64_t r = logical_and();
            v = (v || r) ? 1 : 0;
        }
        return v;
    }

private:
    int64_t logical_and() {
        int64_t v = bit_or();
        while (c_.accept_punct("&&")) {
            int64_t r = bit_or();
            v = (v && r) ? 1 : 0;
        }
        return v;
    }
    int64_t bit_or() {
        int64_t v = bit_xor();
        while (c_.accept_punct("|"))
            v |= bit_xor();
        return v;
    }
    int64_t bit_xor() {
        int64_t v = bit_and();
        while (c_.accept_punct("^"))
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
            if (c_.accept_punct("==")) {
                v = v == relation();
            } else if (c_.accept_punct("!=")) {
                v = v != relation();
            } else {
                return v;
            }
        }
    }
    int64_t relation() {
        int64_t v = shift();
        for (;;) {
            if (c_.accept_punct("<")) {
                v = v < shift();
            } else if (c_.accept_punct(">")) {
                v = v > shift();
            } else if (c_.accept_punct("<=")) {
                v = v <= shift();
            } else if (c_.accept_punct(">=")) {
                v = v >= shift();
            } else {
                return v;
            }
        }
    }
    int64_t shift() {
        int64_t v = add();
        for (;;) {
            if (c_.accept_punct("<<")) {
                v = static_cast<int64_t>(static_cast<uint64_t>(v) << (add() & 63));
            } else if (c_.accept_punct(">>")) {
                v >>= (add() & 63);
            } else {
                return v;
            }
        }
    }
    int64_t add() {
        int64_t v = mul();
        for (;;) {
            if (c_.accept_punct("+")) {
                v += mul();
            } else if (c_.accept_punct("-")) {
                v -= mul();
            } else {
                return v;
            }
        }
    }
    int64_t mul() {
        int64_t v = unary();
        for (;;) {
            if (c_.accept_punct("*")) {
                v *= unary();
            } else if (c_.peek() && (c_.peek()->is_punct("/") || c_.peek()->is_punct("%"))) {
                bool modulo = c_.next().is_punct("%");
                int64_t d = unary();
                if (d == 0)
                    c_.fail("division by zero in #if");
                v = modulo ? v % d : v / d;
            } else {
                return v;
            }
        }
    }
    int64_t unary() {
        if (c_.accept_punct("-"))
            return -unary();
        if (c_.accept_punct("+"))
            return unary();
        if (c_.accept_punct("~"))
            return ~unary();
        if (c_.accept_punct("!"))
            return !unary();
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
        if (t && t->kind == TokenKind::Identifier) {
            c_.next();
            return resolve_(*t).value_or(0);
        }
        c_.fail_expected("a number in #if");
    }

    TokenCursor& c_;
    const SymbolResolver& resolve_;
};

}  // namespace

int64_t evaluate_flags(TokenCursor& cursor, const SymbolResolver& resolve, int64_t base) {
    return ResourceExpression(cursor, resolve).flags(base);
}

int64_t evaluate_condition(TokenCursor& cursor, const SymbolResolver& resolve) {
    return ConditionExpression(cursor, resolve).logical_or();
}

}  // namespace velmora::rc
