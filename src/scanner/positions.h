// Positions: the line and column of a byte offset, worked out when asked.
//
// Tokens carry byte offsets only; line and column are needed where an
// error or a warning is reported and where a builder records positions
// (the composer, annotated results). The first question builds an index of
// the text's line starts; each answer is then a search among them and a
// count of the code points between the line start and the offset, as the
// scanner's reader counts them:
//
//     "a: 1\r\nb: é\n"   offset 10 (the LF)  ->  line 1, column 4
//
// Lines are broken by LF, CR and CR LF. A UTF-8 byte-order mark at the
// start of the text opens line 0 at offset 3, and one the scanner skipped
// at the start of a later line of the document prefix (noted with
// note_skipped_mark) is no column either. Questions usually come in text
// order, so the line of the previous answer is tried first; a long line is
// counted from blocks whose code points are summed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/span.h"

namespace quillmere::scanner {

class Positions {
public:
    Positions(std::string_view text, std::uint32_t file_id) : text_(text), file_id_(file_id) {}

    // A byte-order mark at `offset`, which the scanner skipped at the
    // start of a line. Offsets are noted in increasing order.
    void note_skipped_mark(std::uint64_t offset) { skipped_marks_.push_back(offset); }

    // The position of byte `offset` (at most the text's size).
    Span span_at(std::uint64_t offset) const;

    std::uint32_t file_id() const { return file_id_; }

private:
    void build_lines() const;
    std::size_t line_of(std::uint64_t offset) const;
    std::uint64_t code_points_before(std::uint64_t offset) const;
    std::uint32_t marks_between(std::uint64_t start, std::uint64_t offset) const;

    static constexpr std::size_t kBlock = 256;

    std::string_view text_;
    std::uint32_t file_id_;
    std::vector<std::uint64_t> skipped_marks_;
    // Built on the first question.
    mutable std::vector<std::uint64_t> line_starts_;
    mutable std::size_t last_line_ = 0;
    // The last answer: a later offset on its line is counted from there.
    mutable std::uint64_t last_offset_ = 0;
    mutable std::uint64_t last_column_ = 0;
    // Code points before each block of kBlock bytes; built for the first
    // column asked on a long line.
    mutable std::vector<std::uint64_t> block_code_points_;
};

}  // namespace quillmere::scanner
