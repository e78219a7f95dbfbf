// The rich edit control's text model.
#include "rich_text.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace sim::controls {
namespace {

constexpr char16_t kBreak = u'\r';

}  // namespace

void CharFormat::merge(DWORD mask, const CharFormat& from) {
    constexpr DWORD kEffectBits =
        CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
    // The CFM_ and CFE_ bits of the plain effects coincide.
    const DWORD effect_mask = mask & kEffectBits;
    effects = (effects & ~effect_mask) | (from.effects & effect_mask);
    if (mask & CFM_COLOR) {
        effects = (effects & ~CFE_AUTOCOLOR) | (from.effects & CFE_AUTOCOLOR);
        color = from.color;
    }
    if (mask & CFM_SIZE)
        height = from.height;
    if (mask & CFM_OFFSET)
        offset = from.offset;
    if (mask & CFM_CHARSET)
        charset = from.charset;
    if (mask & CFM_FACE) {
        face = from.face;
        pitch_and_family = from.pitch_and_family;
    }
}

DWORD common_mask(const CharFormat& a, const CharFormat& b) {
    DWORD mask = 0;
    for (DWORD bit :
         {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED, CFM_LINK}) {
        if ((a.effects & bit) == (b.effects & bit))
            mask |= bit;
    }
    if ((a.effects & CFE_AUTOCOLOR) == (b.effects & CFE_AUTOCOLOR) &&
        ((a.effects & CFE_AUTOCOLOR) || a.color == b.color)) {
        mask |= CFM_COLOR;
    }
    if (a.height == b.height)
        mask |= CFM_SIZE;
    if (a.offset == b.offset)
        mask |= CFM_OFFSET;
    if (a.charset == b.charset)
        mask |= CFM_CHARSET;
    if (a.face == b.face && a.pitch_and_family == b.pitch_and_family)
        mask |= CFM_FACE;
    return mask;
}

RichText::RichText() {
    pool_.push_back(default_format_);
}

std::u16string RichText::normalize_breaks(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += kBreak;
        } else if (c == u'\n') {
            out += kBreak;
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string RichText::text_crlf() const {
    std::u16string out;
    out.reserve(text_.size() + text_.size() / 8);
    for (char16_t c : text_) {
        if (c == kBreak) {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string RichText::text_lf() const {
    std::u16string out = text_;
    std::replace(out.begin(), out.end(), kBreak, u'\n');
    return out;
}

std::u16string RichText::range(LONG from, LONG to) const {
    const LONG len = length();
    if (to < 0 || to > len)
        to = len;
    from = std::clamp<LONG>(from, 0, len);
    if (from >= to)
        return {};
    return text_.substr(from, to - from);
}

uint32_t RichText::intern(const CharFormat& format) {
    for (size_t i = 0; i < pool_.size(); ++i) {
        if (pool_[i] == format)
            return static_cast<uint32_t>(i);
    }
    pool_.push_back(format);
    return static_cast<uint32_t>(pool_.size() - 1);
}

void RichText::refresh_insertion_format() {
    if (active_ > 0 && text_[active_ - 1] != kBreak) {
        insertion_format_ = format_of(active_ - 1);
    } else if (active_ < length()) {
        insertion_format_ = format_of(active_);  // a line's start: its first character
    } else {
        insertion_format_ = default_format_;  // the empty last line
    }
}

void RichText::set_text(std::u16string_view text, int64_t t_ms) {
    text_ = normalize_breaks(text);
    const uint32_t format = intern(default_format_);
    runs_.assign(length(), format, t_ms);
    lines_.reset(text_, kBreak);
    anchor_ = active_ = 0;
    first_visible_ = 0;
    undo_.reset();
    modified_ = false;
    refresh_insertion_format();
}

void RichText::select(LONG anchor, LONG active, bool refresh) {
    const LONG len = length();
    anchor = std::clamp<LONG>(anchor, 0, len);
    active = std::clamp<LONG>(active, 0, len);
    const bool moved = anchor != anchor_ || active != active_;
    anchor_ = anchor;
    active_ = active;
    if (anchor_ == active_ && (moved || refresh))
        refresh_insertion_format();
}

LONG RichText::select_range(LONG start, LONG end, CaretAt caret) {
    const LONG len = length();
    if (start < 0) {
        if (end < 0) {
            select(len, len);
        } else {
            select(active_, active_);
        }
        return active_;
    }
    if (end < 0 || end > len)
        end = len;
    if (caret == CaretAt::kGreater && start > end)
        std::swap(start, end);
    select(start, end);
    return active_;
}

void RichText::set_default_format(DWORD mask, const CharFormat& format) {
    default_format_.merge(mask, format);
    if (text_.empty())
        insertion_format_ = default_format_;
}

CharFormat RichText::selection_format(DWORD* mask) const {
    if (selection_empty()) {
        if (mask)
            *mask = CFM_ALL;
        return insertion_format_;
    }
    const LONG start = selection_start();
    const CharFormat& first = format_of(start);
    DWORD common = CFM_ALL;
    for (const TextRuns::Piece& piece : runs_.pieces(start, selection_end())) {
        common &= common_mask(first, pool_[piece.format]);
    }
    if (mask)
        *mask = common;
    return first;
}

void RichText::format_selection(DWORD mask, const CharFormat& format) {
    if (selection_empty()) {
        insertion_format_.merge(mask, format);
        return;
    }
    runs_.change_formats(selection_start(), selection_end(), [&](uint32_t id) {
        CharFormat changed = pool_[id];
        changed.merge(mask, format);
        return intern(changed);
    });
    modified_ = true;
}

void RichText::format_all(DWORD mask, const CharFormat& format) {
    runs_.change_formats(0, length(), [&](uint32_t id) {
        CharFormat changed = pool_[id];
        changed.merge(mask, format);
        return intern(changed);
    });
    insertion_format_.merge(mask, format);
    default_format_.merge(mask, format);
    if (!text_.empty())
        modified_ = true;
}

void RichText::splice(LONG start, LONG count, std::u16string_view text, uint32_t format,
                      int64_t t_ms, bool can_undo, bool typing) {
    if (can_undo) {
        const bool extends = typing && count == 0 && undo_ && undo_->typing &&
                             undo_->start + undo_->inserted == start;
        if (extends) {
            undo_->inserted += static_cast<LONG>(text.size());
        } else {
            undo_ = UndoStep{start, static_cast<LONG>(text.size()), text_.substr(start, count),
                             runs_.pieces(start, start + count), typing};
        }
    } else {
        undo_.reset();
    }
    replace_text(start, count, text, {{static_cast<LONG>(text.size()), format, t_ms}});
    modified_ = true;
    anchor_ = active_ = start + static_cast<LONG>(text.size());
    if (!text.empty())
        refresh_insertion_format();  // after a break: the next line's rule
    clamp_scroll();
}

void RichText::replace_selection(std::u16string_view text, int64_t t_ms, bool can_undo) {
    const std::u16string normalized = normalize_breaks(text);
    const LONG start = selection_start();
    const LONG count = selection_end() - start;
    // Text that replaces a selection takes the selection's format, and so does what follows.
    if (count > 0)
        insertion_format_ = format_of(start);
    splice(start, count, normalized, intern(insertion_format_), t_ms, can_undo, false);
}

bool RichText::type(char16_t c, int64_t t_ms, LONG limit) {
    const LONG start = selection_start();
    const LONG count = selection_end() - start;
    if (length() - count + 1 > limit)
        return false;
    if (count > 0)
        insertion_format_ = format_of(start);
    const char16_t stored = (c == u'\n') ? kBreak : c;
    splice(start, count, std::u16string_view(&stored, 1), intern(insertion_format_), t_ms, true,
           true);
    return true;
}

bool RichText::erase_backward(int64_t t_ms) {
    LONG start = selection_start();
    LONG count = selection_end() - start;
    if (count == 0) {
        if (start == 0)
            return false;
        --start;
        count = 1;
    }
    splice(start, count, {}, 0, t_ms, true, false);
    refresh_insertion_format();
    return true;
}

bool RichText::erase_forward(int64_t t_ms) {
    const LONG start = selection_start();
    LONG count = selection_end() - start;
    if (count == 0) {
        if (start >= length())
            return false;
        count = 1;
    }
    splice(start, count, {}, 0, t_ms, true, false);
    refresh_insertion_format();
    return true;
}

bool RichText::undo(int64_t t_ms) {
    if (!undo_)
        return false;
    UndoStep step = std::move(*undo_);
    undo_.reset();
    replace_text(step.start, step.inserted, step.removed, step.removed_runs);
    (void)t_ms;
    modified_ = true;
    // The restored text comes back selected.
    anchor_ = step.start;
    active_ = step.start + static_cast<LONG>(step.removed.size());
    if (anchor_ == active_)
        refresh_insertion_format();
    clamp_scroll();
    return true;
}

void RichText::replace_text(LONG start, LONG count, std::u16string_view text,
                            const std::vector<TextRuns::Piece>& runs) {
    lines_.replace(start, count, text, kBreak);
    // A log grows by many small appends: a quarter's room ahead keeps them cheap without
    // doubling the memory the text takes.
    const size_t needed = text_.size() - count + text.size();
    if (needed > text_.capacity())
        text_.reserve(needed + needed / 4);
    text_.replace(start, count, text);
    runs_.erase(start, start + count);
    runs_.insert(start, runs);
}

const CharFormat& RichText::format_at(LONG cp) const {
    if (cp < 0 || cp >= length())
        throw std::out_of_range("RichText::format_at");
    return format_of(cp);
}

LONG RichText::line_from_char(LONG cp) const {
    return lines_.line_of(std::clamp<LONG>(cp, 0, length()));
}

LONG RichText::line_index(LONG line) const {
    return lines_.start_of(line);
}

LONG RichText::line_length(LONG line) const {
    return lines_.length_of(line, length());
}

LONG RichText::unselected_on_selected_lines() const {
    if (selection_empty())
        return 0;
    const LONG start = selection_start();
    const LONG end = selection_end();
    const LONG before = start - line_index(line_from_char(start));
    // The line of the last selected character; a selected break leaves nothing after it.
    const LONG last = line_from_char(end - 1);
    const LONG after = std::max<LONG>(0, line_index(last) + line_length(last) - end);
    return before + after;
}

void RichText::clamp_scroll() {
    first_visible_ = std::clamp<LONG>(first_visible_, 0, line_count() - 1);
}

LONG RichText::scroll_lines(LONG lines) {
    const LONG before = first_visible_;
    const LONG target = static_cast<LONG>(
        std::clamp<int64_t>(int64_t{first_visible_} + lines, 0, int64_t{line_count()} - 1));
    first_visible_ = target;
    return first_visible_ - before;
}

void RichText::scroll_to_caret() {
    const LONG line = line_from_char(active_);
    if (line < first_visible_) {
        first_visible_ = line;
    } else if (line >= first_visible_ + visible_lines_) {
        first_visible_ = line - visible_lines_ + 1;
    }
    clamp_scroll();
}

std::vector<ColorRun> RichText::color_runs() const {
    std::vector<ColorRun> runs;
    const auto& stored = runs_.runs();
    for (size_t i = 0; i < stored.size(); ++i) {
        const COLORREF color = pool_[stored[i].format].shown_color();
        if (runs.empty() || runs.back().color != color)
            runs.push_back({{}, color, stored[i].time});
        std::u16string& out = runs.back().text;
        const size_t from = out.size();
        out.append(text_, stored[i].start, runs_.run_length(i));
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), kBreak, u'\n');
    }
    return runs;
}

}  // namespace sim::controls
