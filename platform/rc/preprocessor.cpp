// The script's preprocessor: includes, macros and conditionals.
#include "preprocessor.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "constants.h"
#include "expression.h"

namespace velmora::rc {

namespace {

constexpr int kMaxIncludeDepth = 32;

std::string lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Headers of the platform that scripts include for the names the compiler already knows.
bool platform_header(const std::string& name) {
    static const char* const kHeaders[] = {
        "afxres.h",  "winres.h",   "winresrc.h", "windows.h", "winuser.h", "winver.h",
        "verrsrc.h", "commctrl.h", "richedit.h", "dlgs.h",    "winnt.h",   "afxwin.h",
    };
    std::string base = lower(std::filesystem::path(name).filename().string());
    return std::find(std::begin(kHeaders), std::end(kHeaders), base) != std::end(kHeaders);
}

// Headers hold only directives: whatever else they contain is C or C++ for the compiler.
bool header_file(const std::filesystem::path& path) {
    std::string ext = lower(path.extension().string());
    return ext == ".h" || ext == ".hh" || ext == ".hpp" || ext == ".c" || ext == ".cpp";
}

}  // namespace

Preprocessor::Preprocessor(std::vector<std::filesystem::path> include_dirs)
    : include_dirs_(std::move(include_dirs)) {}

std::vector<Token> Preprocessor::run(const std::filesystem::path& script) {
    output_.clear();
    process_file(script, SourceLocation{}, 0);
    return std::move(output_);
}

std::string Preprocessor::read_file(const std::filesystem::path& path,
                                    const SourceLocation& where) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::string problem = "cannot open file '" + path.string() + "'";
        if (where.file.empty())
            throw CompileError({path.string(), 0}, problem);
        throw CompileError(where, problem);
    }
    std::ostringstream text;
    text << in.rdbuf();
    files_read_.push_back(std::filesystem::absolute(path).lexically_normal());
    return text.str();
}

std::optional<std::filesystem::path> Preprocessor::search(
    const std::string& name, const std::filesystem::path& beside) const {
    std::filesystem::path p(name);
    if (p.is_absolute()) {
        if (std::filesystem::is_regular_file(p))
            return p;
        return std::nullopt;
    }
    std::filesystem::path candidate = beside.parent_path() / p;
    if (std::filesystem::is_regular_file(candidate))
        return candidate;
    for (const auto& dir : include_dirs_) {
        candidate = dir / p;
        if (std::filesystem::is_regular_file(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::filesystem::path Preprocessor::find_file(const std::string& name,
                                              const SourceLocation& where) const {
    auto found = search(name, std::filesystem::path(where.file));
    if (!found)
        throw CompileError(where, "cannot find file '" + name + "'");
    return *found;
}

void Preprocessor::process_file(const std::filesystem::path& path,
                                const SourceLocation& included_from, int depth) {
    std::string text = read_file(path, included_from);
    std::vector<Token> tokens = tokenize(text, path.string());
    bool headers_only = header_file(path);
    std::vector<Conditional> conditionals;

    size_t i = 0;
    while (i < tokens.size()) {
        // One logical line.
        size_t end = i;
        while (end < tokens.size() && tokens[end].kind != TokenKind::Newline)
            ++end;
        if (tokens[i].is_punct("#")) {
            std::vector<Token> line(tokens.begin() + static_cast<long>(i) + 1,
                                    tokens.begin() + static_cast<long>(end));
            if (!line.empty())
                directive(line, path, conditionals, depth);  // '#' alone: nothing
        } else if (!headers_only && active(conditionals)) {
            for (size_t k = i; k < end; ++k) {
                std::vector<std::string> active_macros;
                expand(tokens[k], output_, active_macros, tokens[k].where);
            }
        }
        i = end + 1;
    }
    if (!conditionals.empty()) {
        throw CompileError(conditionals.back().where, "#if without #endif");
    }
}

bool Preprocessor::defined(const std::string& name) const {
    return macros_.count(name) != 0 || builtin_constant(name).has_value();
}

void Preprocessor::expand(const Token& token, std::vector<Token>& out,
                          std::vector<std::string>& active_macros,
                          const SourceLocation& use) const {
    if (token.kind == TokenKind::Identifier) {
        auto it = macros_.find(token.text);
        if (it != macros_.end() && std::find(active_macros.begin(), active_macros.end(),
                                             token.text) == active_macros.end()) {
            if (it->second.function_like) {
                throw CompileError(use,
                                   "function-like macro '" + token.text + "' is not supported");
            }
            active_macros.push_back(token.text);
            for (const Token& t : it->second.body)
                expand(t, out, active_macros, use);
            active_macros.pop_back();
            return;
        }
    }
    Token copy = token;
    copy.where = use;
    out.push_back(std::move(copy));
}

std::optional<int64_t> Preprocessor::value_of(const Token& identifier) const {
    auto it = macros_.find(identifier.text);
    if (it == macros_.end())
        return builtin_constant(identifier.text);
    if (it->second.function_like)
        return std::nullopt;
    std::vector<Token> expanded;
    std::vector<std::string> active_macros;
    expand(identifier, expanded, active_macros, identifier.where);
    if (expanded.empty())
        return std::nullopt;
    TokenCursor cursor(expanded, identifier.where);
    int64_t v = evaluate_flags(cursor, [this](const Token& t) { return value_of(t); });
    if (!cursor.at_end())
        return std::nullopt;
    return v;
}

bool Preprocessor::condition(const std::vector<Token>& line, size_t first) const {
    // "defined NAME" and "defined(NAME)" are decided before macros are expanded.
    std::vector<Token> expanded;
    for (size_t i = first; i < line.size(); ++i) {
        const Token& t = line[i];
        if (t.kind == TokenKind::Identifier && t.text == "defined") {
            size_t k = i + 1;
            bool paren = k < line.size() && line[k].is_punct("(");
            if (paren)
                ++k;
            if (k >= line.size() || line[k].kind != TokenKind::Identifier) {
                throw CompileError(t.where, "expected a name after 'defined'");
            }
            Token value = t;
            value.kind = TokenKind::Number;
            value.number = defined(line[k].text) ? 1 : 0;
            value.text = std::to_string(value.number);
            if (paren) {
                ++k;
                if (k >= line.size() || !line[k].is_punct(")")) {
                    throw CompileError(t.where, "expected ')' after 'defined(" + line[k - 1].text);
                }
            }
            expanded.push_back(value);
            i = k;
            continue;
        }
        std::vector<std::string> active_macros;
        expand(t, expanded, active_macros, t.where);
    }
    SourceLocation at = line[first > 0 ? first - 1 : 0].where;
    if (expanded.empty())
        throw CompileError(at, "#if without a condition");
    TokenCursor cursor(expanded, at);
    int64_t v = evaluate_condition(cursor, [](const Token& t) { return builtin_constant(t.text); });
    if (!cursor.at_end())
        cursor.fail("unexpected " + describe(cursor.peek()) + " in #if");
    return v != 0;
}

void Preprocessor::directive(const std::vector<Token>& line, const std::filesystem::path& file,
                             std::vector<Conditional>& conditionals, int depth) {
    const Token& name = line[0];
    const SourceLocation& at = name.where;
    std::string word = name.kind == TokenKind::Identifier ? name.text : std::string();

    auto want_name = [&](const char* directive_name) -> const std::string& {
        if (line.size() < 2 || line[1].kind != TokenKind::Identifier) {
            throw CompileError(at, std::string("expected a name after #") + directive_name);
        }
        return line[1].text;
    };

    // Conditionals are followed even where the text is skipped.
    if (word == "ifdef" || word == "ifndef" || word == "if") {
        bool enclosing = active(conditionals);
        bool value = false;
        if (enclosing) {
            if (word == "if") {
                value = condition(line, 1);
            } else {
                value = defined(want_name(word.c_str())) == (word == "ifdef");
            }
        }
        conditionals.push_back({enclosing, enclosing && value, enclosing && value, false, at});
        return;
    }
    if (word == "elif") {
        if (conditionals.empty())
            throw CompileError(at, "#elif without #if");
        Conditional& c = conditionals.back();
        if (c.seen_else)
            throw CompileError(at, "#elif after #else");
        if (c.enclosing_active && !c.taken) {
            c.active = condition(line, 1);
            c.taken = c.active;
        } else {
            c.active = false;
        }
        return;
    }
    if (word == "else") {
        if (conditionals.empty())
            throw CompileError(at, "#else without #if");
        Conditional& c = conditionals.back();
        if (c.seen_else)
            throw CompileError(at, "#else after #else");
        c.seen_else = true;
        c.active = c.enclosing_active && !c.taken;
        c.taken = true;
        return;
    }
    if (word == "endif") {
        if (conditionals.empty())
            throw CompileError(at, "#endif without #if");
        conditionals.pop_back();
        return;
    }
    if (!active(conditionals))
        return;

    if (word == "define") {
        const std::string& macro = want_name("define");
        Macro m;
        size_t body = 2;
        if (line.size() > 2 && line[2].is_punct("(") && !line[2].space_before) {
            m.function_like = true;
            while (body < line.size() && !line[body].is_punct(")"))
                ++body;
            ++body;
        }
        if (body < line.size())
            m.body.assign(line.begin() + static_cast<long>(body), line.end());
        macros_[macro] = std::move(m);
    } else if (word == "undef") {
        macros_.erase(want_name("undef"));
    } else if (word == "include") {
        if (line.size() < 2)
            throw CompileError(at, "expected a file name after #include");
        if (line[1].is_punct("<"))
            return;  // the platform's headers: names are built in
        if (line[1].kind != TokenKind::String) {
            throw CompileError(at, "expected a file name after #include");
        }
        std::string target = to_utf8(line[1].value);
        if (platform_header(target))
            return;
        if (depth + 1 >= kMaxIncludeDepth)
            throw CompileError(at, "#include nested too deeply");
        auto found = search(target, file);
        if (!found)
            throw CompileError(at, "cannot open include file '" + target + "'");
        process_file(*found, at, depth + 1);
    } else if (word == "pragma") {
        if (line.size() >= 2 && line[1].is_keyword("CODE_PAGE")) {
            bool ok = line.size() == 5 && line[2].is_punct("(") && line[4].is_punct(")") &&
                      line[3].kind == TokenKind::Number && line[3].number == 65001;
            if (!ok) {
                throw CompileError(at,
                                   "only #pragma code_page(65001) is supported: scripts are UTF-8");
            }
        }
        // Other pragmas do not concern resources.
    } else if (word == "error") {
        std::string message;
        for (size_t i = 1; i < line.size(); ++i) {
            if (i > 1)
                message += " ";
            message += line[i].kind == TokenKind::String ? to_utf8(line[i].value) : line[i].text;
        }
        throw CompileError(at, "#error " + message);
    } else if (word == "line") {
        // Line markers are accepted and ignored.
    } else {
        throw CompileError(at, "unknown directive '#" + name.text + "'");
    }
}

}  // namespace velmora::rc
