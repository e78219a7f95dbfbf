// The script's statements, compiled into resources.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "expression.h"
#include "formats.h"
#include "preprocessor.h"

namespace velmora::rc {

struct CompiledResource {
    NameOrOrdinal type;
    NameOrOrdinal name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
    SourceLocation where;
};

class ScriptCompiler {
public:
    explicit ScriptCompiler(Preprocessor& preprocessor) : pp_(preprocessor) {}

    // Compiles the preprocessed tokens; throws CompileError at the first problem.
    std::vector<CompiledResource> compile(const std::vector<Token>& tokens, SourceLocation end);

private:
    void statement(TokenCursor& c);
    uint16_t language_statement(TokenCursor& c);
    void string_table(TokenCursor& c);
    void dialog(TokenCursor& c, NameOrOrdinal name, SourceLocation where);
    DialogItem dialog_item(TokenCursor& c);
    void icon(TokenCursor& c, NameOrOrdinal name, SourceLocation where);
    void version(TokenCursor& c, NameOrOrdinal name, SourceLocation where);
    std::vector<VersionNode> version_block_body(TokenCursor& c);
    void user_resource(TokenCursor& c, NameOrOrdinal type, NameOrOrdinal name,
                       SourceLocation where);

    NameOrOrdinal resource_name(TokenCursor& c);
    void skip_memory_options(TokenCursor& c);
    void expect_begin(TokenCursor& c);
    bool accept_end(TokenCursor& c);
    int64_t expression(TokenCursor& c, int64_t base = 0);
    int16_t coordinate(TokenCursor& c, const char* what);
    uint32_t dword(TokenCursor& c, const char* what, int64_t base = 0);
    uint16_t word(TokenCursor& c, const char* what);
    std::u16string string(TokenCursor& c, const char* what);
    void add(NameOrOrdinal type, NameOrOrdinal name, uint16_t language, std::vector<uint8_t> data,
             SourceLocation where);

    struct StringEntry {
        std::u16string text;
        SourceLocation where;
    };

    Preprocessor& pp_;
    SymbolResolver resolve_;
    uint16_t language_ = 0x0409;  // U.S. English until a LANGUAGE statement
    uint16_t next_icon_id_ = 1;
    std::vector<CompiledResource> resources_;
    std::map<std::pair<uint16_t, uint16_t>, StringEntry> strings_;  // (language, id)
};

}  // namespace velmora::rc
