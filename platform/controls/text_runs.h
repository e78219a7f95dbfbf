// Runs of characters that share a format and a time of insertion: the rich edit control keeps a
// run per stretch of text, not a format per character. The runs cover the text exactly.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace sim::controls {

class TextRuns {
public:
    struct Run {
        LONG start;
        uint32_t format;  // into the control's format pool
        int64_t time;     // when the text was inserted
    };
    // A stretch of text as it is cut out and put back (undo).
    struct Piece {
        LONG length;
        uint32_t format;
        int64_t time;
    };

    LONG length() const { return length_; }
    const std::vector<Run>& runs() const { return runs_; }
    // Characters of the run at index i.
    LONG run_length(size_t i) const;
    // The run that holds character cp (0 <= cp < length()).
    const Run& at(LONG cp) const { return runs_[index_of(cp)]; }

    void assign(LONG length, uint32_t format, int64_t time);
    // The pieces that make up [from, to).
    std::vector<Piece> pieces(LONG from, LONG to) const;
    void erase(LONG from, LONG to);
    void insert(LONG at, const std::vector<Piece>& pieces);
    void insert(LONG at, Piece piece) { insert(at, std::vector<Piece>{piece}); }
    // Gives every run in [from, to) the format that change makes of its own.
    template <typename Change>
    void change_formats(LONG from, LONG to, Change change) {
        if (from >= to)
            return;
        const size_t first = split(from);
        const size_t last = split(to);
        for (size_t i = first; i < last; ++i)
            runs_[i].format = change(runs_[i].format);
        coalesce(first, last);
    }

private:
    size_t index_of(LONG cp) const;
    // Makes a run start at cp; returns its index (the run count when cp is the end).
    size_t split(LONG cp);
    // Joins equal neighbours among runs [first - 1, last].
    void coalesce(size_t first, size_t last);

    std::vector<Run> runs_;
    LONG length_ = 0;
};

}  // namespace sim::controls
