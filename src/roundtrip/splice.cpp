#include "roundtrip/splice.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "common/stack_guard.h"
#include "common/utf8.h"
#include "roundtrip/emitter.h"
#include "roundtrip/queries.h"

namespace quillmere::roundtrip {

namespace {

constexpr std::uint64_t kNone = ~std::uint64_t{0};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\n' || c == '\r'; }

bool has_changes(const YamlNode& node) {
    return node.changes.has_any({Change::Anchor, Change::Tag, Change::Head, Change::Comment});
}

// Whether a node has an inline comment in the text it stands in (for an
// included file's root, its directive's).
bool has_inline_here(const YamlNode& node) {
    const Comments* comments = placed_comments(node);
    return comments && comments->inline_comment().has_value();
}

// An empty value that no text stands for, with a comment behind where it
// would be: the comment is the value's.
bool empty_holding_comment(const YamlNode& value) {
    return !value.in_place() && value.is(NodeKind::Null) && has_inline_here(value);
}

// An entry that an edit appended: its key, a scalar, took no place. The
// key that the composer makes for one left out of the text is a null.
bool is_new_entry(const NodePair& pair) {
    return pair.key.changes.has(Change::Key);
}


// A node of properties alone in the text (a tag or an anchor with no
// content): it stands where the next token does, but its text ends with
// its properties.
bool is_properties_alone(const YamlNode& node) {
    if (is_bare_tag(node)) return true;
    return node.is(NodeKind::Null) && node.anchor() && node.in_place() && node.end_offset == node.span.offset &&
           node.source_begin() < node.span.offset;
}

// Whether `line` holds node properties alone (" &a !t"), at least one.
bool only_properties(std::string_view line) {
    bool any = false;
    for (std::size_t at = 0; at < line.size();) {
        if (is_blank(line[at])) {
            ++at;
            continue;
        }
        if (line[at] != '&' && line[at] != '!') return false;
        any = true;
        while (at < line.size() && !is_blank(line[at])) ++at;
    }
    return any;
}

// The last node written in `node`, when that is a block scalar: after a
// key with an empty value ("? |" alone, "? - k: |"), the key's.
const YamlNode* last_block_scalar(const YamlNode& node) {
    const YamlNode* at = &node;
    while (is_block_collection(*at)) {
        if (at->is(NodeKind::Sequence)) {
            at = &at->items().back();
            continue;
        }
        const NodePair& last = at->pairs().back();
        const bool empty = last.value.is(NodeKind::Null) && !last.value.tag() && !last.value.anchor() &&
                           last.value.end_offset == last.value.span.offset;
        at = empty ? &last.key : &last.value;
    }
    return is_block_scalar(*at) ? at : nullptr;
}

// Whether the last node written in a block collection is a block scalar.
bool ends_with_block_scalar(const YamlNode& node) { return last_block_scalar(node) != nullptr; }

// Whether the text of `node` ends with a line break that is content: the
// last node written is a block scalar whose text ends with one.
bool ends_with_content_break(const YamlNode& node) {
    const YamlNode* scalar = last_block_scalar(node);
    return scalar != nullptr && scalar->text().ends_with('\n');
}

// Whether a node below `node` has comments.
bool comments_below(const YamlNode& node) {
    const auto commented = [](const YamlNode& child) {
        return !child.comments.head().empty() || child.comments.inline_comment().has_value() ||
               with_stack_guard([&] { return comments_below(child); });
    };
    if (node.is(NodeKind::Sequence)) return std::any_of(node.items().begin(), node.items().end(), commented);
    if (node.is(NodeKind::Mapping)) {
        for (const NodePair& pair : node.pairs())
            if (commented(pair.key) || commented(pair.value)) return true;
    }
    return false;
}

// A copy of `node` without the comments it has in the text already: those
// that no edit set.
YamlNode without_comments(const YamlNode& node) {
    YamlNode copy = clone_node(node);
    Comments comments;
    comments.value_pad = copy.comments.value_pad;
    if (node.changes.has(Change::Comment)) {
        comments.mutable_inline_comment() = node.comments.inline_comment();
        comments.inline_spaces = node.comments.inline_spaces;
    }
    if (node.changes.has(Change::Head)) comments.mutable_head() = node.comments.head();
    copy.comments = std::move(comments);
    copy.changes.add(Change::Value);
    return copy;
}

std::string_view without_final_break(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

class Splicer {
public:
    Splicer(std::string& out, std::string_view text, std::uint32_t file_id, NullStyle null_style,
            const YamlNode* file_root)
        : out_(out), text_(text), file_id_(file_id), null_style_(null_style), file_root_(file_root) {
        const std::size_t first = text.find_first_of("\r\n");
        if (first != std::string_view::npos && text[first] == '\r')
            line_break_ = text.substr(first, 2) == "\r\n" ? "\r\n" : "\r";
    }

    bool write(std::span<const YamlNode> roots) {
        for (const YamlNode& root : roots) {
            if (!with_stack_guard([&] { return visit_root(root); })) return false;
            const std::optional<SourceRegion> region = region_of(root);
            cursor_.root_block_scalar_end = is_block_scalar(root) && region ? region->end : kNone;
        }
        copy_to(text_.size());
        return !cursor_.failed;
    }

private:
    // ------------------------------------------------------------ text

    std::uint64_t size() const { return text_.size(); }

    // The start of the line that holds `at`.
    std::uint64_t line_start(std::uint64_t at) const {
        while (at > 0 && !is_break(text_[at - 1])) --at;
        return at;
    }
    // Where the line that holds `at` ends: its line break, or the end.
    std::uint64_t line_end(std::uint64_t at) const {
        while (at < size() && !is_break(text_[at])) ++at;
        return at;
    }
    // `at`, or past the byte-order marks that open its line where a
    // document may start (the text's first line, or one after blank and
    // comment lines there): the marks stay first.
    std::uint64_t past_mark(std::uint64_t at) const {
        if (at < kByteOrderMark.size() && text_.starts_with(kByteOrderMark)) return past_marks(0);
        if (at == 0 || !is_break(text_[at - 1]) || text_.compare(at, kByteOrderMark.size(), kByteOrderMark) != 0 ||
            !in_document_prefix(at))
            return at;
        return past_marks(at);
    }
    // Past the byte-order marks, one after another, that start at `at`.
    std::uint64_t past_marks(std::uint64_t at) const {
        while (text_.compare(at, kByteOrderMark.size(), kByteOrderMark) == 0) at += kByteOrderMark.size();
        return at;
    }
    // Whether text at `at`, standing first on its line, would read as a
    // document marker ("---" or "..." alone or before a blank), as a byte
    // order mark or, first in a document, as a directive (a plain scalar
    // that starts with "%", which this reader takes behind properties).
    bool starts_document_line(std::uint64_t at) const {
        return text_.compare(at, kByteOrderMark.size(), kByteOrderMark) == 0 || (at < size() && text_[at] == '%') ||
               starts_with_document_marker(text_.substr(at));
    }
    // Whether a line in [begin, end) starts with a document marker.
    bool marker_between(std::uint64_t begin, std::uint64_t end) const {
        for (std::uint64_t at = begin == line_start(begin) ? begin : past_break(line_end(begin)); at < end;
             at = past_break(line_end(at)))
            if (starts_with_document_marker(text_.substr(at))) return true;
        return false;
    }
    // The "?" of the explicit key that starts at `at`: on its line, or
    // alone on a line above it, with only blank and comment lines between
    // ("? # c\n  key"); kNone when there is none.
    std::uint64_t question_before(std::uint64_t at) const {
        while (at > line_start(at) && is_blank(text_[at - 1])) --at;
        if (at > 0 && text_[at - 1] == '?') return at - 1;
        if (at != line_start(at)) return kNone;
        const std::uint64_t first = content_past_comments_above(at);
        if (first == kNone) return kNone;
        const bool alone =
            text_[first] == '?' && (first + 1 >= size() || is_blank(text_[first + 1]) || is_break(text_[first + 1]));
        return alone && only_comment_after(first + 1) ? first : kNone;
    }
    // The first byte of the nearest line above the one that starts at
    // `line` to hold more than blanks and a comment; kNone when there is
    // none.
    std::uint64_t content_past_comments_above(std::uint64_t line) const {
        std::uint64_t first = content_above(line, 0);
        while (first != kNone && text_[first] == '#') first = content_above(line_start(first), 0);
        return first;
    }
    // The first byte of the nearest line above the one that starts at
    // `line` to hold more than blanks, looking back no further than the
    // line that holds `floor`; kNone when there is none.
    std::uint64_t content_above(std::uint64_t line, std::uint64_t floor) const {
        while (line > floor) {
            line = line_start(line - 1);
            std::uint64_t first = line;
            while (first < size() && is_blank(text_[first])) ++first;
            if (first < size() && !is_break(text_[first])) return first;
        }
        return kNone;
    }
    // Whether a "?" with only blanks or a comment after it stands on the
    // nearest line above `at` that holds more than comments, when only
    // blanks stand before `at` on its line: behind other text ("a,?") it
    // may be the "?" of an explicit key that starts at `at`, which
    // `question_before` takes only alone on its line.
    bool question_may_end_line_above(std::uint64_t at) const {
        if (!blanks_only(line_start(at), at)) return false;
        at = line_start(at);
        std::uint64_t first = content_past_comments_above(at);
        if (first == kNone) return false;
        for (std::uint64_t end = line_end(first); first < end; ++first)
            if (text_[first] == '?' && only_comment_after(first + 1)) return true;
        return false;
    }
    // Whether [begin, end) holds only blanks.
    bool blanks_only(std::uint64_t begin, std::uint64_t end) const {
        return std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(begin),
                           text_.begin() + static_cast<std::ptrdiff_t>(end), is_blank);
    }
    // Past the line break at `at`, if there is one.
    std::uint64_t past_break(std::uint64_t at) const {
        if (at < size() && text_[at] == '\r') return at + 1 < size() && text_[at + 1] == '\n' ? at + 2 : at + 1;
        if (at < size() && text_[at] == '\n') return at + 1;
        return at;
    }
    // A byte-order mark that begins the text, or a line after "...", where
    // a document may start, is not part of the line's indentation (in a
    // document it is text).
    std::uint64_t column_of(std::uint64_t at) const {
        std::uint64_t from = line_start(at);
        const bool prefix = text_.compare(from, kByteOrderMark.size(), kByteOrderMark) == 0 && in_document_prefix(from);
        while (prefix && from + kByteOrderMark.size() <= at &&
               text_.compare(from, kByteOrderMark.size(), kByteOrderMark) == 0)
            from += kByteOrderMark.size();
        return from < at ? count_code_points(text_.substr(from, at - from)) : 0;
    }
    // Whether the line that starts at `from` stands where a document may
    // start: only blank and comment lines stand between it and the start of
    // the text or a "..." line.
    bool in_document_prefix(std::uint64_t from) const {
        while (from > 0) {
            const std::uint64_t line = line_start(from - 1);
            std::uint64_t first = past_marks(line);
            if (first == line && text_[first] == '.' && starts_with_document_marker(text_.substr(first))) return true;
            while (first < from && is_blank(text_[first])) ++first;
            if (first < from && !is_break(text_[first]) && text_[first] != '#') return false;
            from = line;
        }
        return true;
    }
    // The comments that start in [begin, end).
    std::size_t comments_in(std::uint64_t begin, std::uint64_t end) const {
        std::size_t count = 0;
        for (std::uint64_t at = begin; at < end && at < size(); ++at) {
            if (text_[at] != '#' || !(at == line_start(at) || is_blank(text_[at - 1]))) continue;
            ++count;
            at = line_end(at);
        }
        return count;
    }
    bool holds_comment(std::uint64_t begin, std::uint64_t end) const { return comments_in(begin, end) != 0; }
    // Past blanks, line breaks and comments: what can stand between two
    // tokens.
    std::uint64_t skip_gap(std::uint64_t at) const {
        while (at < size()) {
            const char c = text_[at];
            if (is_blank(c) || is_break(c)) {
                ++at;
            } else if (c == '#') {
                at = line_end(at);
            } else {
                break;
            }
        }
        return at;
    }
    // Whether the next token after `at` is properties (a tag or an
    // anchor), past blanks, line breaks and comments.
    bool properties_next(std::uint64_t at) const {
        const std::uint64_t next = skip_gap(at);
        return next < size() && (text_[next] == '!' || text_[next] == '&');
    }
    // The indicator `c` as the next token after `from`, or kNone.
    std::uint64_t find_indicator(char c, std::uint64_t from) const {
        const std::uint64_t at = skip_gap(from);
        return at < size() && text_[at] == c ? at : kNone;
    }
    // The length of the line break that ends just before `end`, or 0.
    std::uint64_t break_before(std::uint64_t end) const {
        if (end == 0 || !is_break(text_[end - 1])) return 0;
        return end >= 2 && text_[end - 1] == '\n' && text_[end - 2] == '\r' ? 2 : 1;
    }

    // Where the text of a replaced node ends, for the new text `made`
    // (which ends with a line break) that takes its place. A node in block
    // layout owns its lines through its end, a line start: the new text
    // goes up to there, but the empty lines the old node took in at its
    // end stay, unless the new text keeps its final line breaks, which
    // they would join. Any other node ends on its last line: the new text
    // goes to the end of that line, and the line break stays.
    struct PlaceEnd {
        std::uint64_t at;
        bool with_break;  // the new text's final line break goes in too
    };
    PlaceEnd place_end(const SourceRegion& region, const YamlNode& node, std::string_view made,
                       std::uint64_t slot_column) const {
        // At the end of a text that ends without a line break, the new text
        // keeps its final one only where it is content.
        const bool content_break = ends_with_content_break(node);
        std::uint64_t end = std::min<std::uint64_t>(region.end, size());
        if (!region.block) {
            while (end > region.begin && (is_blank(text_[end - 1]) || is_break(text_[end - 1]))) --end;
            // The rest of the line goes with it when it is the node's own
            // comment, which `made` writes or an edit took away; a comment
            // there that is another's (the document's last) stays.
            if (node.comments.inline_comment() || node.changes.has(Change::Comment) || !holds_comment(end, line_end(end)))
                end = line_end(end);
            return {end, end >= size() && content_break};
        }
        if (own_lines_end(end) != kNone) end = own_lines_end(end);
        if (end >= size()) {
            // What ends the text is the node's, blanks and all; its final
            // line break stays the text's.
            if (size() == 0 || !is_break(text_[size() - 1])) return {size(), content_break};
            end = size();
        } else {
            if (break_before(end) == 0) {
                // The end of a line: an empty item ends at its dash, a block
                // scalar's last line in blanks.
                if (is_blank(text_[end]) || is_break(text_[end]))
                    while (end > region.begin && (is_blank(text_[end - 1]) || is_break(text_[end - 1]))) --end;
                end = line_end(end);
                if (end >= size()) return {end, content_break};
                end = past_break(end);
            }
            end = past_deeper_lines(end, slot_column);
        }
        if (!made.ends_with("\n\n")) {
            // Empty lines the old node took in at its end stay, unless the
            // new text keeps its final line breaks, which they would join.
            while (true) {
                const std::uint64_t content_end = end - break_before(end);
                if (content_end <= region.begin || break_before(content_end) == 0) break;
                end = content_end;
            }
        }
        return {end, true};
    }

    // Lines from `at`, a line start, indented past `column` belong to the
    // block node that ends before them (an entry with no key or value,
    // whose text its end leaves out); comment and blank lines only when
    // such a line follows. Where those lines end.
    std::uint64_t past_deeper_lines(std::uint64_t end, std::uint64_t column) const {
        for (std::uint64_t at = end; at < size();) {
            std::uint64_t first = at;
            while (first < size() && is_blank(text_[first])) ++first;
            const std::uint64_t next = past_break(line_end(at));
            if (first < size() && !is_break(text_[first]) && text_[first] != '#') {
                if (column_of(first) <= column) break;
                end = next;
            }
            if (next == at) break;
            at = next;
        }
        return end;
    }

    // A block scalar's end can take in the indentation of the next line;
    // the end of its own lines is that line's start. None at the end of
    // the text, where its last line was cut off.
    std::uint64_t own_lines_end(std::uint64_t end) const {
        const std::uint64_t start = line_start(end);
        if (start == end || !blanks_only(start, end))
            return end;
        return end == size() ? kNone : start;
    }

    // Writes `made` over a replaced node's text from `begin`.
    bool replace_place(std::uint64_t begin, const SourceRegion& region, const YamlNode& node, std::string_view made,
                       std::uint64_t slot_column) {
        // A block collection of entries with no text ("? " alone) has no
        // region to replace; nor has anything whose lines are told from
        // those of such an entry.
        // (Text on the lines of a value that stands on one line is its own,
        // whatever the entries around it.)
        if (region.block && (region.end <= region.begin || cursor_.fragile > 0))
            return fail("a keyless entry leaves no region to replace");
        const PlaceEnd end = place_end(region, node, made, slot_column);
        // Properties that start the line after a ":" with nothing behind it
        // (the new text's last, or the one before the place when that text
        // is empty) would be read as the empty value's, and fail at or left
        // of its key.
        const std::string_view last = without_final_break(made);
        std::uint64_t before = begin;
        while (before > 0 && is_blank(text_[before - 1])) --before;
        const bool ends_empty = last.empty() ? before > 0 && text_[before - 1] == ':' : last.back() == ':';
        if (ends_empty && properties_next(end.at)) return fail("properties on the next line would be the empty value's");
        // Blanks with a tab before a place that starts its line indent
        // whatever block content takes it; a tab cannot.
        if (is_block_collection(node) || last.find('\n') != std::string_view::npos) {
            const std::uint64_t start = line_start(begin);
            bool tab = false, blanks = true;
            for (std::uint64_t at = start; at < begin; ++at) {
                tab = tab || text_[at] == '\t';
                blanks = blanks && is_blank(text_[at]);
            }
            if (tab && blanks) return fail("a tab indents the place");
        }
        // Comment lines after a new block scalar, indented past the place,
        // could be read as more of its lines; after one without a line of
        // content, whose indentation the next line sets, any could.
        if (const YamlNode* scalar = last_block_scalar(node)) {
            const std::uint64_t next = skip_blank_lines(end.at);
            const bool empty = scalar->text().find_first_not_of('\n') == std::string::npos;
            // A scalar written here alone has its lines at the indentation
            // of its first: a comment left of that is none of them.
            const std::uint64_t lines_at = scalar == &node ? first_line_indent(made) : kNone;
            if (next < size() && text_[next] == '#' &&
                (empty || (column_of(next) > slot_column && (lines_at == kNone || column_of(next) >= lines_at))))
                return fail("comment lines after a new block scalar would be read as its lines");
        }
        return replace(begin, end.at, end.with_break ? made : without_final_break(made));
    }

    // The indentation of the first line of `made` after its first that has
    // more than spaces, or kNone.
    static std::uint64_t first_line_indent(std::string_view made) {
        std::size_t at = made.find('\n');
        while (at != std::string_view::npos && at + 1 < made.size()) {
            const std::size_t line = at + 1;
            const std::size_t end = std::min(made.find('\n', line), made.size());
            const std::size_t first = made.find_first_not_of(' ', line);
            if (first < end) return first - line;
            at = made.find('\n', line);
        }
        return kNone;
    }

    // Past the blanks and empty lines from `at`.
    std::uint64_t skip_blank_lines(std::uint64_t at) const {
        while (at < size() && (is_blank(text_[at]) || is_break(text_[at]))) ++at;
        return at;
    }

    // The "#" of a comment that follows only indicators on a line
    // ("---", "?", "-" or ":", each before a blank), with `first` the
    // line's first non-blank character; kNone when there is none.
    std::uint64_t comment_after_indicators(std::uint64_t first, std::uint64_t end) const {
        std::uint64_t at = first;
        bool any = false;
        while (at < end && text_[at] != '#') {
            std::uint64_t token = at;
            while (token < end && !is_blank(text_[token])) ++token;
            const std::string_view word = text_.substr(at, token - at);
            if (!(word == "---" || word == "?" || word == "-" || word == ":") || token == end) return kNone;
            any = true;
            at = token;
            while (at < end && is_blank(text_[at])) ++at;
        }
        return any && at < end ? at : kNone;
    }

    // Whether text_[from, line end) is blanks, then maybe a comment.
    bool only_comment_after(std::uint64_t from) const {
        std::uint64_t at = from;
        while (at < size() && is_blank(text_[at])) ++at;
        return at >= size() || is_break(text_[at]) || text_[at] == '#';
    }

    // ------------------------------------------------------------ output

    void copy_to(std::uint64_t at) {
        if (at < cursor_.copied || at > size()) {
            cursor_.failed = true;
            return;
        }
        out_.append(text_.substr(cursor_.copied, at - cursor_.copied));
        cursor_.copied = at;
    }
    void append(std::string_view made) {
        if (line_break_ == "\n") {
            out_ += made;
            return;
        }
        for (char c : made) {
            if (c == '\n') {
                out_ += line_break_;
            } else {
                out_ += c;
            }
        }
    }
    // Whether tabs on the lines after `at` keep a new text `made`
    // from standing there: a tab before content (not a comment or a flow
    // collection) on the next line with content, which only a plain scalar
    // read on could have taken in, or a tab on a blank line between, which
    // readers of YAML 1.1 take only inside a plain scalar that `made` does
    // not end with.
    bool tab_follows(std::uint64_t at, std::string_view made) const {
        const std::string_view last = without_final_break(made);
        const bool ends_plain = !last.empty() && last.find('\n') == std::string_view::npos &&
                                last.front() != '#' && last.find(" #") == std::string_view::npos &&
                                std::string_view("\"']}").find(last.back()) == std::string_view::npos;
        // A place that ends with its line break is followed by the line at
        // its end.
        const std::uint64_t after = at > 0 && is_break(text_[at - 1]) ? at : past_break(line_end(at));
        for (std::uint64_t line = after; line < size();) {
            const std::uint64_t end = line_end(line);
            std::uint64_t first = line;
            bool tab = false;
            for (; first < end && is_blank(text_[first]); ++first)
                if (text_[first] == '\t') tab = true;
            if (first < end) return tab && text_[first] != '#' && text_[first] != '[' && text_[first] != '{';
            if (tab && !ends_plain) return true;
            if (end >= size()) return false;
            line = past_break(end);
        }
        return false;
    }

    // Whether [begin, end) is an insertion at the start of a line, which
    // changes nothing in how the lines after it read.
    bool starts_line(std::uint64_t begin, std::uint64_t end) const {
        return begin == end && (begin == 0 || is_break(text_[begin - 1]));
    }

    // Writes the text up to `begin`, then `made` in place of [begin, end).
    bool replace(std::uint64_t begin, std::uint64_t end, std::string_view made) {
        if (begin < cursor_.copied || end < begin) return fail("text out of order");
        if (cursor_.flow_depth == 0 && !starts_line(begin, end) && tab_follows(end, made)) return fail("a tab starts the lines after the place");
        copy_to(begin);
        // In a flow collection a value may follow its ":" unseparated only
        // when it begins with a flow indicator: a scalar, alias or
        // properties written there would read as more of the key.
        if (!out_.empty() && !made.empty() && !is_blank(made.front()) && !is_break(made.front()) && out_.back() == ':')
            append(" ");
        append(made);
        cursor_.copied = end;
        return !cursor_.failed;
    }
    // Runs `write`; when it fails, undoes what it wrote, so that the caller
    // can write the same place another way.
    template <class Write>
    bool attempt(Write&& write) {
        const std::size_t mark = out_.size();
        const Cursor saved = cursor_;
        if (write()) return true;
        out_.resize(mark);
        give_ups_.push_back(cursor_.reason);
        cursor_ = saved;
        return false;
    }

    bool fail(const char* reason) {
        if (!cursor_.failed) cursor_.reason = reason;
        cursor_.failed = true;
        return false;
    }

    // ------------------------------------------------------------ nodes

    // The region of this text a node stands in, or none when it stands in
    // none here.
    std::optional<SourceRegion> region_of(const YamlNode& node) const {
        std::optional<SourceRegion> region;
        if (node.source() && &node != file_root_) {
            region = node.source()->directive_region;
        } else {
            region = node.place();
        }
        if (!region || region->file_id != file_id_ || region->end > size() || region->begin > region->end)
            return std::nullopt;
        return region;
    }
    // Where the text of a node in place ends: past its last indicator when
    // entries of "?" or ":" alone end it.
    std::uint64_t text_end(const YamlNode& node) const {
        const std::optional<SourceRegion> region = region_of(node);
        return region ? std::max(node.end_offset, region->end) : node.end_offset;
    }
    // Where the text of a leaf in place ends: the end of its properties
    // when it has nothing else.
    std::uint64_t text_end_of_leaf(const YamlNode& node) const {
        if (!is_properties_alone(node)) return node.end_offset;
        const std::optional<SourceRegion> region = node.place();
        return region ? region->end : node.end_offset;
    }
    // In place here: the content is this text's at its region.
    bool here(const YamlNode& node) const {
        return node.in_place() && (!node.source() || &node == file_root_) && node.span.file_id == file_id_ &&
               node.end_offset <= size();
    }
    // A node a directive produced, standing as its directive here.
    bool directive_here(const YamlNode& node) const {
        return node.source() && &node != file_root_ && region_of(node).has_value();
    }

    // The column of a block mapping's keys: where its first entry starts,
    // at its "?" or the first key's properties, if any.
    std::uint64_t mapping_indent(const YamlNode& mapping) const {
        const YamlNode& first = mapping.pairs().front().key;
        const std::uint64_t column = mapping.span.column;
        return here(first) ? std::min(column, column_of(first.source_begin())) : column;
    }

    void passed(std::uint64_t end, bool claims_comment) {
        if (end >= cursor_.last_end) {
            cursor_.last_end = end;
            cursor_.claims_comment = claims_comment;
        }
    }

    bool visit_root(const YamlNode& root) {
        if (directive_here(root)) {
            if (has_changes(root)) return fail("a comment of a directive document");
            passed(region_of(root)->end, has_inline_here(root));
            return true;
        }
        if (here(root)) {
            const std::uint64_t slot_begin = is_block_collection(root) ? root.span.offset : root.source_begin();
            if (attempt([&] { return visit(root, Slot::Root, slot_begin, kNone); })) return true;
            // Written anew as a whole where it stands, below the comments
            // above it: its region is the document's content, whatever
            // entries without a key of their own it holds.
            if (!write_heads(root, slot_begin)) return false;
        }
        const std::optional<SourceRegion> region = region_of(root);
        if (!region) return fail("the document has no region");
        // Comments no node took (the document's last ones) that stand on
        // the region's lines would go with the text written anew.
        // (A block scalar's region may end inside the next line's
        // indentation, which is not its own.)
        const std::uint64_t own_end = region->block && own_lines_end(region->end) != kNone ? own_lines_end(region->end)
                                                                                          : region->end;
        const std::uint64_t after = break_before(own_end) == 0 ? past_break(line_end(own_end)) : own_end;
        if (comments_in(after, size()) < root.comments.foot().size())
            return fail("comments of no node inside the document");
        // The comment lines above a document's content, set on new content.
        if (!here(root) && root.changes.has(Change::Head) &&
            !write_heads(root, region->begin))
            return false;
        // Comment lines between properties on a line of their own and the
        // content are the root's head comments, which the text written
        // anew puts above the properties.
        if (here(root) && root.source_begin() < root.span.offset && holds_comment(root.source_begin(), root.span.offset))
            return fail("comment lines between a root's properties and its content");
        // A new root keeps the head comments of the one it replaces; those
        // that do not stand above its text stood inside it.
        if (!here(root) && !root.changes.has(Change::Head) &&
            comments_in(cursor_.last_end, line_start(region->begin)) < root.comments.head().size())
            return fail("head comments inside the replaced root's text");
        std::uint64_t begin = region->begin;
        if (region->begin == region->end) {
            // An empty document stands at its "---": the new content goes
            // on the lines after it.
            if (text_.substr(begin, 3) != "---") return fail("an empty document without its ---");
            const std::uint64_t at = line_end(begin);
            const std::string made = render_root_text(root, 0, null_style_, &root == file_root_);
            if (at >= size()) return replace(at, at, "\n" + std::string(without_final_break(made)));
            return replace(past_break(at), past_break(at), made);
        }
        const bool alone = blanks_only(line_start(begin), begin);
        // A tab can separate a flow collection from the start of its line
        // but indents nothing else: the new content starts the line.
        if (alone && std::any_of(text_.begin() + static_cast<std::ptrdiff_t>(line_start(begin)),
                                 text_.begin() + static_cast<std::ptrdiff_t>(begin), [](char c) { return c == '\t'; }))
            begin = line_start(begin);
        if (!alone && is_block_collection(root)) {
            // Behind "---" a block collection cannot start: it goes on the
            // lines after that one, whose comment stays. What stood there in
            // block layout (a block scalar) took its lines along.
            if (region->block) {
                std::uint64_t from = begin;
                while (from > line_start(from) && is_blank(text_[from - 1])) --from;
                const std::string made = render_root_text(root, 0, null_style_, &root == file_root_);
                if (!replace_place(from, *region, root, "\n" + made, 0)) return false;
                passed(region->end, true);
                return true;
            }
            const std::uint64_t end = line_end(region->end);
            const bool commented = !blanks_only(region->end, end);
            std::uint64_t from = begin;
            if (!commented)
                while (from > line_start(from) && is_blank(text_[from - 1])) --from;
            if (!replace(from, commented ? region->end : end, "")) return false;
            const std::string made = render_root_text(without_comments(root), 0, null_style_, &root == file_root_);
            passed(region->end, true);
            if (end >= size()) return replace(end, end, "\n" + std::string(without_final_break(made)));
            return replace(past_break(end), past_break(end), made);
        }
        const std::string made = render_root_text(root, column_of(begin), null_style_, &root == file_root_);
        if (!replace_place(begin, *region, root, made, column_of(begin))) return false;
        passed(region->end, true);
        return true;
    }

    enum class Slot : std::uint8_t { Root, Key, Value, Item, Flow };

    // A node in place. `slot_begin` is where its line's part of it starts
    // (its dash for a sequence item, its first child for a block
    // collection, its properties or content otherwise); `indicator` the
    // ":" or "-" before it, if any.
    bool visit(const YamlNode& node, Slot slot, std::uint64_t slot_begin, std::uint64_t indicator) {
        // A null has no text of its own to change, beyond the comments
        // around properties alone.
        // The comments an edit set on an included file's root are its
        // directive's, in the including text.
        Changes changes = node.changes;
        if (&node == file_root_) {
            changes.remove(Change::Comment);
            changes.remove(Change::Head);
        }
        if (node.is(NodeKind::Null) &&
            (changes.has_any({Change::Anchor, Change::Tag}) ||
             (!is_properties_alone(node) && changes.has_any({Change::Head, Change::Comment}))))
            return fail("a null with no properties or content");
        if (slot != Slot::Flow && slot != Slot::Item && !write_heads(node, slot_begin)) return false;
        if (slot == Slot::Flow && changes.has_any({Change::Head, Change::Comment})) return fail("a comment inside a flow collection");
        if (changes.has_any({Change::Anchor, Change::Tag}) && !write_properties(node, slot, indicator)) return false;
        // A document's block collection takes its comment on a line above
        // its first, before what its entries write.
        const bool comment_above = slot == Slot::Root && is_block_collection(node);
        if (comment_above && changes.has(Change::Comment) && !write_inline(node, slot, indicator)) return false;
        bool ok = true;
        const bool flow = node.style() == CollectionStyle::Flow;
        cursor_.flow_depth += flow;
        if (node.is(NodeKind::Mapping)) {
            ok = with_stack_guard([&] { return visit_entries(node, slot == Slot::Flow); });
        } else if (node.is(NodeKind::Sequence)) {
            ok = with_stack_guard([&] { return visit_sequence(node, slot == Slot::Flow); });
        }
        cursor_.flow_depth -= flow;
        if (!ok) return false;
        if (!comment_above && changes.has(Change::Comment) && !write_inline(node, slot, indicator)) return false;
        const bool leaf = !is_block_collection(node);
        // Properties alone end where they do; the next token is the next
        // node's, with the comment lines before it.
        if (leaf) passed(text_end_of_leaf(node), node.comments.inline_comment().has_value());
        return true;
    }

    // Whether comment lines stand right before the closing bracket of a
    // flow collection in `node`'s text. They follow its last entry, so they
    // are no node's inside it (reading the text gives them to the next
    // node): written anew, the collection would leave them out.
    bool comment_before_closing(const YamlNode& node) const {
        if (!here(node)) return false;
        if (node.is(NodeKind::Sequence)) {
            for (const YamlNode& item : node.items())
                if (with_stack_guard([&] { return comment_before_closing(item); })) return true;
        } else if (node.is(NodeKind::Mapping)) {
            for (const NodePair& pair : node.pairs())
                if (with_stack_guard([&] { return comment_before_closing(pair.key) || comment_before_closing(pair.value); }))
                    return true;
        } else {
            return false;
        }
        const std::optional<SourceRegion> region = region_of(node);
        if (node.style() != CollectionStyle::Flow || !region || region->end == 0 || region->end > size()) return false;
        const char close = text_[region->end - 1];
        if (close != ']' && close != '}') return false;
        // Only a bracket that starts its line can follow comment lines
        // (found walking back over blanks alone: a long line of flow
        // content is not walked for each of its collections).
        std::uint64_t line = region->end - 1;
        while (line > region->begin && is_blank(text_[line - 1])) --line;
        if (line == region->begin || !is_break(text_[line - 1])) return false;
        // The nearest line above the bracket's that is not blank.
        const std::uint64_t first = content_above(line, region->begin);
        return first != kNone && text_[first] == '#';
    }

    // A node in place inside a flow collection. One whose changes cannot
    // be written in place is written anew on one line where it stands,
    // unless that would lose comments (the one-line form has none).
    bool visit_flow_node(const YamlNode& node) {
        if (attempt([&] { return visit(node, Slot::Flow, node.source_begin(), kNone); })) return true;
        if (node.changes.has_any({Change::Comment, Change::Head}) || with_stack_guard([&] { return comments_below(node); }) ||
            comment_before_closing(node))
            return fail("a comment inside a flow collection");
        const std::optional<SourceRegion> region = region_of(node);
        if (!region) return fail("a flow node without a region");
        // An empty node's place may be another's start: what holds it is
        // written anew.
        if (region->begin == region->end) return fail("an empty flow node");
        if (!replace(region->begin, region->end, render_flow_text(node, null_style_))) return false;
        passed(region->end, false);
        return true;
    }

    // An entry of a block mapping without a key of its own in the text ("? "
    // or ": x" alone).
    bool keyless(const YamlNode& mapping, const NodePair& pair) const {
        return mapping.style() == CollectionStyle::Block && !is_new_entry(pair) && !here(pair.key) &&
               !directive_here(pair.key);
    }

    bool visit_entries(const YamlNode& mapping, bool in_flow) {
        const bool flow = in_flow || mapping.style() == CollectionStyle::Flow;
        const std::vector<NodePair>& pairs = mapping.pairs();
        // An entry without a key has no text of its own to tell its lines
        // from others': in it only what stays on its line is written in
        // place.
        struct Fragile {
            int& depth;
            bool on;
            Fragile(int& d, bool o) : depth(d), on(o) { if (on) ++depth; }
            ~Fragile() { if (on) --depth; }
        };
        // An entry without a key starts no earlier than the mapping: its
        // ":" is none of the properties' before the "{" ("&k: {: v}").
        const std::uint64_t begin = mapping.span.offset;
        const std::uint64_t entries_from = begin + (begin < size() && text_[begin] == '{' ? 1 : 0);
        std::size_t i = 0;
        for (; i < pairs.size() && !is_new_entry(pairs[i]); ++i) {
            const NodePair& pair = pairs[i];
            const Fragile fragile(cursor_.fragile, keyless(mapping, pair));
            std::uint64_t key_end = std::max(cursor_.last_end, entries_from);
            if (here(pair.key)) {
                if (pair.key.changes.has_any({Change::Anchor, Change::Tag})) return fail("an anchor or tag on a key");
                ++cursor_.in_key;
                const bool ok = visit(pair.key, flow ? Slot::Flow : Slot::Key, pair.key.source_begin(), kNone);
                --cursor_.in_key;
                if (!ok) return false;
                key_end = pair.key.end_offset;
            } else if (directive_here(pair.key) || has_changes(pair.key) || pair.key.replaced_region()) {
                return fail("a changed key that took no place");
            } else if (const std::uint64_t question = find_indicator('?', key_end);
                       question != kNone && mapping.place() && question < mapping.place()->end) {
                // A "?" alone: what stands before it is not the entries'
                // after it. An entry with no value either takes the comment
                // behind it as that value's.
                passed(question + 1, empty_holding_comment(pair.value));
                key_end = question + 1;
            }
            // After the key and all it held: the dash of an empty last item
            // of a sequence key included.
            std::uint64_t colon = find_indicator(':', std::max(key_end, cursor_.last_end));
            // A ":" past the mapping's text is an outer entry's: an explicit
            // key that is last in its mapping may have none of its own.
            if (colon != kNone && !flow && mapping.place() && colon >= mapping.place()->end) colon = kNone;
            // Outside brackets a ":" before anything but a blank starts a
            // plain scalar (":x"), the next entry's key.
            if (colon != kNone && !flow && colon + 1 < size() && !is_blank(text_[colon + 1]) &&
                !is_break(text_[colon + 1]))
                colon = kNone;
            // (Properties that start a key's line could belong to an empty
            // value before it: keys get new ones only by rendering.)
            // A block collection that starts below its ":" line takes the
            // comment behind the ":" as its own, as does an empty value.
            const bool empty_comment = empty_holding_comment(pair.value);
            if (colon != kNone) {
                passed(colon + 1, (here(pair.value) && is_block_collection(pair.value) &&
                                   pair.value.span.offset > line_end(colon)) ||
                                      empty_comment);
            } else if (empty_comment) {
                // ("? key # c" with no ":": the comment behind the key.)
                passed(cursor_.last_end, true);
            }
            if (!visit_value(mapping, pair, flow, key_end, colon)) return false;
        }
        if (i == pairs.size()) return true;
        for (std::size_t j = i; j < pairs.size(); ++j)
            if (!is_new_entry(pairs[j])) return fail("new entries between kept ones");
        return append_entries(mapping, std::span(pairs).subspan(i), flow);
    }

    bool visit_value(const YamlNode& mapping, const NodePair& pair, bool flow, std::uint64_t key_end,
                     std::uint64_t colon) {
        const YamlNode& value = pair.value;
        if (here(value)) {
            if (flow) return visit_flow_node(value);
            const std::uint64_t slot_begin = is_block_collection(value) ? value.span.offset : value.source_begin();
            // A value whose changes cannot all be written in place is
            // written anew as a whole where it stands.
            if (attempt([&] { return visit(value, Slot::Value, slot_begin, colon); })) return true;
            if (comment_before_closing(value)) return fail("comment lines before a closing bracket");
        } else if (directive_here(value)) {
            if (has_changes(value)) return fail("a comment of a directive value");
            passed(region_of(value)->end, has_inline_here(value));
            return true;
        } else if (!value.changes.has(Change::Value) && !has_changes(value)) {
            // A value left out of the text, and left alone.
            return true;
        }
        const std::optional<SourceRegion> region = region_of(value);
        if (flow) {
            // On one line inside brackets a node has no comments, nor has
            // anything below it.
            if (value.changes.has_any({Change::Comment, Change::Head}) ||
                with_stack_guard([&] { return comments_below(value); }))
                return fail("a comment inside a flow collection");
            std::string made = render_flow_text(value, null_style_);
            // Properties with no content end with a blank, which the text
            // after the place may have already.
            if (made.ends_with(' ') && region && region->end < size() && is_blank(text_[region->end])) made.pop_back();
            // An empty value has no text of its own: the new one goes after
            // the ":".
            if (region && region->begin < region->end) {
                if (!replace(region->begin, region->end, made)) return false;
                passed(region->end, false);
                return true;
            }
            if (colon != kNone) return replace(colon + 1, colon + 1, " " + made);
            // A key of several lines takes a ":" after it only as an
            // explicit key: an implicit one stands on one line.
            if (pair.key.span.line != pair.key.end_line && question_before(pair.key.source_begin()) == kNone) {
                if (!pair.key.in_place() || !pair.key.composed) return fail("a key of several lines in a flow mapping");
                if (question_may_end_line_above(pair.key.source_begin()))
                    return fail("a '?' that may end a line above a key of several lines");
                if (!replace(pair.key.source_begin(), pair.key.source_begin(), "? ")) return false;
            }
            return replace(key_end, key_end, ": " + made);
        }
        if (colon == kNone) {
            // An explicit key ("? a") with no ":" line: the value goes on a
            // line of its own after the key's.
            if (!here(pair.key) || cursor_.in_key > 0 || key_end == 0) return fail("no ':' after the key");
            const std::uint64_t question = question_before(pair.key.source_begin());
            if (question == kNone) return fail("no ':' after the key");
            const std::uint64_t indent = column_of(question);
            // The comment of a value left out stands behind its key, where
            // it stays: the new value's line does not repeat it.
            if (value.changes.has(Change::Comment) && holds_comment(key_end, line_end(key_end)))
                return fail("a new comment of a value left out behind its key");
            const std::string made = render_value_text(without_comments(value), indent, null_style_);
            // After a block scalar key, which ends with its line break, or
            // after the line the key ends on.
            std::uint64_t at = std::max(key_end, cursor_.last_end);
            if (!(is_block_scalar(pair.key) && at == key_end && at > 0 && is_break(text_[at - 1]))) {
                at = line_end(at);
                if (!only_comment_after(key_end)) return fail("no ':' after the key");
                if (at >= size()) {
                    // The key's line ends the text: the ":" line goes after
                    // it and ends the text as that line did, without a line
                    // break unless a block scalar needs it. A block scalar
                    // key would gain one.
                    if (last_block_scalar(pair.key) != nullptr) return fail("no ':' after a block scalar key that ends the text");
                    const std::string_view last = last_block_scalar(value) ? std::string_view(made) : without_final_break(made);
                    return replace(at, at, "\n" + std::string(indent, ' ') + ":" + std::string(last));
                }
                at = past_break(at);
            }
            // Properties that start the next line would be read as those of
            // an empty value the new text ends with.
            const std::string_view last = without_final_break(made);
            if ((last.empty() || last.back() == ':' || last.back() == '-' || last.back() == '?') && properties_next(at))
                return fail("properties on the next line would be the empty value's");
            return replace(at, at, std::string(indent, ' ') + ":" + made);
        }
        const std::uint64_t indent = mapping_indent(mapping);
        if (region && !region->block && !value.changes.has_any({Change::Comment, Change::Head}) &&
            !holds_comment(region->begin, region->end)) {
            // One line for one stretch of text: the padding before it and
            // the comment after it stay as they stand. (A comment inside the
            // stretch, after properties on a line of their own, would go.)
            if (const std::optional<std::string> made = render_inline_text(value, indent, null_style_)) {
                if (!replace(region->begin, region->end, *made)) return false;
                passed(region->end, true);
                return true;
            }
        }
        // A value that had no text of its own: the comments it took over
        // from the empty one stand in the text around it already.
        // So do head comments that stand before the ":" (behind a "?" key's
        // line), which the new text would repeat below it.
        const bool heads_before_colon = region && !value.changes.has(Change::Head) && !value.comments.head().empty() &&
                                        comments_in(colon, region->end) < value.comments.head().size();
        if (heads_before_colon && value.changes.has(Change::Comment)) return fail("head comments before the ':'");
        const std::string made = region && !heads_before_colon
                                     ? render_value_text(value, indent, null_style_)
                                     : render_value_text(without_comments(value), indent, null_style_);
        std::string_view text = without_final_break(made);
        // Properties that start the next line would be read as those of an
        // empty value the new text ends with: a null says "null" then.
        std::string null_text;
        if ((text.empty() || text.back() == ':') && properties_next(region ? region->end : colon + 1)) {
            if (!text.empty()) return fail("properties on the next line would be the empty value's");
            null_text = " null";
            text = null_text;
        }
        if (!region) {
            // "key:" with nothing after it: a value on one line goes
            // behind the ":", one of several lines after what ends the line.
            if (cursor_.fragile > 0) return fail("a value for a keyless entry");
            if (value.changes.has(Change::Comment) && only_comment_after(colon + 1)) {
                // Its new comment in place of the one the line ends with.
                if (!replace(colon + 1, line_end(colon), text)) return false;
                passed(line_end(colon), true);
                return true;
            }
            const std::size_t first_break = text.find('\n');
            if (first_break != std::string_view::npos && only_properties(text.substr(0, first_break))) {
                // The properties of a collection below stay on the key's
                // line before its comment: after it they would be comment.
                if (!replace(colon + 1, colon + 1, text.substr(0, first_break))) return false;
                text.remove_prefix(first_break);
            }
            const std::uint64_t at = text.find('\n') == std::string_view::npos ? colon + 1 : line_end(colon);
            if (!replace(at, at, text)) return false;
            passed(at, true);
            return true;
        }
        if (!replace_place(colon + 1, *region, value, null_text.empty() ? made : null_text + "\n", indent)) return false;
        passed(region->end, true);
        return true;
    }

    bool visit_sequence(const YamlNode& sequence, bool in_flow) {
        const bool flow = in_flow || sequence.style() == CollectionStyle::Flow;
        const std::uint64_t indent = sequence.span.column;
        std::uint64_t dash = kNone;
        std::uint64_t previous_end = sequence.span.offset;
        for (const YamlNode& item : sequence.items()) {
            if (!flow) {
                // After the previous item and all it held, a ":" with no
                // value after it included.
                dash = find_indicator('-', dash == kNone ? sequence.span.offset
                                                         : std::max({previous_end, dash + 1, cursor_.last_end}));
                if (dash == kNone) return fail("no '-' before the item");
                // The comment lines above the dash's line are the item's,
                // unless they are its sequence's (the first item's): then
                // the item's own go below its dash, written with it anew.
                // A sequence that begins its own line below the "-" or ":"
                // before it has not claimed that line yet.
                if (&item == &sequence.items().front() && dash == sequence.span.offset &&
                    line_start(dash) != cursor_.heads_line && cursor_.last_end <= line_start(dash)) {
                    cursor_.heads_line = line_start(dash);
                    cursor_.heads_owner = &sequence;
                }
                // Head comments of an item that stand below its dash are
                // written there.
                const bool below_dash = item.changes.has(Change::Head) && here(item) && item.span.offset > dash &&
                                        holds_comment(dash + 1, item.span.offset);
                const bool heads_below = below_dash || !attempt([&] { return write_heads(item, dash); });
                passed(dash + 1, false);
                if (heads_below) {
                    if (!item.changes.has(Change::Head)) return fail(give_ups_.back());
                    if (here(item) && attempt([&] {
                            return write_heads_below_dash(item, dash) && visit(item, Slot::Item, dash, dash);
                        })) {
                        previous_end = text_end(item);
                        continue;
                    }
                    const std::optional<SourceRegion> region = region_of(item);
                    if (!region) return fail("head comments below the dash of an item without a region");
                    const std::string made = render_item_text(item, indent, null_style_, true);
                    if (!replace_place(dash + 1, *region, item, made, indent)) return false;
                    previous_end = region->end;
                    passed(previous_end, true);
                    continue;
                }
            }
            if (here(item)) {
                if (flow) {
                    if (!visit_flow_node(item)) return false;
                    previous_end = text_end(item);
                    continue;
                }
                if (attempt([&] { return visit(item, Slot::Item, dash, dash); })) {
                    previous_end = text_end(item);
                    continue;
                }
                if (comment_before_closing(item)) return fail("comment lines before a closing bracket");
            }
            if (directive_here(item)) {
                if (has_changes(item)) return fail("a comment of a directive item");
                previous_end = region_of(item)->end;
                passed(previous_end, has_inline_here(item));
                continue;
            }
            const std::optional<SourceRegion> region = region_of(item);
            if (!region) return fail("an item without a region");
            if (flow) {
                if (item.changes.has_any({Change::Comment, Change::Head}) ||
                    with_stack_guard([&] { return comments_below(item); }))
                    return fail("a comment inside a flow collection");
                std::string made = render_flow_text(item, null_style_);
                if (made.ends_with(' ') && region->end < size() && is_blank(text_[region->end])) made.pop_back();
                if (!replace(region->begin, region->end, made)) return false;
            } else {
                std::optional<std::string> line;
                if (!region->block && !item.changes.has_any({Change::Comment, Change::Head}) &&
                    !holds_comment(region->begin, region->end))
                    line = render_inline_text(item, indent, null_style_);
                if (line && region->begin > dash + 1) {
                    if (!replace(region->begin, region->end, *line)) return false;
                } else {
                    std::string made = render_item_text(item, indent, null_style_);
                    // Comment lines between the dash and the item's content
                    // are the item's own and stay: the item written anew
                    // starts on its own line below them.
                    std::uint64_t begin = dash + 1;
                    if (made.starts_with('\n') && line_start(region->begin) != line_start(dash)) {
                        begin = line_start(region->begin);
                        made.erase(0, 1);
                    }
                    // (A new item has no offset of its own: the old one's
                    // text begins its region.)
                    const std::uint64_t content = here(item) ? item.span.offset : region->begin;
                    if (holds_comment(begin, content)) {
                        // All of its comment lines stand below the dash (after
                        // properties there): written anew with it, below it.
                        if (comments_in(dash + 1, content) != item.comments.head().size())
                            return fail("comment lines between an item's properties and its content");
                        made = render_item_text(item, indent, null_style_, true);
                        begin = dash + 1;
                    }
                    if (!replace_place(begin, *region, item, made, indent)) return false;
                }
            }
            previous_end = region->end;
            passed(previous_end, true);
        }
        return true;
    }

    bool append_entries(const YamlNode& mapping, std::span<const NodePair> pairs, bool flow) {
        // New entries go after the mapping's last line, which its region
        // reaches whatever its entries (a "?" or ":" alone, a ":" on a
        // line of its own after a key that is no scalar); not into a key.
        if (cursor_.in_key > 0) return fail("new entries in a key");
        const std::size_t kept = mapping.pairs().size() - pairs.size();
        // A block mapping that starts on the line of the ":" before it
        // ("e: : h", which only this reader takes) has no column that
        // new lines could take.
        if (!flow && here(mapping)) {
            const std::uint64_t start = line_start(mapping.span.offset);
            const std::string_view before = text_.substr(start, mapping.span.offset - start);
            for (std::size_t i = 0; i + 1 < before.size(); ++i)
                if (before[i] == ':' && is_blank(before[i + 1])) return fail("new entries in a mapping on its key's line");
        }
        if (flow) {
            // An entry of a "?" alone leaves no text to put new ones after.
            for (std::size_t i = 0; i < kept; ++i)
                if (!region_of(mapping.pairs()[i].key) && !region_of(mapping.pairs()[i].value))
                    return fail("new entries after an entry of '?' alone");
            // Behind the last entry, before the closing brace; a mapping
            // without braces (a pair in a flow sequence) has no room.
            // (A pair's value may end with a brace of its own: "[k: {a}]".)
            if (mapping.style() != CollectionStyle::Flow || mapping.end_offset <= mapping.span.offset ||
                text_[mapping.span.offset] != '{' || text_[mapping.end_offset - 1] != '}' ||
                (kept > 0 && mapping.pairs().front().key.in_place() &&
                 mapping.pairs().front().key.source_begin() <= mapping.span.offset))
                return fail("new entries in a flow mapping without braces");
            std::uint64_t at = std::max(mapping.span.offset + 1, cursor_.last_end);
            for (const NodePair& pair : mapping.pairs()) {
                if (is_new_entry(pair)) break;
                for (const YamlNode* node : {&pair.key, &pair.value}) {
                    if (const std::optional<SourceRegion> region = region_of(*node)) at = std::max(at, region->end);
                }
            }
            // On one line inside braces a new entry has no comments.
            for (const NodePair& pair : pairs)
                if (!pair.key.comments.head().empty() || !pair.value.comments.head().empty() ||
                    pair.key.comments.inline_comment() || pair.value.comments.inline_comment() ||
                    with_stack_guard([&] { return comments_below(pair.key) || comments_below(pair.value); }))
                    return fail("a comment inside a flow collection");
            std::string made;
            // After a ":" with no value behind it, a blank keeps the ","
            // that follows from reading as part of the ":" (readers of
            // YAML 1.1 take ":," for a plain text).
            if (at > 0 && text_[at - 1] == ':') made = " ";
            const bool first = pairs.size() == mapping.pairs().size();
            for (const NodePair& pair : pairs) {
                if (!first || &pair != &pairs.front()) made += ", ";
                made += render_flow_text(pair.key, null_style_);
                made += ": ";
                made += render_flow_text(pair.value, null_style_);
            }
            return replace(at, at, made);
        }
        const std::string made = render_entries_text(pairs, mapping_indent(mapping), null_style_);
        // After the mapping's last line: its end, when a block scalar ends
        // it with its line break, or else the end of the line it ends on.
        // Everything the walk passed in the mapping is its own: a ":" with
        // no value after its last key too.
        std::uint64_t at = own_lines_end(std::min<std::uint64_t>(std::max(mapping.place()->end, cursor_.last_end), size()));
        if (at == kNone) return fail("the mapping ends the text");
        if (break_before(at) == 0) {
            at = line_end(at);
            if (at >= size()) {
                // The text ends without a line break: one goes before the
                // new lines, none after them, unless the text ends with a
                // block scalar, whose last line would gain it.
                if (kept > 0 && (ends_with_block_scalar(mapping.pairs()[kept - 1].value) ||
                                 (!region_of(mapping.pairs()[kept - 1].value) &&
                                  ends_with_block_scalar(mapping.pairs()[kept - 1].key))))
                    return fail("new entries after a block scalar that ends the text");
                return replace(at, at, "\n" + std::string(without_final_break(made)));
            }
            at = past_break(at);
        }
        const std::uint64_t indent = mapping_indent(mapping);
        at = past_deeper_lines(at, indent);
        if (break_before(at) == 0) return fail("new entries after lines that end the text");  // those lines end the text
        // The next line with content must stand left of the entries (at a
        // document marker for a mapping at the left margin): else the end
        // found is not the mapping's.
        const std::uint64_t next = skip_gap(at);
        if (next < size() && column_of(next) >= indent &&
            !(indent == 0 && column_of(next) == 0 &&
              (text_.substr(next, 3) == "---" || text_.substr(next, 3) == "..." || text_[next] == '%')))
            return fail("the end of the mapping is not found");
        // Comment lines after a new block scalar could be read as more of it.
        const std::uint64_t comment = skip_blank_lines(at);
        if (ends_with_block_scalar(pairs.back().value) && comment < size() && text_[comment] == '#' &&
            column_of(comment) > indent)
            return fail("comment lines after a new block scalar would be read as its lines");
        return replace(at, at, made);
    }

    // ------------------------------------------------------------ layout

    // The nodes that begin on the line of `node`, outermost first: the
    // node, then the first child of each block collection that starts on
    // the same line.
    std::vector<const YamlNode*> line_chain(const YamlNode& node, std::uint64_t line) const {
        std::vector<const YamlNode*> chain{&node};
        const YamlNode* at = &node;
        while (is_block_collection(*at) && here(*at)) {
            const YamlNode& first = at->is(NodeKind::Mapping) ? at->pairs().front().key : at->items().front();
            if (!here(first) || line_start(first.source_begin()) != line) break;
            chain.push_back(&first);
            at = &first;
        }
        return chain;
    }

    // Head comments set on nodes that begin the line at `slot_begin`. The
    // comment lines above that line, back to the last content, are those
    // of the nodes that begin it, in order; the lines of the one node
    // whose comments changed are written anew, the others stay.
    bool write_heads(const YamlNode& node, std::uint64_t slot_begin) {
        const std::uint64_t line = line_start(slot_begin);
        const std::vector<const YamlNode*> chain = line_chain(node, line);
        const auto head_changed = [&](const YamlNode* member) {
            return member->changes.has(Change::Head) && member != file_root_;
        };
        if (line == cursor_.heads_line || cursor_.last_end > line) {
            // The line's comment lines were written with the first node that
            // begins it, or the line begins with what comes before the node:
            // nothing above the line is this node's.
            for (const YamlNode* member : chain)
                if (head_changed(member) && member != cursor_.heads_owner)
                    return fail("head comments of a node that does not begin its line");
            return true;
        }
        // Reading the text back gives the comment lines above a line to
        // the first node that begins it: only that one's are written there
        // (the others' fail when their own turn comes).
        cursor_.heads_line = line;
        cursor_.heads_owner = chain.front();
        const YamlNode* changed = head_changed(chain.front()) ? chain.front() : nullptr;
        if (changed == nullptr) return true;
        std::size_t kept_lines = 0;
        for (const YamlNode* member : chain) {
            if (member == changed) continue;
            // Another node of the line whose head comments changed too: how
            // many of the lines above were its is not known any more.
            if (head_changed(member)) return fail("head comments set on two nodes that begin a line");
            kept_lines += member->comments.head().size();
        }
        // A comment behind properties on a line of their own is among the
        // node's head comments, below the line.
        if (here(*changed) && changed->source_begin() < changed->span.offset &&
            holds_comment(changed->source_begin(), changed->span.offset))
            return fail("head comments behind properties on a line of their own");

        // The comment lines of the region, with an unclaimed comment after
        // the last content counting as the first of them.
        struct CommentLine {
            std::uint64_t begin;  // where its text, or its blanks before "#", start
            std::uint64_t end;    // past its line break, or at the end of the comment
        };
        std::vector<CommentLine> lines;
        std::uint64_t at = cursor_.last_end;
        bool trailing = false;
        if (at > 0 && !is_break(text_[at - 1])) {
            // A block scalar may end inside the indentation of the line
            // after it, which is copied already: lines set there would start
            // with that indentation, and could read as more of the scalar.
            if (blanks_only(line_start(at), at))
                return fail("head comments after the indentation that ended a block scalar");
            const std::uint64_t end = line_end(at);
            std::uint64_t hash = at;
            while (hash < end && is_blank(text_[hash])) ++hash;
            if (hash < end && text_[hash] == '#' && !cursor_.claims_comment) {
                lines.push_back({at, end});
                trailing = true;
            }
            at = past_break(end);
        }
        // A comment behind indicators alone ("--- # c", "? # c") is the
        // first of them too: it stays on its line like one behind content.
        std::optional<std::size_t> on_indicators;
        for (; at < line;) {
            const std::uint64_t end = line_end(at);
            // Byte-order marks that begin the line stay where they are.
            const std::uint64_t begin = past_marks(at);
            std::uint64_t first = begin;
            while (first < end && is_blank(text_[first])) ++first;
            if (first < end && text_[first] == '#') {
                lines.push_back({begin, past_break(end)});
            } else if (const std::uint64_t hash = comment_after_indicators(first, end); hash != kNone) {
                if (on_indicators || trailing) return fail("comments behind indicators on several lines");
                on_indicators = lines.size();
                std::uint64_t blanks = hash;
                while (is_blank(text_[blanks - 1])) --blanks;
                lines.push_back({blanks, end});
            }
            at = past_break(end);
        }
        if (lines.size() < kept_lines) return fail("fewer comment lines than heads");
        const std::size_t old_lines = lines.size() - kept_lines;
        if (on_indicators) {
            if (old_lines == 0 || *on_indicators != 0) return fail("a comment behind indicators among others");
            trailing = true;
        }
        // At the indentation of the line's first token.
        std::uint64_t first_token = line;
        while (first_token < slot_begin && is_blank(text_[first_token])) ++first_token;
        const std::uint64_t indent = column_of(first_token);
        std::string made;
        for (const std::string& text : changed->comments.head()) {
            made.append(indent, ' ');
            made += '#';
            made += text;
            made += '\n';
        }
        // The lines of a document's root block scalar may stand at the left
        // margin and end only at a marker: comment lines after it, above
        // the next document's "---", would be more of them.
        if (!made.empty() && cursor_.root_block_scalar_end != kNone && !marker_between(cursor_.root_block_scalar_end, line))
            return fail("head comments after a root block scalar would be read as its lines");
        if (old_lines == 0) {
            // No lines of its own yet: they go right above the line.
            const std::uint64_t insert_at = past_mark(line);
            return replace(insert_at, insert_at, made);
        }
        // The changed node is the first on the line: the first lines are its.
        const CommentLine& first = lines[0];
        const CommentLine& last = lines[old_lines - 1];
        // Lines between the old comment lines that are not blank ("---",
        // directives) stay: the old lines go one by one, the new ones
        // where the last old one stood.
        bool apart = false;
        for (std::size_t i = 0; i + 1 < old_lines; ++i)
            apart = apart || skip_blank_lines(lines[i].end) < lines[i + 1].begin;
        if (apart) {
            if (trailing) return fail("head comments around a marker after content");
            for (std::size_t i = 0; i + 1 < old_lines; ++i)
                if (!replace(past_mark(lines[i].begin), lines[i].end, "")) return false;
            return replace(last.begin, last.end, made);
        }
        if (trailing) {
            // The first is the comment behind the last content: the new
            // lines start below that content, and the line break after the
            // last old line, when that is this comment, stays.
            made.insert(0, "\n");
            if (old_lines == 1) made.pop_back();
        }
        return replace(past_mark(first.begin), last.end, made);
    }

    // The head comments of an item whose comment lines above its dash are
    // its sequence's go below the dash, at the column of the item's
    // content, which stays where it stands: "-   a: 1" becomes
    // "-\n    # c\n    a: 1". Only for content of one line or a block
    // collection, begun on the dash's line.
    bool write_heads_below_dash(const YamlNode& item, std::uint64_t dash) {
        const std::uint64_t begin = item.source_begin();
        if (line_start(begin) != line_start(dash) || line_start(item.span.offset) != line_start(dash))
            return fail("an item that does not begin on its dash's line");
        if (!is_block_collection(item) && item.end_line != item.span.line)
            return fail("an item of several lines that is no block collection");
        for (std::uint64_t at = dash + 1; at < begin; ++at)
            if (!is_blank(text_[at])) return fail("more than blanks between a dash and its item");
        const std::uint64_t column = column_of(begin);
        std::string made = "\n";
        for (const std::string& line : item.comments.head()) {
            made.append(column, ' ');
            made += '#';
            made += line;
            made += '\n';
        }
        made.append(column, ' ');
        if (!replace(dash + 1, begin, made)) return false;
        cursor_.heads_line = line_start(dash);
        cursor_.heads_owner = &item;
        return true;
    }

    // The anchor of a node in place changed.
    bool write_properties(const YamlNode& node, Slot slot, std::uint64_t indicator) {
        std::string properties;
        if (node.tag()) properties += *node.tag();
        if (node.anchor()) {
            if (!properties.empty()) properties += ' ';
            properties += '&';
            properties += *node.anchor();
        }
        const bool had = node.source_begin() != node.span.offset;
        if (!is_block_collection(node)) {
            // A pair of a flow sequence has no brackets of its own to stand
            // before: properties there are its key's.
            if (node.is(NodeKind::Mapping) &&
                (text_[node.span.offset] != '{' ||
                 (!node.pairs().empty() && node.pairs().front().key.source_begin() <= node.span.offset)))
                return fail("properties on a pair of a flow sequence");
            const std::uint64_t begin = node.source_begin();
            // A tab may separate a flow collection from the start of its
            // line, but not properties, which it would indent.
            const std::uint64_t start = line_start(begin);
            if (blanks_only(start, begin) && text_.substr(start, begin - start).find('\t') != std::string_view::npos)
                return fail("a tab before properties that start their line");
            // Properties over several lines, or with a comment between
            // them, are not one stretch of text to replace.
            for (std::uint64_t at = begin; at < node.span.offset; ++at)
                if (is_break(text_[at]) || text_[at] == '#') return fail("properties over several lines");
            // Content that the properties kept from the left margin could
            // read there as a document marker, a byte order mark or a
            // directive.
            if (properties.empty() && begin == line_start(begin) && starts_document_line(node.span.offset))
                return fail("content that would start its line as a marker");
            return replace(begin, node.span.offset, properties.empty() ? std::string() : properties + " ");
        }
        if (had) {
            std::uint64_t begin = node.source_begin();
            std::uint64_t end = begin;
            while (end < size() && (text_[end] == '!' || text_[end] == '&')) {
                while (end < size() && !is_blank(text_[end]) && !is_break(text_[end])) ++end;
                std::uint64_t next = end;
                while (next < size() && is_blank(text_[next])) ++next;
                if (next < size() && (text_[next] == '!' || text_[next] == '&')) end = next;
            }
            if (properties_next(end)) return fail("properties over several lines");
            // A block collection that starts on the line of its properties
            // after a ":" would stand there alone without them.
            if (properties.empty() && slot == Slot::Value && line_start(node.span.offset) == line_start(begin))
                return fail("a block collection on the line of the properties taken away");
            // Nor may a root collection's first line, once nothing stands
            // before it, start with what reads otherwise there (a byte order
            // mark).
            if (properties.empty() && node.span.offset == line_start(node.span.offset) &&
                starts_document_line(node.span.offset))
                return fail("content that would start its line as a marker");
            // Its lines below are indented to the column it starts at, which
            // properties of another width would move.
            if (line_start(node.span.offset) == line_start(begin) &&
                count_code_points(properties) != count_code_points(text_.substr(begin, end - begin)))
                return fail("a block collection on the line of properties of another width");
            if (properties.empty())
                while (begin > 0 && is_blank(text_[begin - 1])) --begin;
            return replace(begin, end, properties);
        }
        if (properties.empty()) return true;
        if (slot == Slot::Root) {
            // On a line of their own above the collection's first line,
            // which keeps its indentation (after a byte order mark that
            // opens the text).
            const std::uint64_t at = past_mark(line_start(node.span.offset));
            return replace(at, at, properties + "\n");
        }
        // After the indicator, when the collection starts on a later line.
        if (indicator == kNone || line_end(indicator) >= node.span.offset) return fail("an anchor on a collection that starts on its indicator's line");
        return replace(indicator + 1, indicator + 1, " " + properties);
    }

    // The inline comment of a node in place changed: the comment at the
    // end of its line (of its header, for a block scalar) is written anew,
    // an old one keeping its column.
    // Writes a node's new inline comment, or takes its old one away. A
    // block mapping value's stands on the line of its ":", after any
    // properties, when its entries start below.
    bool write_inline(const YamlNode& node, Slot slot, std::uint64_t indicator) {
        std::uint64_t from = text_end_of_leaf(node);
        if (is_block_collection(node) && slot == Slot::Root) {
            // A document's block collection has no line of its own to end:
            // its comment goes on a line above its first one, where reading
            // the text back finds it first (as the emitter writes it). The
            // text has none to take away.
            const std::optional<std::string>& comment = node.comments.inline_comment();
            if (!comment) return true;
            const std::uint64_t line = past_mark(line_start(node.span.offset));
            return replace(line, line, std::string(column_of(node.span.offset), ' ') + "#" + *comment + "\n");
        }
        if (is_block_collection(node)) {
            if (indicator == kNone || indicator >= size() || text_[indicator] != ':') return fail("an inline comment on a block collection without its ':' line");
            const std::uint64_t end = line_end(indicator);
            if (node.span.offset <= end) return fail("an inline comment on a block collection without its ':' line");
            from = indicator + 1;
            for (std::uint64_t at = from; at < end;) {
                if (is_blank(text_[at])) {
                    ++at;
                    continue;
                }
                if (text_[at] == '#') break;
                while (at < end && !is_blank(text_[at])) ++at;
                from = at;
            }
        } else if (is_block_scalar(node)) {
            from = node.span.offset + 1;
            while (from < size() && (text_[from] == '+' || text_[from] == '-' || (text_[from] >= '1' && text_[from] <= '9')))
                ++from;
        } else if (node.span.line != node.end_line && node.style() == CollectionStyle::Flow &&
                   node.span.offset < size() && (text_[node.span.offset] == '[' || text_[node.span.offset] == '{')) {
            // Over several lines a flow collection's comment ends its first
            // line, where its first entry must not stand.
            from = node.span.offset + 1;
            if (!only_comment_after(from)) return fail("an inline comment on a flow collection whose first entry is on its line");
        } else if (node.span.line != node.end_line && node.comments.inline_comment()) {
            // Reading the text back gives a comment after a scalar of several
            // lines to no node: the scalar is written anew on one line.
            return fail("an inline comment after a value of several lines");
        }
        if (!only_comment_after(from)) return fail("an inline comment where content follows");
        const std::uint64_t end = line_end(from);
        std::uint64_t hash = from;
        while (hash < end && is_blank(text_[hash])) ++hash;
        const std::optional<std::string>& comment = node.comments.inline_comment();
        if (!comment) {
            // Cleared: the comment goes with the blanks before it; a line
            // without one stays as it is.
            if (hash == end) return true;
            return replace(from, end, "");
        }
        std::string made;
        if (hash < end) {
            made = "#";
        } else {
            made.assign(std::max<std::uint32_t>(node.comments.inline_spaces, 1), ' ');
            made += '#';
            hash = end;
        }
        made += *comment;
        if (hash == end) return replace(from, end, made);
        return replace(hash, end, made);
    }

    std::string& out_;
    std::string_view text_;
    std::uint32_t file_id_;
    NullStyle null_style_;
    // The root of an included file whose own text this is: its content,
    // not its directive.
    const YamlNode* file_root_;
    std::string_view line_break_ = "\n";
    // Where the walk stands; attempt() puts it back when a try fails.
    struct Cursor {
        std::uint64_t copied = 0;  // the source up to here is written
        // The end of the last node or indicator passed, and whether the
        // node ending there took the comment behind it on its line as its
        // own.
        std::uint64_t last_end = 0;
        bool claims_comment = false;
        // The start of the last line whose head comments were looked at,
        // and the first node that begins it, whose they are.
        std::uint64_t heads_line = kNone;
        const YamlNode* heads_owner = nullptr;
        // How many keys the walk is inside, and how many entries that have
        // no key.
        int in_key = 0;
        int fragile = 0;
        // How many flow collections the walk is inside, where tabs may
        // start lines.
        int flow_depth = 0;
        // Where the root of the document before ends, when it is a block
        // scalar, or kNone.
        std::uint64_t root_block_scalar_end = kNone;
        bool failed = false;
        const char* reason = nullptr;  // why the walk gave up
    };
    Cursor cursor_;
    // Why each place written anew as a whole was not written in place.
    std::vector<const char*> give_ups_;
};

}  // namespace

bool splice_text(std::string& out, std::string_view text, std::uint32_t file_id, std::span<const YamlNode> roots,
                 encode::NullStyle null_style, const YamlNode* file_root) {
    const std::size_t mark = out.size();
    Splicer splicer(out, text, file_id, null_style, file_root);
    if (splicer.write(roots)) return true;
    out.resize(mark);
    return false;
}

}  // namespace quillmere::roundtrip
