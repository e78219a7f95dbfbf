// The compiler of the script's statements: dialogs, strings, icons, version information and the
// manifest, each turned into its resource.
#include "compiler.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "constants.h"

namespace velmora::rc {

namespace {

std::u16string upper(std::u16string s) {
    for (auto& c : s) {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return s;
}

std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

bool is_memory_option(const Token& t) {
    for (const char* word : {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE", "PURE",
                             "IMPURE", "SHARED", "NONSHARED"}) {
        if (t.is_keyword(word))
            return true;
    }
    return false;
}

// Control statements other than CONTROL: their class, implied style and argument shape.
struct ControlKind {
    const char* keyword;
    uint16_t window_class;
    uint32_t implied_style;
    bool has_text;
    bool size_optional;  // ICON: width and height may be left out
};

constexpr ControlKind kControlKinds[] = {
    {"PUSHBUTTON", k::kButtonClass, k::BS_PUSHBUTTON | k::WS_TABSTOP, true, false},
    {"DEFPUSHBUTTON", k::kButtonClass, k::BS_DEFPUSHBUTTON | k::WS_TABSTOP, true, false},
    {"GROUPBOX", k::kButtonClass, k::BS_GROUPBOX, true, false},
    {"LTEXT", k::kStaticClass, k::SS_LEFT | k::WS_GROUP, true, false},
    {"CTEXT", k::kStaticClass, k::SS_CENTER | k::WS_GROUP, true, false},
    {"RTEXT", k::kStaticClass, k::SS_RIGHT | k::WS_GROUP, true, false},
    {"ICON", k::kStaticClass, k::SS_ICON, true, true},
    {"EDITTEXT", k::kEditClass, k::ES_LEFT | k::WS_BORDER | k::WS_TABSTOP, false, false},
};

}  // namespace

std::vector<CompiledResource> ScriptCompiler::compile(const std::vector<Token>& tokens,
                                                      SourceLocation end) {
    resolve_ = [this](const Token& t) { return pp_.value_of(t); };
    TokenCursor c(tokens, std::move(end));
    while (!c.at_end())
        statement(c);

    // String tables: one RT_STRING block of 16 for each (language, id / 16 + 1).
    std::map<std::pair<uint16_t, uint16_t>, std::vector<std::optional<std::u16string>>> blocks;
    std::map<std::pair<uint16_t, uint16_t>, SourceLocation> block_where;
    for (const auto& [key, entry] : strings_) {
        auto [language, id] = key;
        auto block_key = std::make_pair(language, static_cast<uint16_t>(id / 16 + 1));
        auto& block = blocks[block_key];
        block.resize(16);
        block[id % 16] = entry.text;
        block_where.emplace(block_key, entry.where);
    }
    for (const auto& [key, block] : blocks) {
        add(NameOrOrdinal::of(k::RT_STRING), NameOrOrdinal::of(key.second), key.first,
            build_string_block(block), block_where[key]);
    }

    std::set<std::tuple<NameOrOrdinal, NameOrOrdinal, uint16_t>> seen;
    for (const auto& r : resources_) {
        if (!seen.insert({r.type, r.name, r.language}).second) {
            throw CompileError(r.where, "resource " + display(r.name) + " of type " +
                                            display(r.type) + " and language " +
                                            std::to_string(r.language) + " is defined twice");
        }
    }
    return std::move(resources_);
}

void ScriptCompiler::statement(TokenCursor& c) {
    if (c.accept_keyword("LANGUAGE")) {
        language_ = language_statement(c);
        return;
    }
    if (c.accept_keyword("STRINGTABLE")) {
        string_table(c);
        return;
    }
    SourceLocation where = c.where();
    NameOrOrdinal name = resource_name(c);
    const Token* kind = c.peek();
    if (kind == nullptr)
        c.fail("expected a resource type after the name " + display(name));
    if (kind->is_keyword("DIALOGEX")) {
        c.next();
        dialog(c, std::move(name), where);
    } else if (kind->is_keyword("ICON")) {
        c.next();
        icon(c, std::move(name), where);
    } else if (kind->is_keyword("VERSIONINFO")) {
        c.next();
        version(c, std::move(name), where);
    } else if (kind->is_keyword("RCDATA")) {
        c.next();
        user_resource(c, NameOrOrdinal::of(k::RT_RCDATA), std::move(name), where);
    } else if (kind->is_keyword("HTML")) {
        c.next();
        user_resource(c, NameOrOrdinal::of(k::RT_HTML), std::move(name), where);
    } else if (kind->is_keyword("DIALOG")) {
        c.fail("DIALOG templates are not supported: write DIALOGEX");
    } else {
        for (const char* unsupported : {"MENU", "MENUEX", "ACCELERATORS", "BITMAP", "CURSOR",
                                        "FONT", "MESSAGETABLE", "TEXTINCLUDE", "TOOLBAR", "DLGINIT",
                                        "DESIGNINFO", "PLUGPLAY", "VXD", "ANICURSOR", "ANIICON"}) {
            if (kind->is_keyword(unsupported)) {
                c.fail(std::string(unsupported) + " resources are not supported");
            }
        }
        if (kind->kind != TokenKind::Number && kind->kind != TokenKind::Identifier &&
            kind->kind != TokenKind::String) {
            c.fail_expected("a resource type");
        }
        NameOrOrdinal type = resource_name(c);
        user_resource(c, std::move(type), std::move(name), where);
    }
}

uint16_t ScriptCompiler::language_statement(TokenCursor& c) {
    SourceLocation where = c.where();
    int64_t primary = expression(c);
    c.expect_punct(",");
    int64_t sub = expression(c);
    if (primary < 0 || primary > 0x3FF || sub < 0 || sub > 0x3F) {
        throw CompileError(where,
                           "bad LANGUAGE " + std::to_string(primary) + ", " + std::to_string(sub));
    }
    return static_cast<uint16_t>((sub << 10) | primary);
}

NameOrOrdinal ScriptCompiler::resource_name(TokenCursor& c) {
    const Token* t = c.peek();
    if (t == nullptr)
        c.fail("unexpected end of file");
    if (t->kind == TokenKind::String) {
        c.next();
        if (t->value.empty())
            throw CompileError(t->where, "a resource name cannot be empty");
        return NameOrOrdinal::of(upper(t->value));
    }
    if (t->kind == TokenKind::Identifier && !resolve_(*t)) {
        // A name that is no symbol names the resource by that string, as the platform's
        // resource functions see it: in upper case.
        c.next();
        return NameOrOrdinal::of(upper(widen(t->text)));
    }
    if (t->kind != TokenKind::Number && t->kind != TokenKind::Identifier && !t->is_punct("(") &&
        !t->is_punct("-") && !t->is_punct("~")) {
        c.fail_expected("a resource name or id");
    }
    SourceLocation where = t->where;
    int64_t v = expression(c);
    if (v < 0 || v > 0xFFFF) {
        throw CompileError(where, "resource id " + std::to_string(v) + " is out of range 0..65535");
    }
    return NameOrOrdinal::of(static_cast<uint16_t>(v));
}

void ScriptCompiler::skip_memory_options(TokenCursor& c) {
    while (c.peek() && is_memory_option(*c.peek()))
        c.next();
}

void ScriptCompiler::expect_begin(TokenCursor& c) {
    if (!c.accept_keyword("BEGIN") && !c.accept_punct("{"))
        c.fail_expected("BEGIN");
}

bool ScriptCompiler::accept_end(TokenCursor& c) {
    if (c.at_end())
        c.fail("expected END before the end of file");
    return c.accept_keyword("END") || c.accept_punct("}");
}

int64_t ScriptCompiler::expression(TokenCursor& c, int64_t base) {
    return evaluate_flags(c, resolve_, base);
}

int16_t ScriptCompiler::coordinate(TokenCursor& c, const char* what) {
    SourceLocation where = c.where();
    int64_t v = expression(c);
    if (v < -32768 || v > 32767) {
        throw CompileError(
            where, std::string(what) + " " + std::to_string(v) + " does not fit in 16 bits");
    }
    return static_cast<int16_t>(v);
}

uint32_t ScriptCompiler::dword(TokenCursor& c, const char* what, int64_t base) {
    SourceLocation where = c.where();
    int64_t v = expression(c, base);
    if (v < -0x80000000LL || v > 0xFFFFFFFFLL) {
        throw CompileError(
            where, std::string(what) + " " + std::to_string(v) + " does not fit in 32 bits");
    }
    return static_cast<uint32_t>(v);
}

uint16_t ScriptCompiler::word(TokenCursor& c, const char* what) {
    SourceLocation where = c.where();
    int64_t v = expression(c);
    if (v < -32768 || v > 0xFFFF) {
        throw CompileError(
            where, std::string(what) + " " + std::to_string(v) + " does not fit in 16 bits");
    }
    return static_cast<uint16_t>(v);
}

std::u16string ScriptCompiler::string(TokenCursor& c, const char* what) {
    const Token* t = c.peek();
    if (t == nullptr || t->kind != TokenKind::String)
        c.fail_expected(what);
    c.next();
    return t->value;
}

void ScriptCompiler::add(NameOrOrdinal type, NameOrOrdinal name, uint16_t language,
                         std::vector<uint8_t> data, SourceLocation where) {
    resources_.push_back(
        {std::move(type), std::move(name), language, std::move(data), std::move(where)});
}

void ScriptCompiler::string_table(TokenCursor& c) {
    uint16_t language = language_;
    skip_memory_options(c);
    for (;;) {
        if (c.accept_keyword("LANGUAGE")) {
            language = language_statement(c);
        } else if (c.accept_keyword("CHARACTERISTICS") || c.accept_keyword("VERSION")) {
            expression(c);
        } else {
            break;
        }
    }
    expect_begin(c);
    while (!accept_end(c)) {
        SourceLocation where = c.where();
        int64_t id = expression(c);
        if (id < 0 || id > 0xFFFF) {
            throw CompileError(where,
                               "string id " + std::to_string(id) + " is out of range 0..65535");
        }
        c.accept_punct(",");
        std::u16string text = string(c, "a string");
        while (c.peek() && c.peek()->kind == TokenKind::String)
            text += c.next().value;
        auto key = std::make_pair(language, static_cast<uint16_t>(id));
        if (strings_.count(key)) {
            throw CompileError(where, "string " + std::to_string(id) + " is defined twice");
        }
        strings_[key] = {std::move(text), where};
    }
}

void ScriptCompiler::dialog(TokenCursor& c, NameOrOrdinal name, SourceLocation where) {
    DialogTemplate d;
    uint16_t language = language_;
    skip_memory_options(c);
    d.x = coordinate(c, "x");
    c.expect_punct(",");
    d.y = coordinate(c, "y");
    c.expect_punct(",");
    d.cx = coordinate(c, "width");
    c.expect_punct(",");
    d.cy = coordinate(c, "height");
    if (c.accept_punct(","))
        d.help_id = dword(c, "help id");

    std::optional<uint32_t> style;
    bool has_caption = false;
    for (;;) {
        if (c.accept_keyword("STYLE")) {
            style = dword(c, "style");
        } else if (c.accept_keyword("EXSTYLE")) {
            d.ex_style = dword(c, "extended style");
        } else if (c.accept_keyword("CAPTION")) {
            d.caption = string(c, "the caption text");
            has_caption = true;
        } else if (c.accept_keyword("FONT")) {
            DialogFont font;
            font.point_size = word(c, "font size");
            c.expect_punct(",");
            font.face = string(c, "the font's face name");
            if (c.accept_punct(",")) {
                font.weight = word(c, "font weight");
                if (c.accept_punct(",")) {
                    SourceLocation at = c.where();
                    int64_t italic = expression(c);
                    if (italic < 0 || italic > 255)
                        throw CompileError(at, "bad italic flag");
                    font.italic = static_cast<uint8_t>(italic);
                    if (c.accept_punct(",")) {
                        at = c.where();
                        int64_t charset = expression(c);
                        if (charset < 0 || charset > 255)
                            throw CompileError(at, "bad charset");
                        font.charset = static_cast<uint8_t>(charset);
                    }
                }
            }
            d.font = std::move(font);
        } else if (c.accept_keyword("LANGUAGE")) {
            language = language_statement(c);
        } else if (c.accept_keyword("MENU")) {
            d.menu = resource_name(c);
        } else if (c.accept_keyword("CLASS")) {
            d.window_class = resource_name(c);
        } else if (c.accept_keyword("CHARACTERISTICS") || c.accept_keyword("VERSION")) {
            expression(c);
        } else {
            break;
        }
    }
    // A template without STYLE is a bordered pop-up with a system menu.
    d.style = style.value_or(k::WS_POPUP | k::WS_BORDER | k::WS_SYSMENU);
    if (has_caption)
        d.style |= k::WS_CAPTION;
    if (d.font)
        d.style |= k::DS_SETFONT;
    if ((d.style & k::DS_SETFONT) && !d.font) {
        throw CompileError(where, "the dialog's style has DS_SETFONT but it has no FONT statement");
    }

    expect_begin(c);
    while (!accept_end(c))
        d.items.push_back(dialog_item(c));
    if (d.items.size() > 0xFFFF)
        throw CompileError(where, "too many controls");
    add(NameOrOrdinal::of(k::RT_DIALOG), std::move(name), language,
        sim::resources::write_dialog_template(d), where);
}

DialogItem ScriptCompiler::dialog_item(TokenCursor& c) {
    DialogItem item;
    constexpr uint32_t kChild = k::WS_CHILD | k::WS_VISIBLE;
    auto text = [&]() {
        const Token* t = c.peek();
        if (t && t->kind == TokenKind::String) {
            c.next();
            return NameOrOrdinal::of(t->value);
        }
        return NameOrOrdinal::of(word(c, "text"));  // a resource id, as an icon's
    };
    auto tail = [&](uint32_t implied) {  // [, style [, exstyle [, helpid]]]
        item.style = implied;
        if (c.accept_punct(",")) {
            item.style = dword(c, "style", implied);
            if (c.accept_punct(",")) {
                item.ex_style = dword(c, "extended style");
                if (c.accept_punct(","))
                    item.help_id = dword(c, "help id");
            }
        }
    };
    auto position = [&]() {
        item.x = coordinate(c, "x");
        c.expect_punct(",");
        item.y = coordinate(c, "y");
    };
    auto size = [&]() {
        item.cx = coordinate(c, "width");
        c.expect_punct(",");
        item.cy = coordinate(c, "height");
    };

    if (c.accept_keyword("CONTROL")) {
        item.title = text();
        c.expect_punct(",");
        item.id = dword(c, "control id");
        c.expect_punct(",");
        const Token* cls = c.peek();
        if (cls && cls->kind == TokenKind::String) {
            c.next();
            auto ordinal = sim::resources::predefined_class_ordinal(cls->value);
            item.window_class =
                ordinal ? NameOrOrdinal::of(*ordinal) : NameOrOrdinal::of(cls->value);
        } else if (cls && cls->kind == TokenKind::Identifier &&
                   sim::resources::predefined_class_ordinal(widen(cls->text))) {
            c.next();
            item.window_class =
                NameOrOrdinal::of(*sim::resources::predefined_class_ordinal(widen(cls->text)));
        } else {
            item.window_class = NameOrOrdinal::of(word(c, "window class"));
        }
        c.expect_punct(",");
        item.style = dword(c, "style", kChild);
        c.expect_punct(",");
        position();
        c.expect_punct(",");
        size();
        if (c.accept_punct(",")) {
            item.ex_style = dword(c, "extended style");
            if (c.accept_punct(","))
                item.help_id = dword(c, "help id");
        }
    } else {
        const ControlKind* kind = nullptr;
        for (const auto& candidate : kControlKinds) {
            if (c.accept_keyword(candidate.keyword)) {
                kind = &candidate;
                break;
            }
        }
        if (kind == nullptr) {
            const Token* t = c.peek();
            if (t && t->kind == TokenKind::Identifier) {
                c.fail("unsupported control statement '" + t->text + "'");
            }
            c.fail_expected("a control statement or END");
        }
        item.window_class = NameOrOrdinal::of(kind->window_class);
        if (kind->has_text) {
            item.title = text();
            c.expect_punct(",");
        } else {
            item.title = NameOrOrdinal::of(std::u16string());
        }
        item.id = dword(c, "control id");
        c.expect_punct(",");
        position();
        if (kind->size_optional) {
            item.style = kChild | kind->implied_style;
            if (c.accept_punct(",")) {
                size();
                tail(kChild | kind->implied_style);
            }
        } else {
            c.expect_punct(",");
            size();
            tail(kChild | kind->implied_style);
        }
    }
    const Token* after = c.peek();
    if (after && (after->is_keyword("BEGIN") || after->is_punct("{"))) {
        c.fail("control data blocks are not supported");
    }
    return item;
}

void ScriptCompiler::icon(TokenCursor& c, NameOrOrdinal name, SourceLocation where) {
    skip_memory_options(c);
    SourceLocation file_at = c.where();
    std::string file = to_utf8(string(c, "the icon's file name"));
    auto path = pp_.find_file(file, file_at);
    std::vector<IconImage> images;
    try {
        images = read_icon_file(pp_.read_file(path, file_at));
    } catch (const std::runtime_error& e) {
        if (dynamic_cast<const CompileError*>(&e))
            throw;
        throw CompileError(file_at, "'" + file + "' " + e.what());
    }
    std::vector<uint16_t> ids;
    for (auto& image : images) {
        if (next_icon_id_ == 0)
            throw CompileError(file_at, "too many icon images");
        uint16_t id = next_icon_id_++;
        ids.push_back(id);
        add(NameOrOrdinal::of(k::RT_ICON), NameOrOrdinal::of(id), language_, image.data, where);
    }
    add(NameOrOrdinal::of(k::RT_GROUP_ICON), std::move(name), language_,
        build_icon_group(images, ids), where);
}

void ScriptCompiler::version(TokenCursor& c, NameOrOrdinal name, SourceLocation where) {
    VersionFixed f;
    uint16_t language = language_;
    auto version_parts = [&](uint32_t& ms, uint32_t& ls) {
        uint16_t parts[4] = {0, 0, 0, 0};
        parts[0] = word(c, "version part");
        for (int i = 1; i < 4 && c.accept_punct(","); ++i)
            parts[i] = word(c, "version part");
        ms = (static_cast<uint32_t>(parts[0]) << 16) | parts[1];
        ls = (static_cast<uint32_t>(parts[2]) << 16) | parts[3];
    };
    for (;;) {
        if (c.accept_keyword("FILEVERSION")) {
            version_parts(f.file_version_ms, f.file_version_ls);
        } else if (c.accept_keyword("PRODUCTVERSION")) {
            version_parts(f.product_version_ms, f.product_version_ls);
        } else if (c.accept_keyword("FILEFLAGSMASK")) {
            f.flags_mask = dword(c, "FILEFLAGSMASK");
        } else if (c.accept_keyword("FILEFLAGS")) {
            f.flags = dword(c, "FILEFLAGS");
        } else if (c.accept_keyword("FILEOS")) {
            f.os = dword(c, "FILEOS");
        } else if (c.accept_keyword("FILETYPE")) {
            f.type = dword(c, "FILETYPE");
        } else if (c.accept_keyword("FILESUBTYPE")) {
            f.subtype = dword(c, "FILESUBTYPE");
        } else if (c.accept_keyword("LANGUAGE")) {
            language = language_statement(c);
        } else {
            break;
        }
    }
    expect_begin(c);
    std::vector<VersionNode> blocks = version_block_body(c);
    add(NameOrOrdinal::of(k::RT_VERSION), std::move(name), language, build_version(f, blocks),
        where);
}

std::vector<VersionNode> ScriptCompiler::version_block_body(TokenCursor& c) {
    std::vector<VersionNode> nodes;
    while (!accept_end(c)) {
        VersionNode node;
        if (c.accept_keyword("BLOCK")) {
            node.key = string(c, "the block's name");
            expect_begin(c);
            node.children = version_block_body(c);
        } else if (c.accept_keyword("VALUE")) {
            node.key = string(c, "the value's name");
            bool any_text = false, any_number = false;
            std::u16string text;
            ByteWriter binary;
            while (c.accept_punct(",")) {
                const Token* t = c.peek();
                if (t && t->kind == TokenKind::String) {
                    any_text = true;
                    text += c.next().value;
                } else {
                    any_number = true;
                    bool wide = t && t->kind == TokenKind::Number && t->long_suffix;
                    SourceLocation at = c.where();
                    int64_t v = expression(c);
                    if (wide) {
                        binary.u32(static_cast<uint32_t>(v));
                    } else {
                        if (v < -32768 || v > 0xFFFF) {
                            throw CompileError(at,
                                               "value " + std::to_string(v) +
                                                   " does not fit in 16 bits (write it with L)");
                        }
                        binary.u16(static_cast<uint16_t>(v));
                    }
                }
            }
            if (any_text && any_number)
                c.fail("a VALUE holds either text or numbers, not both");
            if (any_number) {
                node.is_text = false;
                node.value = binary.take();
                node.value_length = static_cast<uint16_t>(node.value.size());
            } else {
                ByteWriter w;
                w.text(text);
                node.value = w.take();
                node.value_length = static_cast<uint16_t>(text.size() + 1);
            }
        } else {
            c.fail_expected("BLOCK, VALUE or END");
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void ScriptCompiler::user_resource(TokenCursor& c, NameOrOrdinal type, NameOrOrdinal name,
                                   SourceLocation where) {
    skip_memory_options(c);
    const Token* t = c.peek();
    if (t && (t->is_keyword("BEGIN") || t->is_punct("{"))) {
        c.fail("raw data blocks are not supported: name a file");
    }
    SourceLocation file_at = c.where();
    std::string file = to_utf8(string(c, "a file name"));
    auto path = pp_.find_file(file, file_at);
    std::string bytes = pp_.read_file(path, file_at);
    add(std::move(type), std::move(name), language_,
        std::vector<uint8_t>(bytes.begin(), bytes.end()), where);
}

}  // namespace velmora::rc
