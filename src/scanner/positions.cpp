/*
 * Works out lines and columns lazily and caches them. span_at asks line_of for the line; line_of
 * builds the line-start index on first use, then tries the cached line and the one after it before
 * a binary search. The column counts code points from the line start, or from the previous answer
 * when it lies earlier on the same line, minus skipped byte-order marks. Long stretches use block
 * sums built once. Every cache is mutable, so each answer leans on the state the previous call
 * left.
 */
#include "scanner/positions.h"

#include <algorithm>

#include "common/utf8.h"
#include "scanner/byte_search.h"
#include "scanner/reader.h"

namespace quillmere::scanner {

void Positions::build_lines() const {
    const std::size_t first = text_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    line_starts_.reserve(text_.size() / 32 + 1);
    line_starts_.push_back(first);
    const char* data = text_.data();
    const std::size_t size = text_.size();
    for (std::size_t i = find_line_break(data, first, size); i < size; i = find_line_break(data, i, size)) {
        // CR LF is a single break: stepping onto the LF makes the next line start after both
        // bytes, so "a\r\nb" gives starts 0 and 3.
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
        line_starts_.push_back(++i);
    }
}

std::size_t Positions::line_of(std::uint64_t offset) const {
    if (line_starts_.empty()) build_lines();
    const std::size_t lines = line_starts_.size();
    auto holds = [&](std::size_t line) {
        return line_starts_[line] <= offset && (line + 1 == lines || offset < line_starts_[line + 1]);
    };
    if (holds(last_line_)) return last_line_;
    if (last_line_ + 1 < lines && holds(last_line_ + 1)) return ++last_line_;
    const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    last_line_ = after == line_starts_.begin() ? 0 : static_cast<std::size_t>(after - line_starts_.begin() - 1);
    return last_line_;
}

std::uint64_t Positions::code_points_before(std::uint64_t offset) const {
    if (block_code_points_.empty()) {
        block_code_points_.reserve(text_.size() / kBlock + 1);
        std::uint64_t sum = 0;
        // The bound includes the text's size, so an offset equal to the size still indexes a
        // block; a size of 256 gives entries for starts 0 and 256.
        for (std::size_t start = 0; start <= text_.size(); start += kBlock) {
            block_code_points_.push_back(sum);
            sum += count_code_points(text_.substr(start, kBlock));
        }
    }
    const std::size_t block = offset / kBlock;
    return block_code_points_[block] + count_code_points(text_.substr(block * kBlock, offset - block * kBlock));
}

std::uint32_t Positions::marks_between(std::uint64_t start, std::uint64_t offset) const {
    if (skipped_marks_.empty()) return 0;
    // Marks are counted in the half-open range [start, offset).
    const auto from = std::lower_bound(skipped_marks_.begin(), skipped_marks_.end(), start);
    const auto to = std::lower_bound(from, skipped_marks_.end(), offset);
    return static_cast<std::uint32_t>(to - from);
}

Span Positions::span_at(std::uint64_t offset) const {
    offset = std::min<std::uint64_t>(offset, text_.size());
    // last_line_ only means something once the index exists.
    if (offset == last_offset_ && !line_starts_.empty())  // asked again
        return Span{file_id_, static_cast<std::uint32_t>(last_line_), static_cast<std::uint32_t>(last_column_), offset};
    // Read before line_of, because line_of overwrites last_line_.
    const std::size_t previous_line = last_line_;
    const std::size_t line = line_of(offset);
    const std::uint64_t start = line_starts_[line];
    std::uint64_t column = 0;
    if (line == previous_line && offset >= last_offset_ && last_offset_ >= start) {
        // Further along the line of the last answer: counted from there.
        column = last_column_ + count_code_points(text_.substr(last_offset_, offset - last_offset_)) -
                 marks_between(last_offset_, offset);
    } else if (offset > start) {
        // A short stretch is counted as it stands; a long one from the sums.
        column = offset - start <= 4 * kBlock ? count_code_points(text_.substr(start, offset - start))
                                              : code_points_before(offset) - code_points_before(start);
        column -= marks_between(start, offset);
    }
    last_offset_ = offset;
    last_column_ = column;
    return Span{file_id_, static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column), offset};
}

}  // namespace quillmere::scanner
