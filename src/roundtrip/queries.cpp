/*
 * Answers read-only questions about round-trip trees: collection and scalar styles,
 * document-marker lines, include tags and chains, where a node's content is written, how deep a
 * subtree nests, and whether edits changed it. The change checks recurse through one another:
 * content_modified looks at a node's own marks and then at its children through children_modified,
 * which asks pair_modified_below for each entry and subtree_modified for each item.
 * subtree_modified stops at a node that has a source and counts only its Comment and Head marks.
 * Each recursive step runs under with_stack_guard, while nesting_levels walks with an explicit
 * stack.
 */
#include "roundtrip/queries.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "common/stack_guard.h"

namespace quillmere::roundtrip {

bool is_block_collection(const YamlNode& node) {
    return node.style() == CollectionStyle::Block &&
           ((node.is(NodeKind::Sequence) && !node.items().empty()) ||
            (node.is(NodeKind::Mapping) && !node.pairs().empty()));
}

bool is_bare_tag(const YamlNode& node) { return node.is(NodeKind::Null) && node.tag(); }

bool is_block_scalar(const YamlNode& node) {
    return node.is(NodeKind::Scalar) &&
           (node.scalar_style() == ScalarStyle::Literal || node.scalar_style() == ScalarStyle::Folded);
}

bool starts_with_document_marker(std::string_view line) {
    if (!line.starts_with("---") && !line.starts_with("...")) return false;
    // After the three marker characters only the end of the line, a blank or a line break may
    // follow, so "--- a" is a marker and "---x" is not.
    return line.size() == 3 || line[3] == ' ' || line[3] == '\t' || line[3] == '\n' || line[3] == '\r';
}

bool is_include_tag(const std::optional<std::string>& tag) {
    if (!tag) return false;
    const std::string_view t = *tag;
    return t == "!include" || t == "!include_dir_list" || t == "!include_dir_named" ||
           t == "!include_dir_merge_list" || t == "!include_dir_merge_named";
}

const IncludeSource& innermost_source(const IncludeSource& source) {
    const IncludeSource* at = &source;
    while (at->inner) at = at->inner.get();
    return *at;
}

const IncludeSource& last_include(const IncludeSource& source) {
    const IncludeSource* at = &source;
    while (at->inner && at->inner->target_file_id) at = at->inner.get();
    return *at;
}

TextPlace place_within(const YamlNode& node, TextPlace around) {
    const auto& source = node.source();
    if (!source) return around;
    const IncludeSource& produced = innermost_source(*source);
    // Without a target file, a directive produced the content; text_key then keys it by
    // node.span.file_id under kProducedContent, and the 0 here goes unused.
    if (produced.target_file_id) return {false, *produced.target_file_id};
    return {true, 0};
}

std::uint64_t nesting_levels(const YamlNode& node) {
    std::uint64_t deepest = 0;
    // Each entry pairs a node with its level. The root counts as 1, so for [[1]] the outer
    // sequence is 1, the inner 2 and the scalar 3.
    std::vector<std::pair<const YamlNode*, std::uint64_t>> pending{{&node, 1}};
    while (!pending.empty()) {
        const auto [at, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        if (at->is(NodeKind::Sequence)) {
            for (const YamlNode& item : at->items()) pending.emplace_back(&item, level + 1);
        } else if (at->is(NodeKind::Mapping)) {
            for (const NodePair& pair : at->pairs()) {
                pending.emplace_back(&pair.key, level + 1);
                pending.emplace_back(&pair.value, level + 1);
            }
        }
    }
    return deepest;
}

namespace {

// Whether an edit set a flag below `node`, the node itself not counted.
bool children_modified(const YamlNode& node) {
    if (node.is(NodeKind::Mapping)) {
        for (const NodePair& pair : node.pairs())
            if (with_stack_guard([&] { return pair_modified_below(pair); })) return true;
    } else if (node.is(NodeKind::Sequence)) {
        for (const YamlNode& item : node.items())
            if (with_stack_guard([&] { return subtree_modified(item); })) return true;
    }
    return false;
}

}  // namespace

bool content_modified(const YamlNode& node) {
    // The comments of an included file's root that edits set are those of
    // its directive, in the including text.
    const bool included = node.source() && node.source()->target_file_id;
    // An included root's Comment and Head marks belong to its directive in the including text, so
    // they do not count for this file.
    const bool own = included ? node.changes.any_but({Change::Comment, Change::Head}) : node.changes.any();
    return own || children_modified(node);
}

bool subtree_modified(const YamlNode& node) {
    if (!node.source()) return content_modified(node);
    // A node with a source is a boundary: only its directive's comment marks count here, and its
    // children are not checked.
    return node.changes.has(Change::Comment) || node.changes.has(Change::Head);
}

const Comments* placed_comments(const YamlNode& node) {
    const auto& source = node.source();
    if (!source || !source->target_file_id) return &node.comments;
    return source->directive_comments.get();
}

bool pair_modified_below(const NodePair& pair) {
    if (content_modified(pair.key)) return true;
    return subtree_modified(pair.value);
}

}  // namespace quillmere::roundtrip
