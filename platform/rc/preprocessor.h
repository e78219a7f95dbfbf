// The script's preprocessor: #include, #define, #undef, conditionals, #pragma code_page, #error.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "token.h"

namespace velmora::rc {

struct Macro {
    std::vector<Token> body;
    bool function_like = false;
};

class Preprocessor {
public:
    explicit Preprocessor(std::vector<std::filesystem::path> include_dirs);

    // The script's tokens with directives carried out and macros expanded, newlines dropped.
    std::vector<Token> run(const std::filesystem::path& script);

    // A file that a statement names: beside the file that names it, then in the include dirs.
    std::filesystem::path find_file(const std::string& name, const SourceLocation& where) const;
    // Reads a whole file, recording it as an input of the build.
    std::string read_file(const std::filesystem::path& path, const SourceLocation& where);

    // Every file read so far (the build's inputs).
    const std::vector<std::filesystem::path>& files_read() const { return files_read_; }
    // A name's value as the script sees it: a #define that evaluates to a number, or a
    // built-in constant.
    std::optional<int64_t> value_of(const Token& identifier) const;

private:
    struct Conditional {
        bool enclosing_active;
        bool active;
        bool taken;
        bool seen_else;
        SourceLocation where;
    };

    void process_file(const std::filesystem::path& path, const SourceLocation& included_from,
                      int depth);
    void directive(const std::vector<Token>& line, const std::filesystem::path& file,
                   std::vector<Conditional>& conditionals, int depth);
    bool active(const std::vector<Conditional>& conditionals) const {
        return conditionals.empty() || conditionals.back().active;
    }
    void expand(const Token& token, std::vector<Token>& out,
                std::vector<std::string>& active_macros, const SourceLocation& use) const;
    bool condition(const std::vector<Token>& line, size_t first) const;
    bool defined(const std::string& name) const;
    std::optional<std::filesystem::path> search(const std::string& name,
                                                const std::filesystem::path& beside) const;

    std::vector<std::filesystem::path> include_dirs_;
    std::map<std::string, Macro> macros_;
    std::vector<std::filesystem::path> files_read_;
    std::vector<Token> output_;
};

}  // namespace velmora::rc
