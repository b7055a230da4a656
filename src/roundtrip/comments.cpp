#include "roundtrip/comments.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "common/stack_guard.h"
#include "roundtrip/queries.h"

namespace quillmere::roundtrip {

namespace {

// Whether a flow collection was written in brackets. The one-pair mapping
// of a flow sequence item ("[a: b]") is a flow mapping without them; it
// starts where its key starts.
bool is_bracketed(const YamlNode& node, std::string_view text) {
    if (node.style() != CollectionStyle::Flow || node.span.offset >= text.size()) return false;
    const char open = text[node.span.offset];
    if (node.is(NodeKind::Sequence)) return open == '[';
    if (!node.is(NodeKind::Mapping) || open != '{') return false;
    const auto& pairs = node.pairs();
    return pairs.empty() || !(pairs[0].key.is(NodeKind::Mapping) && pairs[0].key.span.offset == node.span.offset);
}

class Attacher {
public:
    Attacher(std::string_view text, const LineIndex& lines, std::vector<ScannedComment>& comments)
        : text_(text), lines_(lines), comments_(comments) {}

    // Visits `node` and everything below it. Only a node that allows it
    // takes an inline comment, and only one that lies before `limit`, the
    // end of the innermost bracketed flow collection around the node.
    void visit(YamlNode& node, bool inline_allowed, std::uint64_t limit) {
        std::uint32_t line = node.span.line;
        std::uint32_t column = node.span.column;
        // A node of properties alone stands where the next token does, but
        // its text ends with the properties: the comments after them are
        // the next node's.
        const bool properties_alone = node.is(NodeKind::Null) && node.source_begin() < node.span.offset;
        if (properties_alone) {
            const LinePosition at = lines_.position_of(text_, node.source_begin());
            line = at.line;
            column = at.column;
        }
        if (has_last_line_) {
            const std::uint32_t next = cursor_ < comments_.size() ? std::min(line, comments_[cursor_].span.line) : line;
            node.comments.blank_before = lines_.blank_lines_between(last_line_, next);
        }
        while (cursor_ < comments_.size() && comments_[cursor_].span.line < line) {
            raise_last_line(comments_[cursor_].span.line);
            node.comments.mutable_head().push_back(std::move(comments_[cursor_].text));
            ++cursor_;
        }
        raise_last_line(line);
        if (inline_allowed) take_comment_after_bracket(node, limit);

        // Below a node whose lines hold no comment and no blank line there
        // is nothing to attach: its children are passed over.
        const bool quiet = (cursor_ >= comments_.size() || comments_[cursor_].span.line > node.end_line) &&
                           lines_.blank_lines_between(line, node.end_line + 1) == 0;
        const std::uint64_t inner_limit = is_bracketed(node, text_) ? std::min(limit, node.end_offset) : limit;
        if (quiet) {
            // The node's own end below covers its children's.
        } else if (node.is(NodeKind::Sequence)) {
            for (YamlNode& item : node.items()) with_stack_guard([&] { visit(item, true, inner_limit); });
        } else if (node.is(NodeKind::Mapping)) {
            std::uint64_t entry_from = node.span.offset;
            for (NodePair& pair : node.pairs()) {
                with_stack_guard([&] { visit(pair.key, false, inner_limit); });
                take_comment_after_colon(pair.key, pair.value, inner_limit, entry_from);
                with_stack_guard([&] { visit(pair.value, true, inner_limit); });
                for (const YamlNode* part : {&pair.key, &pair.value})
                    if (part->composed) entry_from = std::max(entry_from, part->end_offset);
            }
        }

        const ContentEnd end = content_end(node);
        const auto& raw = node.comments.raw();
        if (!properties_alone)
            raise_last_line(raw ? line + static_cast<std::uint32_t>(std::count(raw->begin(), raw->end(), '\n')) : end.line);

        // A block collection ends no line of its own: a comment left on its
        // first line ("? key  # c" with no value) goes on to the next node.
        const bool block_collection =
            node.style() == CollectionStyle::Block && (node.is(NodeKind::Mapping) || node.is(NodeKind::Sequence));
        if (!inline_allowed || block_collection || cursor_ >= comments_.size() || node.comments.inline_comment())
            return;
        ScannedComment& comment = comments_[cursor_];
        if (comment.span.line != line || comment.span.column <= column || comment.span.offset >= limit) return;
        if (properties_alone) {
            node.comments.inline_spaces = blanks_before(comment.span.offset);
        } else if (end.line == line && end.column < comment.span.column) {
            node.comments.inline_spaces = comment.span.column - end.column;
        }
        node.comments.mutable_inline_comment() = std::move(comment.text);
        ++cursor_;
    }

    // Everything not attached yet goes below the last root.
    void attach_foot(YamlNode& last) {
        for (; cursor_ < comments_.size(); ++cursor_)
            last.comments.mutable_foot().push_back(std::move(comments_[cursor_].text));
    }

private:
    // The comment after "key:" when the value is a block collection that
    // starts on a later line: the inline comment of that collection, which
    // has no line of its own to end ("key: # about\n  x: 1"). The ":" must
    // stand on the key's line: after "? key" the comment is the next
    // node's, as everywhere else.
    // The same for an empty value ("key:  # about"), which has no text to
    // end either: the comment is its own, not that of the mapping around.
    // A key left out ("  : value") has no place of its own: its ":" is the
    // first thing after `entry_from`, the end of the entry before.
    void take_comment_after_colon(const YamlNode& key, YamlNode& value, std::uint64_t limit,
                                  std::uint64_t entry_from) {
        if (cursor_ >= comments_.size()) return;
        const bool block = value.style() == CollectionStyle::Block &&
                           ((value.is(NodeKind::Mapping) && !value.pairs().empty()) ||
                            (value.is(NodeKind::Sequence) && !value.items().empty()));
        const bool empty = value.is(NodeKind::Null) && !value.anchor() && !value.tag();
        if (!block && !empty) return;
        const ScannedComment& comment = comments_[cursor_];
        // A block scalar key ends at the start of the line after its
        // content: its ":" never stands on the key's line.
        if (is_block_scalar(key)) return;
        std::uint64_t key_end = written_end(key);
        if (key.composed) {
            const ContentEnd end = content_end(key);
            if (comment.span.line != end.line || comment.span.column <= end.column) return;
        } else {
            key_end = first_token_from(entry_from);
        }
        if (comment.span.offset >= limit || key_end >= comment.span.offset) return;
        // A value that starts on the key's line ends that line itself.
        if (value.composed && value.span.line <= comment.span.line && value.span.offset < comment.span.offset) return;
        if (block && comment.span.line >= value.span.line) return;
        const std::string_view between = text_.substr(key_end, comment.span.offset - key_end);
        if (between.find('\n') != std::string_view::npos) return;
        const std::size_t colon = between.find_first_not_of(" \t");
        if (colon == std::string_view::npos || between[colon] != ':') return;
        // The blanks before the "#", after the ":" or the value's properties.
        const std::size_t last = between.find_last_not_of(" \t");
        value.comments.inline_spaces = static_cast<std::uint32_t>(between.size() - last - 1);
        value.comments.mutable_inline_comment() = std::move(comments_[cursor_].text);
        ++cursor_;
    }

    // The comment behind the opening bracket of a flow collection whose
    // entries start on later lines ("[  # c\n  a,\n  b\n]"): its inline
    // comment, which its first entry does not take.
    void take_comment_after_bracket(YamlNode& node, std::uint64_t limit) {
        if (cursor_ >= comments_.size() || node.comments.inline_comment() || !is_bracketed(node, text_)) return;
        const ScannedComment& comment = comments_[cursor_];
        if (comment.span.line != node.span.line || comment.span.offset <= node.span.offset ||
            comment.span.offset >= std::min(limit, node.end_offset))
            return;
        const YamlNode* first = nullptr;
        if (node.is(NodeKind::Sequence) && !node.items().empty()) {
            first = &node.items().front();
        } else if (node.is(NodeKind::Mapping) && !node.pairs().empty()) {
            const NodePair& pair = node.pairs().front();
            first = pair.key.composed ? &pair.key : &pair.value;
        }
        if (first != nullptr && first->composed && first->source_begin() < comment.span.offset) return;
        node.comments.inline_spaces = blanks_before(comment.span.offset);
        node.comments.mutable_inline_comment() = std::move(comments_[cursor_].text);
        ++cursor_;
    }

    // Where the text of `node` ends: a block collection whose last written
    // part is properties alone ("- !") ends with them, not where the next
    // token stands.
    std::uint64_t written_end(const YamlNode& node) const {
        const YamlNode* last = &node;
        // (A flow collection's text ends with its bracket.)
        while (last->style() == CollectionStyle::Block) {
            if (last->is(NodeKind::Sequence) && !last->items().empty()) {
                last = &last->items().back();
            } else if (last->is(NodeKind::Mapping) && !last->pairs().empty()) {
                const NodePair& pair = last->pairs().back();
                last = pair.value.composed ? &pair.value : &pair.key;
            } else {
                break;
            }
        }
        if (!last->is(NodeKind::Null) || last->source_begin() >= last->span.offset) return node.end_offset;
        std::uint64_t at = last->source_begin();
        while (at < last->span.offset && text_[at] != '\n' && text_[at] != '\r' && text_[at] != '#') ++at;
        while (at > last->source_begin() && (text_[at - 1] == ' ' || text_[at - 1] == '\t')) --at;
        return at;
    }

    // How many blanks stand right before `offset`.
    std::uint32_t blanks_before(std::uint64_t offset) const {
        std::uint64_t at = offset;
        while (at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t')) --at;
        return static_cast<std::uint32_t>(offset - at);
    }

    // The offset of the first character from `offset` on that is not a
    // blank, a line break or part of a comment.
    std::uint64_t first_token_from(std::uint64_t offset) const {
        while (offset < text_.size()) {
            const char c = text_[offset];
            if (c == '#') {
                const std::size_t eol = text_.find('\n', offset);
                offset = eol == std::string_view::npos ? text_.size() : eol;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++offset;
            } else {
                break;
            }
        }
        return offset;
    }

    void raise_last_line(std::uint32_t line) {
        if (!has_last_line_ || line > last_line_) last_line_ = line;
        has_last_line_ = true;
    }

    std::string_view text_;
    const LineIndex& lines_;
    std::vector<ScannedComment>& comments_;
    std::size_t cursor_ = 0;
    std::uint32_t last_line_ = 0;
    bool has_last_line_ = false;
};

}  // namespace

void attach_comments(std::string_view text, const LineIndex& lines, std::vector<YamlNode>& roots,
                     std::vector<ScannedComment> comments) {
    if (roots.empty()) return;
    Attacher attacher(text, lines, comments);
    for (YamlNode& root : roots) attacher.visit(root, true, std::numeric_limits<std::uint64_t>::max());
    attacher.attach_foot(roots.back());
}

}  // namespace quillmere::roundtrip
