// The rich edit control's runs of formatted text.
#include "text_runs.h"

#include <algorithm>

namespace sim::controls {

LONG TextRuns::run_length(size_t i) const {
    const LONG end = i + 1 < runs_.size() ? runs_[i + 1].start : length_;
    return end - runs_[i].start;
}

size_t TextRuns::index_of(LONG cp) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), cp,
                               [](LONG value, const Run& run) { return value < run.start; });
    return static_cast<size_t>(it - runs_.begin()) - 1;
}

void TextRuns::assign(LONG length, uint32_t format, int64_t time) {
    runs_.clear();
    length_ = length;
    if (length > 0)
        runs_.push_back({0, format, time});
}

std::vector<TextRuns::Piece> TextRuns::pieces(LONG from, LONG to) const {
    std::vector<Piece> out;
    if (from >= to)
        return out;
    for (size_t i = index_of(from); i < runs_.size() && runs_[i].start < to; ++i) {
        const LONG start = std::max(from, runs_[i].start);
        const LONG end = std::min(to, runs_[i].start + run_length(i));
        out.push_back({end - start, runs_[i].format, runs_[i].time});
    }
    return out;
}

size_t TextRuns::split(LONG cp) {
    if (cp >= length_)
        return runs_.size();
    const size_t i = index_of(cp);
    if (runs_[i].start == cp)
        return i;
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                 Run{cp, runs_[i].format, runs_[i].time});
    return i + 1;
}

void TextRuns::coalesce(size_t first, size_t last) {
    const size_t begin = first > 0 ? first - 1 : 0;
    const size_t end = std::min(last + 1, runs_.size());
    if (end <= begin + 1)
        return;
    auto same = [](const Run& a, const Run& b) { return a.format == b.format && a.time == b.time; };
    auto kept = runs_.begin() + static_cast<std::ptrdiff_t>(begin);
    for (auto it = kept + 1; it != runs_.begin() + static_cast<std::ptrdiff_t>(end); ++it) {
        if (!same(*kept, *it))
            *++kept = *it;
    }
    runs_.erase(kept + 1, runs_.begin() + static_cast<std::ptrdiff_t>(end));
}

void TextRuns::erase(LONG from, LONG to) {
    to = std::min(to, length_);
    if (from >= to)
        return;
    const size_t first = split(from);
    const size_t last = split(to);
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                runs_.begin() + static_cast<std::ptrdiff_t>(last));
    const LONG removed = to - from;
    for (size_t i = first; i < runs_.size(); ++i)
        runs_[i].start -= removed;
    length_ -= removed;
    coalesce(first, first);
}

void TextRuns::insert(LONG at, const std::vector<Piece>& pieces) {
    LONG added = 0;
    std::vector<Run> inserted;
    inserted.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        if (piece.length <= 0)
            continue;
        inserted.push_back({at + added, piece.format, piece.time});
        added += piece.length;
    }
    if (added == 0)
        return;
    const size_t first = split(at);
    for (size_t i = first; i < runs_.size(); ++i)
        runs_[i].start += added;
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), inserted.begin(),
                 inserted.end());
    length_ += added;
    coalesce(first, first + inserted.size());
}

}  // namespace sim::controls
