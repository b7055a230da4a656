/*
 * Builds the alias-free copy that schema checks judge, replacing each alias by a recursive copy of
 * its target placed at the alias's position. Nodes reached through aliases each spend one unit of
 * a shared budget and sit one level deeper per alias. Past either limit a node becomes a
 * zero-width null, and the budget records which limit cut first and the top-level alias under
 * which it did.
 */
#include "schema/instance.h"

#include <utility>
#include <vector>

#include "common/stack_guard.h"

namespace quillmere::schema {

namespace {

using roundtrip::NodeKind;
using roundtrip::NodePair;

// A null standing where a copy was cut off.
YamlNode bare_null(const YamlNode& at) {
    YamlNode null = YamlNode::null();
    null.span = at.span;
    // Zero width: the null ends where the node starts.
    null.end_offset = at.span.offset;
    null.end_line = at.span.line;
    null.end_column = at.span.column;
    return null;
}

// The node's kind and content with its tag and start; a collection ends at
// its start, as copies do.
YamlNode copy_head(const YamlNode& node, YamlNode content) {
    content.span = node.span;
    if (node.is(NodeKind::Scalar)) {
        content.end_offset = node.end_offset;
        content.end_line = node.end_line;
        content.end_column = node.end_column;
    } else {
        content.end_offset = node.span.offset;
        content.end_line = node.span.line;
        content.end_column = node.span.column;
    }
    content.copy_tag(node);
    return content;
}

}  // namespace

YamlNode expand_aliases_for_schema(const YamlNode& node, const AliasTargets& targets, std::uint32_t depth,
                                   AliasBudget& budget) {
    // The document's own nodes, at depth 0, are free; a mapping {x: 1} reached through one alias
    // spends 3 units: the mapping, its key and its value.
    if (depth > 0) {
        if (depth > kMaxAliasDepth || budget.nodes == 0) {
            // Only the first limit reached is kept; once the budget is at zero every further node
            // reached through an alias is cut at once, so the copy still finishes quickly.
            if (budget.cut == AliasBudget::Cut::None)
                budget.cut = depth > kMaxAliasDepth ? AliasBudget::Cut::Depth : AliasBudget::Cut::Nodes;
            return bare_null(node);
        }
        --budget.nodes;
    }
    switch (node.kind()) {
        case NodeKind::Scalar:
            return copy_head(node, YamlNode::scalar(node.text(), node.scalar_style()));
        case NodeKind::Null:
            return copy_head(node, YamlNode::null());
        case NodeKind::Sequence: {
            std::vector<YamlNode> items;
            items.reserve(node.items().size());
            for (const YamlNode& item : node.items())
                items.push_back(with_stack_guard([&] { return expand_aliases_for_schema(item, targets, depth, budget); }));
            return copy_head(node, YamlNode::sequence(std::move(items), node.style()));
        }
        case NodeKind::Mapping: {
            std::vector<NodePair> pairs;
            pairs.reserve(node.pairs().size());
            for (const NodePair& pair : node.pairs()) {
                YamlNode key = with_stack_guard([&] { return expand_aliases_for_schema(pair.key, targets, depth, budget); });
                YamlNode value =
                    with_stack_guard([&] { return expand_aliases_for_schema(pair.value, targets, depth, budget); });
                pairs.push_back(NodePair{std::move(key), std::move(value)});
            }
            return copy_head(node, YamlNode::mapping(std::move(pairs), node.style()));
        }
        case NodeKind::Alias:
            break;
    }
    const YamlNode* target = targets.find(node);
    // An alias that names nothing reads as a null at its own position.
    if (!target) return bare_null(node);
    YamlNode copy = with_stack_guard([&] { return expand_aliases_for_schema(*target, targets, depth + 1, budget); });
    // Every cut happens while copying below some depth-0 alias, so cut_alias is set whenever cut
    // is, to the first such alias that returns with a cut on record.
    if (depth == 0 && budget.cut != AliasBudget::Cut::None && !budget.cut_alias) budget.cut_alias = &node;
    // The copy's root takes the alias's whole extent; nodes inside it keep the target's positions.
    copy.span = node.span;
    copy.end_offset = node.end_offset;
    copy.end_line = node.end_line;
    copy.end_column = node.end_column;
    return copy;
}

}  // namespace quillmere::schema
