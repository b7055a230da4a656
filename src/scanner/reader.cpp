/*
 * Implements the Reader cursor: decoding the current code point, advancing while keeping the
 * column in characters, looking past the current character for blanks and line breaks, and
 * recognising a three-character document marker. Every advance but consume_line_break leaves the
 * line unchanged, so callers keep line breaks out of the other advances.
 */
#include "scanner/reader.h"

#include <cstring>

#include "common/utf8.h"
#include "scanner/byte_search.h"

namespace quillmere::scanner {

Reader::Reader(std::string_view text, std::uint32_t file_id) : text_(text), file_id_(file_id) {
    if (text.starts_with(kByteOrderMark)) {
        // The mark's three bytes are skipped without a column, so the first character stays at
        // column 0.
        pos_ = 3;
        had_bom_ = true;
    }
}

char32_t Reader::peek_char() const {
    unsigned char lead = byte();
    std::size_t n = utf8_length(lead);
    if (n == 1) return lead;
    // The lead byte keeps only its payload bits, then each continuation byte adds six: 0xC3 0xA9
    // gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
    return cp;
}

void Reader::advance_to(std::size_t end) {
    // The skipped slice is counted in code points, not bytes, so a two-byte character moves the
    // column by one.
    column_ += static_cast<std::uint32_t>(count_code_points(text_.substr(pos_, end - pos_)));
    pos_ = end;
}

std::size_t Reader::find_non_blank() const {
    std::size_t i = pos_;
    while (i < text_.size() && is_blank(static_cast<unsigned char>(text_[i]))) ++i;
    return i;
}

int Reader::peek_non_blank() const {
    std::size_t i = find_non_blank();
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : -1;
}

bool Reader::next_is_blank() const {
    if (at_end()) return false;
    std::size_t next = pos_ + char_length();
    return next < text_.size() && is_blank(static_cast<unsigned char>(text_[next]));
}

bool Reader::next_is_break_or_end() const {
    if (at_end()) return true;
    std::size_t next = pos_ + char_length();
    return next >= text_.size() || is_break(static_cast<unsigned char>(text_[next]));
}

bool Reader::next_is_blank_break_or_end() const {
    return next_is_blank() || next_is_break_or_end();
}

int Reader::peek_char_after_marker() const {
    std::size_t i = pos_;
    for (int k = 0; k < 3; ++k) {
        if (i >= text_.size()) return -1;
        i += utf8_length(static_cast<unsigned char>(text_[i]));
    }
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : -1;
}

void Reader::skip_marker() {
    for (int k = 0; k < 3 && !at_end(); ++k) advance();
}

void Reader::skip_blanks() {
    for (;;) {
        skip_spaces();
        if (at_end() || byte() != '\t') return;
        advance_ascii(1);
    }
}

void Reader::skip_spaces() {
    if (at_end() || byte() != ' ') return;
    // The search starts one past the known space; its result minus the position is the run length.
    advance_ascii(find_non_space(text_.data(), pos_ + 1, text_.size()) - pos_);
}

void Reader::consume_line_break() {
    if (at_end()) return;
    if (byte() == '\r') {
        // CR LF is one break; a lone CR counts as one too.
        ++pos_;
        if (!at_end() && byte() == '\n') ++pos_;
    } else {
        ++pos_;
    }
    ++line_;
    column_ = 0;
}

bool Reader::marker_here() const {
    if (text_.size() - pos_ < 3) return false;
    unsigned char c = byte();
    if ((c != '-' && c != '.') || byte(1) != c || byte(2) != c) return false;
    // Three marker characters that end the text form a marker.
    if (!has(3)) return true;
    unsigned char after = byte(3);
    return is_blank(after) || is_break(after);
}

}  // namespace quillmere::scanner
