#include "roundtrip/edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/hash.h"
#include "common/stack_guard.h"
#include "encode/quoting.h"
#include "parse/parser.h"
#include "roundtrip/anchors.h"
#include "roundtrip/emitter.h"
#include "roundtrip/node_scalar.h"
#include "roundtrip/queries.h"
#include "scanner/unicode.h"

namespace quillmere::roundtrip {

namespace {

Err<EditError> refuse(EditErrorKind kind, std::string message) { return make_err(EditError{kind, std::move(message)}); }

// A message that names a user's text (an anchor name, a tag) whole.
Err<EditError> refuse_naming(EditErrorKind kind, std::string_view before, std::string_view name,
                             std::string_view after) {
    std::string message;
    message.reserve(before.size() + name.size() + after.size());
    message.append(before).append(name).append(after);
    return refuse(kind, std::move(message));
}

Err<EditError> refuse_argument() { return refuse(EditErrorKind::ArgumentRefused, {}); }
Err<EditError> stale_node() { return refuse(EditErrorKind::StaleNode, "stale node"); }
Err<EditError> stale_view() { return refuse(EditErrorKind::StaleView, "stale view"); }
Err<EditError> index_out_of_range() { return refuse(EditErrorKind::IndexOutOfRange, "index out of range"); }

// ------------------------------------------------------------ change marks
//
// Every record of what an edit changed (YamlNode::changes) is made by one
// of these: the writer copies what no record names and writes anew what
// one does.

// `fresh` takes the place of `old`: its text goes where the old node's
// text stood (none for a node that took no place).
void mark_replaced(YamlNode& fresh, const YamlNode& old) {
    fresh.set_replaced_region(written_region(old));
    fresh.changes.add(Change::Value);
}

// The content of `node` changes where it stands (make_alias), its
// properties and comments staying.
void mark_rewritten(YamlNode& node) { node.mark_rewritten(); }

// An entry appended to `mapping`: its key took no place, its value is new.
void mark_appended(YamlNode& mapping, NodePair& pair) {
    pair.key.changes.add(Change::Key);
    pair.value.changes.add(Change::Value);
    mapping.changes.add(Change::Structure);
}

// The anchor of `node`, which stays in place, was set, renamed or removed.
void mark_anchor(YamlNode& node) { node.changes.add(Change::Anchor); }

// The comments an edit of `node`'s comments changes, the change recorded:
// the node's own, or for an included file's root those of its directive
// in the including file (a copy of its own: copies of the node made by
// detach share the old one). For a node a directive produced, the record
// names the directive's comments: the including file changed, not what
// was produced.
Comments& edited_comments(YamlNode& node, Change change) {
    node.changes.add(change);
    if (!node.source() || !node.source()->target_file_id) return node.comments;
    IncludeSource& source = *node.mutable_source();
    auto fresh = std::make_shared<Comments>(source.directive_comments ? *source.directive_comments : Comments{});
    Comments& comments = *fresh;
    source.directive_comments = std::move(fresh);
    return comments;
}

// The inline comment of `node` is set or cleared: the comments to change.
Comments& mark_inline_comment(YamlNode& node) { return edited_comments(node, Change::Comment); }

// The head comments of `node` are set or cleared: the comments to change.
Comments& mark_head_comments(YamlNode& node) { return edited_comments(node, Change::Head); }

// ------------------------------------------------------------ texts

// The code points of valid UTF-8 text, passed to `visit` until it returns
// false; whether all were visited.
template <class Visit>
bool each_code_point(std::string_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (!visit(point)) return false;
        i += length;
    }
    return true;
}

// YAML's printable characters, line breaks and the byte order mark
// excepted (nb-char): what a comment may hold.
bool is_comment_char(char32_t c) {
    if (c == '\t') return true;
    if (c < 0x20 || c == 0x7F || c == 0xFEFF) return false;
    if (c >= 0x80 && c < 0xA0) return c == 0x85;
    if (c >= 0xD800 && c < 0xE000) return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// What an anchor name may hold (ns-anchor-char): a comment character that
// is not a blank or a flow indicator.
bool is_anchor_char(char32_t c) {
    if (c == ' ' || c == '\t' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}') return false;
    return is_comment_char(c);
}

// What YAML 1.1 reads as a line break besides line feed and carriage
// return: NEL, the line and the paragraph separator.
bool is_yaml11_break(char32_t c) { return c == 0x85 || c == 0x2028 || c == 0x2029; }

// Checks a comment text: no line break (`line_feed_allowed` lets '\n'
// separate lines), not even one that only YAML 1.1 reads as one, and
// nothing YAML cannot write in a comment.
EditResult check_comment_text(std::string_view text, bool line_feed_allowed) {
    char32_t refused = 0;
    const bool ok = each_code_point(text, [&](char32_t c) {
        if (c == '\n' && line_feed_allowed) return true;
        if (is_comment_char(c) && !is_yaml11_break(c)) return true;
        refused = c;
        return false;
    });
    if (ok) return Ok{};
    constexpr auto kind = EditErrorKind::CommentNotWritable;
    if (is_yaml11_break(refused)) return refuse(kind, "comment text cannot contain a line break");
    if (refused == '\n' || refused == '\r') {
        return refuse(kind, line_feed_allowed ? "comment text cannot contain a carriage return"
                                              : "comment text cannot contain a line break");
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(refused));
    return refuse(kind, std::string("comment text cannot contain the character ") + code);
}

EditResult check_anchor_name(std::string_view name) {
    if (name.empty()) return refuse(EditErrorKind::AnchorNameEmpty, "anchor name cannot be empty");
    if (each_code_point(name, is_anchor_char)) return Ok{};
    return refuse_naming(EditErrorKind::AnchorNameNotAllowed, "anchor name '", name,
                         "' is not allowed in YAML: it cannot contain blanks, line breaks, control characters or any "
                         "of , [ ] { }");
}

// ------------------------------------------------------------ tree walks

// Visits every node of `top`'s subtree, keys included, in document order
// and without recursion. `visit` returns whether to go below the node.
template <class Visit>
void visit_nodes(const YamlNode& top, Visit&& visit) {
    std::vector<const YamlNode*> stack{&top};
    while (!stack.empty()) {
        const YamlNode* node = stack.back();
        stack.pop_back();
        if (!visit(*node)) continue;
        if (node->is(NodeKind::Sequence)) {
            const auto& items = node->items();
            for (auto item = items.rbegin(); item != items.rend(); ++item) stack.push_back(&*item);
        } else if (node->is(NodeKind::Mapping)) {
            const auto& pairs = node->pairs();
            for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
                stack.push_back(&pair->value);
                stack.push_back(&pair->key);
            }
        }
    }
}

// ------------------------------------------------------------ what save writes

// Refuses an edit at `path` from `root` that save() would not write.
// Walking down, each node that a directive produced decides for what lies
// below it: an included file's root is written back into its file,
// anything else a directive made (at any depth of includes) is written as
// the directive again. `with_last` counts the addressed node itself (an
// edit of its properties or of its entries) rather than only the nodes
// above it (an edit that replaces it, dropping its provenance). A stale
// path is left to the caller's walk.
EditResult check_writable(const YamlNode& root, const Path& path, bool with_last) {
    const IncludeSource* blocking = nullptr;
    const YamlNode* node = &root;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() && !with_last) break;
        if (const auto& source = node->source()) {
            // An included file whose root is a directive holds that
            // directive: what it produced decides.
            const IncludeSource& produced = innermost_source(*source);
            blocking = produced.target_file_id ? nullptr : &produced;
        }
        if (i == path.size()) break;
        node = child_at(*node, path[i]);
        if (node == nullptr) return Ok{};
    }
    if (blocking == nullptr) return Ok{};
    return refuse_naming(EditErrorKind::ProducedContent, "cannot edit content produced by ", blocking->tag,
                         ": save() could not write it back");
}

// ------------------------------------------------------------ which file

// The text (queries.h: TextKey) of the node at `path` from `root`; with
// `replaced`, of a node that replaces it there and carries no provenance
// of its own. A stale path gives the text of the last node it reaches.
TextKey text_at(const YamlNode& root, const Path& path, bool replaced) {
    TextPlace place;
    const YamlNode* node = &root;
    for (std::size_t i = 0;; ++i) {
        if (i < path.size() || !replaced) place = place_within(*node, place);
        if (i == path.size()) break;
        const YamlNode* child = child_at(*node, path[i]);
        if (child == nullptr) break;
        node = child;
    }
    return text_key(*node, place);
}

// ------------------------------------------------------------ nesting

// The level of the node at `path` in the file its text is written in, the
// file's root counting one; with `replaced`, of a node that replaces it
// there and carries no provenance of its own. An included file's root is
// the first level of its own file.
std::uint64_t level_in_file(const YamlNode& root, const Path& path, bool replaced) {
    auto is_include_root = [](const YamlNode& node) { return node.source() && node.source()->target_file_id; };
    std::uint64_t level = 1;
    const YamlNode* node = &root;
    for (const PathSegment& step : path) {
        const YamlNode* child = child_at(*node, step);
        if (child == nullptr) break;
        level = (is_include_root(*node) ? 1 : level) + 1;
        node = child;
    }
    return !replaced && is_include_root(*node) ? 1 : level;
}

// Refuses a new node whose file would then nest deeper than loading
// accepts: `fresh` at `level` of its file.
EditResult check_nesting(std::uint64_t level, const YamlNode& fresh) {
    if (level - 1 + nesting_levels(fresh) <= parse::kMaxDepth) return Ok{};
    char message[160];
    std::snprintf(message, sizeof message,
                  "value is too deeply nested to assign here: its file would nest more than %u levels, which loading "
                  "refuses",
                  static_cast<unsigned>(parse::kMaxDepth));
    return refuse(EditErrorKind::NestedTooDeep, message);
}

// ------------------------------------------------------------ anchors

// What an edit takes away from `region`.
enum class Removal : std::uint8_t {
    Subtree,    // the node with everything below it
    Below,      // everything below the node; its own anchor stays
    OwnAnchor,  // only the node's anchor
};

// Refuses an edit that would leave an alias without its anchor: one of the
// names the removal takes away is used by an alias that stays, and no node
// that stays defines it before the alias in its document and in its file,
// where reading the written text looks for it (a definition counts from
// the end of its node on).
EditResult check_aliases_keep_anchors(const DocumentState& state, const YamlNode& region, Removal removal) {
    std::unordered_set<std::string_view, SeededHash, TextEqual> removed;
    if (removal == Removal::OwnAnchor) {
        if (region.anchor()) removed.insert(*region.anchor());
    } else {
        visit_nodes(region, [&](const YamlNode& node) {
            if (node.anchor() && (removal == Removal::Subtree || &node != &region)) removed.insert(*node.anchor());
            return true;
        });
    }
    if (removed.empty()) return Ok{};

    // Each document in document order as it reads after the edit; a node is
    // met twice, entering (its aliases) and leaving (its anchor). A
    // definition is kept as its name and the text it is written in.
    auto defined_in = [](std::string_view name, TextKey text) {
        std::string entry(name);
        entry.append(reinterpret_cast<const char*>(&text), sizeof text);
        return entry;
    };
    struct Step {
        const YamlNode* node;
        bool leaving;
        TextPlace around;  // where the node stands
    };
    std::optional<std::string_view> orphan;
    for (const YamlNode& root : state.documents) {
        std::unordered_set<std::string, SeededHash, TextEqual> defined;
        std::vector<Step> stack{{&root, false, TextPlace{}}};
        while (!stack.empty() && !orphan) {
            const auto [node, leaving, around] = stack.back();
            stack.pop_back();
            const bool in_region = node == &region;
            const TextPlace place = place_within(*node, around);
            if (leaving) {
                const bool kept = !(in_region && removal == Removal::OwnAnchor);
                if (node->anchor() && removed.contains(*node->anchor()) && kept)
                    defined.insert(defined_in(*node->anchor(), text_key(*node, place)));
                continue;
            }
            if (in_region && removal == Removal::Subtree) continue;
            if (node->is(NodeKind::Alias) && removed.contains(node->text()) &&
                !defined.contains(defined_in(node->text(), text_key(*node, place)))) {
                orphan = node->text();
                break;
            }
            stack.push_back({node, true, around});
            if (in_region && removal == Removal::Below) continue;
            if (node->is(NodeKind::Sequence)) {
                const auto& items = node->items();
                for (auto item = items.rbegin(); item != items.rend(); ++item) stack.push_back({&*item, false, place});
            } else if (node->is(NodeKind::Mapping)) {
                const auto& pairs = node->pairs();
                for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
                    stack.push_back({&pair->value, false, place});
                    stack.push_back({&pair->key, false, place});
                }
            }
        }
        if (orphan) break;
    }
    if (!orphan) return Ok{};
    const std::string uses = std::string("' is still used by an alias (*").append(*orphan).append(
        "); an edit cannot remove it while the alias remains");
    return refuse_naming(EditErrorKind::AnchorStillUsed, "anchor '&", *orphan, uses);
}

// Refuses a name that a node other than `target` defines in the handle's
// document, on keys too.
EditResult check_anchor_unique(const YamlNode& document, const YamlNode* target, std::string_view name) {
    bool taken = false;
    visit_nodes(document, [&](const YamlNode& node) {
        if (&node != target && node.anchor() == name) taken = true;
        return !taken;
    });
    if (!taken) return Ok{};
    return refuse_naming(EditErrorKind::AnchorNameTaken, "anchor name '", name, "' is already used by another node");
}

// Position of the entry a path step names in `container` (entry_position
// of its key, or the item index); none when the container has no such
// entry.
std::optional<std::uint64_t> step_position(const YamlNode& container, const PathSegment& step) {
    if (container.is(NodeKind::Sequence) && step.is_index()) {
        if (step.index() < container.items().size()) return step.index();
        return std::nullopt;
    }
    if (container.is(NodeKind::Mapping) && step.is_key()) return entry_position(container.pairs(), step.key());
    return std::nullopt;
}

// Whether the node at `anchor` comes before the node at `alias` in the
// document, neither containing the other: at the first step where the
// paths part, the anchor's entry is the earlier one. An alias step the
// container lacks counts as later (the node is stale; its walk says so).
bool comes_before(const YamlNode& document, const Path& anchor, const Path& alias) {
    const YamlNode* container = &document;
    std::size_t i = 0;
    while (i < anchor.size() && i < alias.size() && anchor[i] == alias[i]) {
        container = child_at(*container, anchor[i]);
        if (container == nullptr) return false;
        ++i;
    }
    if (i == anchor.size() || i == alias.size()) return false;
    const std::optional<std::uint64_t> first = step_position(*container, anchor[i]);
    const std::optional<std::uint64_t> second = step_position(*container, alias[i]);
    return first && (!second || *first < *second);
}

// Whether a node below `node` (at `path` from `document`) defines `name`
// and is written in `text`; the first such in pre-order over the
// addressable nodes (as anchor_path finds one) goes to `found`.
bool find_anchor_in_text(const YamlNode& document, const YamlNode& node, Path& path, std::string_view name,
                         TextKey text, std::optional<Path>& found) {
    return walk_with_path(node, path, [&](const YamlNode& child, Path& at) {
        if (child.anchor() == name && text_at(document, at, false) == text) {
            found = at;
            return true;
        }
        return with_stack_guard([&] { return find_anchor_in_text(document, child, at, name, text, found); });
    });
}

// Whether a node above the one at `path` (not itself) is anchored `name`.
bool inside_anchored(const YamlNode& document, const Path& path, std::string_view name) {
    const YamlNode* node = &document;
    for (const PathSegment& step : path) {
        if (node->anchor() == name) return true;
        node = child_at(*node, step);
        if (node == nullptr) return false;
    }
    return false;
}

std::optional<Path> anchor_path_in_text(const YamlNode& document, std::string_view name, TextKey text) {
    if (document.anchor() == name && text_at(document, Path{}, false) == text) return Path{};
    std::optional<Path> found;
    Path path;
    find_anchor_in_text(document, document, path, name, text, found);
    return found;
}

// ------------------------------------------------------------ same data

// Whether an assignment of `fresh` over `current`, a node of `state`,
// changes nothing: the aliases in `current` read as their definitions.
bool assigns_same_data(const DocumentState& state, const YamlNode& current, const YamlNode& fresh) {
    bool holds_alias = false;
    visit_nodes(current, [&](const YamlNode& node) {
        holds_alias = holds_alias || node.is(NodeKind::Alias);
        return !holds_alias;
    });
    if (!holds_alias) return same_data(current, fresh, state.mode);
    const AliasTargets targets(state.documents);
    return same_data(current, fresh, state.mode, &targets);
}

bool same_scalar(const YamlNode& current, const YamlNode& fresh, resolver::ResolveMode mode) {
    using resolver::ResolvedKind;
    const resolver::ResolvedScalar was = resolve_node_scalar(current, mode);
    const resolver::ResolvedScalar is = resolve_node_scalar(fresh, mode);
    if (was.kind != is.kind) return false;
    switch (was.kind) {
        case ResolvedKind::Null: return true;
        case ResolvedKind::Bool: return was.boolean == is.boolean;
        case ResolvedKind::Int: return was.integer == is.integer;
        case ResolvedKind::Float:
            if (std::isnan(was.number) || std::isnan(is.number)) return std::isnan(was.number) && std::isnan(is.number);
            return was.number == is.number && std::signbit(was.number) == std::signbit(is.number);
        case ResolvedKind::BigInt: {
            std::string was_storage;
            std::string is_storage;
            return node_big_integer_text(current, mode, was_storage) == node_big_integer_text(fresh, mode, is_storage);
        }
        case ResolvedKind::Str: {
            // A Null under !!str reads as the empty text.
            const std::string_view was_text = current.is(NodeKind::Scalar) ? std::string_view(current.text()) : "";
            const std::string_view is_text = fresh.is(NodeKind::Scalar) ? std::string_view(fresh.text()) : "";
            return was_text == is_text;
        }
        case ResolvedKind::Merge:
        case ResolvedKind::Invalid: return false;
    }
    return false;
}

}  // namespace

namespace {

// A scalar key as the reader's dictionary tells keys apart: its resolved
// kind and value; none for a key that is no scalar or reads as no plain
// value.
std::optional<std::string> key_identity(const YamlNode& key, resolver::ResolveMode mode) {
    using resolver::ResolvedKind;
    if (!key.is(NodeKind::Scalar) && !key.is(NodeKind::Null)) return std::nullopt;
    const resolver::ResolvedScalar read = resolve_node_scalar(key, mode);
    switch (read.kind) {
        case ResolvedKind::Null: return std::string("n");
        case ResolvedKind::Bool: return std::string(read.boolean ? "b1" : "b0");
        case ResolvedKind::Int: return "i" + std::to_string(read.integer);
        case ResolvedKind::Str: return "s" + (key.is(NodeKind::Scalar) ? key.text() : std::string());
        case ResolvedKind::Float:
        case ResolvedKind::BigInt:
        case ResolvedKind::Merge:
        case ResolvedKind::Invalid: return std::nullopt;
    }
    return std::nullopt;
}

// The entries of a mapping as the reader reads it, merge keys applied: its
// own, then what each merge key brings in that is not there yet, nearer
// sources first. False where that cannot be told (a key that is no plain
// scalar, a source that is no mapping, more than `budget` entries looked
// at): the caller then counts the data as changed.
class MergedEntries {
public:
    MergedEntries(resolver::ResolveMode mode, const AliasTargets* targets) : mode_(mode), targets_(targets) {}

    // `own`: the mapping is the one compared, not a source, and a key it
    // holds twice leaves its reading to the duplicate-key policy.
    bool add(const YamlNode& mapping, bool own = true) {
        if (!mapping.is(NodeKind::Mapping)) return false;
        for (const NodePair& pair : mapping.pairs()) {
            if (is_merge_key(pair.key, mode_)) continue;
            if (budget_ == 0) return false;
            --budget_;
            const std::optional<std::string> id = key_identity(pair.key, mode_);
            if (!id || (!entries_.emplace(*id, &pair.value).second && own)) return false;
        }
        for (const NodePair& pair : mapping.pairs()) {
            if (!is_merge_key(pair.key, mode_)) continue;
            const YamlNode& source = resolved(pair.value);
            if (source.is(NodeKind::Sequence)) {
                for (const YamlNode& item : source.items())
                    if (!with_stack_guard([&] { return add(resolved(item), false); })) return false;
            } else if (!with_stack_guard([&] { return add(source, false); })) {
                return false;
            }
        }
        return true;
    }

    const std::unordered_map<std::string, const YamlNode*>& entries() const { return entries_; }

private:
    const YamlNode& resolved(const YamlNode& node) const {
        const YamlNode* definition = node.is(NodeKind::Alias) && targets_ ? targets_->find(node) : nullptr;
        return definition ? *definition : node;
    }

    resolver::ResolveMode mode_;
    const AliasTargets* targets_;
    std::unordered_map<std::string, const YamlNode*> entries_;
    std::size_t budget_ = 1'000'000;
};

}  // namespace

bool same_data(const YamlNode& current, const YamlNode& fresh, resolver::ResolveMode mode,
               const AliasTargets* targets) {
    if (current.is(NodeKind::Alias)) {
        const YamlNode* definition = targets ? targets->find(current) : nullptr;
        return definition && with_stack_guard([&] { return same_data(*definition, fresh, mode, targets); });
    }
    if (current.source() || fresh.is(NodeKind::Alias)) return false;
    const bool current_scalar = current.is(NodeKind::Scalar) || current.is(NodeKind::Null);
    const bool fresh_scalar = fresh.is(NodeKind::Scalar) || fresh.is(NodeKind::Null);
    if (current_scalar || fresh_scalar) return current_scalar && fresh_scalar && same_scalar(current, fresh, mode);
    if (current.kind() != fresh.kind()) return false;
    if (current.is(NodeKind::Sequence)) {
        const auto& was = current.items();
        const auto& is = fresh.items();
        if (was.size() != is.size()) return false;
        for (std::size_t i = 0; i < was.size(); ++i)
            if (!with_stack_guard([&] { return same_data(was[i], is[i], mode, targets); })) return false;
        return true;
    }
    const auto& was = current.pairs();
    const auto& is = fresh.pairs();
    for (const NodePair& pair : is)
        if (is_merge_key(pair.key, mode)) return false;
    if (std::any_of(was.begin(), was.end(), [&](const NodePair& pair) { return is_merge_key(pair.key, mode); })) {
        // The reader's mapping holds what the merge keys bring in: the new
        // one holds the same entries, in any order.
        MergedEntries merged(mode, targets);
        if (!merged.add(current) || merged.entries().size() != is.size()) return false;
        for (const NodePair& pair : is) {
            const std::optional<std::string> id = key_identity(pair.key, mode);
            const auto found = id ? merged.entries().find(*id) : merged.entries().end();
            if (found == merged.entries().end() ||
                !with_stack_guard([&] { return same_data(*found->second, pair.value, mode, targets); }))
                return false;
        }
        return true;
    }
    if (was.size() != is.size()) return false;
    for (std::size_t i = 0; i < was.size(); ++i) {
        if (!with_stack_guard([&] {
                return same_data(was[i].key, is[i].key, mode, targets) &&
                       same_data(was[i].value, is[i].value, mode, targets);
            }))
            return false;
    }
    return true;
}

namespace {

// ------------------------------------------------------------ replacing

// How many line feeds a block scalar's text may end with under the
// chomping of its header ("|-", ">+2", ...): strip none, clip one, keep
// one or more.
struct Chomping {
    std::size_t least = 1;
    std::size_t most = 1;
};

std::optional<Chomping> block_chomping(const YamlNode& node) {
    if (!is_block_scalar(node) || !node.comments.raw()) return std::nullopt;
    const std::string_view raw(*node.comments.raw());
    for (std::size_t i = 1; i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r';
         ++i) {
        if (raw[i] == '-') return Chomping{0, 0};
        if (raw[i] == '+') return Chomping{1, std::string_view::npos};
    }
    return Chomping{};
}

// Whether `fresh`, a new scalar, is a string: quoted, or plain and read as
// one.
bool is_string(const YamlNode& fresh, resolver::ResolveMode mode) {
    return fresh.is(NodeKind::Scalar) && (fresh.scalar_style() != ScalarStyle::Plain ||
                                          resolve_node_scalar(fresh, mode).kind == resolver::ResolvedKind::Str);
}

// The text of `value` in the base and letter case of `written`, an integer
// text with a base prefix ("0x1F", "0o17", and by the YAML 1.1 rules
// "0b101", "017" and a sign before them); none for a decimal text, and for
// a negative value where the YAML 1.2 core rules read no sign before a
// prefix.
std::optional<std::string> integer_in_base(std::int64_t value, std::string_view written, resolver::ResolveMode mode) {
    const bool signed_text = !written.empty() && (written[0] == '-' || written[0] == '+');
    const std::string_view digits = signed_text ? written.substr(1) : written;
    if (digits.size() < 2 || digits[0] != '0') return std::nullopt;
    if (value < 0 && mode == resolver::ResolveMode::Core12) return std::nullopt;
    int base = 8;
    std::string prefix = "0";
    if (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b') {
        base = digits[1] == 'x' ? 16 : digits[1] == 'o' ? 8 : 2;
        prefix.push_back(digits[1]);
    } else if (mode == resolver::ResolveMode::Core12) {
        return std::nullopt;
    }
    const bool upper = digits.find_first_of("ABCDEF") != std::string_view::npos;
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The magnitude, without overflow for the smallest value.
    std::uint64_t magnitude = value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    std::string reversed;
    do {
        reversed.push_back(symbols[magnitude % static_cast<std::uint64_t>(base)]);
        magnitude /= static_cast<std::uint64_t>(base);
    } while (magnitude != 0);
    std::string text = value < 0 ? "-" : "";
    text += prefix;
    text.append(reversed.rbegin(), reversed.rend());
    return text;
}

// Keeps the form the replaced scalar `old` was written in for `fresh`,
// where the new value reads back as itself in it: double or single quotes
// for a string they carry, plain for a string that reads back plain (by
// every reader: "-c" given "-cx" stays plain, though a new string that
// starts with an indicator is quoted), a block scalar's indicator and
// chomping for a string with the line feeds at its end that the chomping
// keeps, an integer's base. Whether the form was kept as a block scalar.
bool keep_written_form(const YamlNode& old, YamlNode& fresh, resolver::ResolveMode mode) {
    if (!old.is(NodeKind::Scalar) || !fresh.is(NodeKind::Scalar)) return false;
    switch (old.scalar_style()) {
        case ScalarStyle::DoubleQuoted:
            if (is_string(fresh, mode)) fresh.set_scalar_style(ScalarStyle::DoubleQuoted);
            return false;
        case ScalarStyle::SingleQuoted:
            if (is_string(fresh, mode) && !encode::needs_escapes(fresh.text(), false))
                fresh.set_scalar_style(ScalarStyle::SingleQuoted);
            return false;
        case ScalarStyle::Literal:
        case ScalarStyle::Folded: {
            const std::optional<Chomping> chomping = block_chomping(old);
            if (!chomping || !is_string(fresh, mode) || encode::needs_escapes(fresh.text(), true)) return false;
            const std::string& text = fresh.text();
            const std::size_t content = text.find_last_not_of('\n');
            if (content == std::string::npos) return false;
            const std::size_t breaks = text.size() - 1 - content;
            if (breaks < chomping->least || breaks > chomping->most) return false;
            fresh.set_scalar_style(old.scalar_style());
            return true;
        }
        case ScalarStyle::Plain: {
            if (is_string(fresh, mode) && encode::plain_string_reads_back(fresh.text())) {
                fresh.set_scalar_style(ScalarStyle::Plain);
                return false;
            }
            if (fresh.scalar_style() != ScalarStyle::Plain) return false;
            const resolver::ResolvedScalar was = resolve_node_scalar(old, mode);
            const resolver::ResolvedScalar is = resolve_node_scalar(fresh, mode);
            if (was.kind != resolver::ResolvedKind::Int || is.kind != resolver::ResolvedKind::Int) return false;
            std::optional<std::string> text = integer_in_base(is.integer, old.text(), mode);
            if (!text) return false;
            const resolver::ResolvedScalar again = resolver::resolve_scalar(mode, *text, false, std::nullopt);
            if (again.kind == resolver::ResolvedKind::Int && again.integer == is.integer)
                fresh.text() = std::move(*text);
            return false;
        }
    }
    return false;
}

// Puts `fresh` where `target` stands, keeping the layout of the node it
// replaces: head, inline and foot comments, their spacing, the anchor, the
// tag unless it names a core tag, and a document root's directive lines;
// and the form of a replaced scalar where the new value reads back as
// itself in it (keep_written_form). A text of several lines that replaces
// a block scalar takes its style otherwise too, as `dumps` writes such a
// text as a block. The replaced subtree is freed without recursion.
void replace_keeping_layout(YamlNode& target, YamlNode fresh, resolver::ResolveMode mode) {
    if (!keep_written_form(target, fresh, mode) && is_block_scalar(target) && fresh.is(NodeKind::Scalar) &&
        fresh.text().find('\n') != std::string::npos)
        fresh.set_scalar_style(target.scalar_style());
    // A block scalar in the place of one is written with its header (its
    // comment among it) and its content indentation, which the source text
    // of the one it replaces keeps; anything else takes the header's comment
    // as its inline comment.
    const bool block = is_block_scalar(target) && is_block_scalar(fresh) && target.comments.raw();
    // An included file's root keeps what its directive had: its own
    // comments are its file's, which the new value leaves.
    Comments directive;
    const bool included = target.source() && target.source()->target_file_id;
    if (included && target.source()->directive_comments) directive = *target.source()->directive_comments;
    Comments& old = included ? directive : target.comments;
    Comments kept;
    if (old.has_texts()) {
        if (!old.head().empty()) kept.mutable_head() = std::move(old.mutable_head());
        if (old.inline_comment()) kept.mutable_inline_comment() = std::move(old.mutable_inline_comment());
        if (!old.foot().empty()) kept.mutable_foot() = std::move(old.mutable_foot());
    }
    kept.inline_spaces = old.inline_spaces;
    if (block) kept.mutable_raw() = target.comments.raw();
    if (!kept.inline_comment() && !block) {
        if (const auto header = block_scalar_header_comment(target)) {
            kept.mutable_inline_comment() = std::string(scanner::trim_white_space_end(header->written));
            kept.inline_spaces = header->gap;
        }
    }
    kept.value_pad = old.value_pad;
    fresh.comments = std::move(kept);
    mark_replaced(fresh, target);
    // Comments an edit set and the text does not hold yet go with them.
    for (const Change change : {Change::Head, Change::Comment})
        if (target.changes.has(change)) fresh.changes.add(change);
    if (target.anchor()) fresh.mutable_anchor() = std::move(target.mutable_anchor());
    if (const auto tag = target.tag_meaning(); tag && resolver::standard_tag_word(*tag).empty())
        fresh.copy_tag(target);
    if (!target.directives().empty()) fresh.mutable_directives() = std::move(target.mutable_directives());
    target = std::move(fresh);
}

// The edit of an existing item or entry, `target`, at `path` from
// documents[root]: the new value asked for, checked and put in place.
EditResult replace_item(DocumentState& state, std::size_t root, const Path& path, YamlNode& target,
                        ValueArgument& value) {
    std::optional<YamlNode> fresh = value.make(value_style(state, root));
    if (!fresh) return refuse_argument();
    const YamlNode& document = state.documents[root];
    QM_TRY(check_writable(document, path, true));
    if (assigns_same_data(state, target, *fresh)) return Ok{};
    QM_TRY(check_nesting(level_in_file(document, path, false) + 1, *fresh));
    QM_TRY(check_aliases_keep_anchors(state, target, Removal::Below));
    replace_keeping_layout(target, std::move(*fresh), state.mode);
    return Ok{};
}

// container[key] = value, for the container at `path` from documents[root].
EditResult set_child_value(DocumentState& state, std::size_t root, const Path& path, YamlNode& container,
                           KeyArgument& key, ValueArgument& value) {
    if (container.is(NodeKind::Sequence)) {
        const std::optional<std::uint64_t> index = key.index();
        if (!index) return refuse_argument();
        if (*index >= container.items().size()) return index_out_of_range();
        return replace_item(state, root, path, container.items()[*index], value);
    }
    if (!container.is(NodeKind::Mapping))
        return refuse(EditErrorKind::NotAContainer, "node is not a mapping or sequence");
    const KeyArgument::Text text = key.text();
    if (text.status == KeyArgument::Text::Status::Failed) return refuse_argument();
    if (text.status == KeyArgument::Text::Status::NotText)
        return refuse(EditErrorKind::KeyNotText, "mapping keys must be str");
    if (const std::optional<std::size_t> at = entry_position(container.pairs(), text.text))
        return replace_item(state, root, path, container.pairs()[*at].value, value);
    const ValueStyle style = value_style(state, root);
    std::optional<YamlNode> fresh = value.make(style);
    if (!fresh) return refuse_argument();
    const YamlNode& document = state.documents[root];
    QM_TRY(check_writable(document, path, true));
    QM_TRY(check_nesting(level_in_file(document, path, false) + 1, *fresh));
    YamlNode new_key = YamlNode::scalar(
        std::string(text.text), encode::choose_string_style(text.text, style.prefer_double_quotes, style.yaml11));
    NodePair& pair = container.pairs().emplace_back(std::move(new_key), std::move(*fresh));
    mark_appended(container, pair);
    return Ok{};
}

}  // namespace

// ------------------------------------------------------------ item assignment

ValueStyle value_style(const DocumentState& state, std::size_t root) {
    ValueStyle style{.prefer_double_quotes = state.prefer_double_quotes,
                     .yaml11 = state.mode != resolver::ResolveMode::Core12};
    if (style.yaml11 || root >= state.documents.size()) return style;
    const std::vector<std::string>& lines = state.documents[root].directives();
    style.yaml11 = std::any_of(lines.begin(), lines.end(), [](std::string_view line) {
        if (!line.starts_with("%YAML") || line.size() == 5 || (line[5] != ' ' && line[5] != '\t')) return false;
        const std::string_view version = scanner::trim_white_space_start(line.substr(5));
        return version.substr(0, version.find_first_of(" \t#")) == "1.1";
    });
    return style;
}

EditResult assign_document_item(DocumentState& state, KeyArgument& key, ValueArgument& value) {
    if (state.documents.size() == 1) return set_child_value(state, 0, Path{}, state.documents[0], key, value);
    // Zero or several documents: an index replaces a whole document.
    const std::optional<std::uint64_t> index = key.index();
    if (!index) return refuse_argument();
    if (*index >= state.documents.size()) return index_out_of_range();
    // The new root has no directives of its own.
    std::optional<YamlNode> fresh =
        value.make(ValueStyle{.prefer_double_quotes = state.prefer_double_quotes,
                              .yaml11 = state.mode != resolver::ResolveMode::Core12});
    if (!fresh) return refuse_argument();
    YamlNode& root = state.documents[static_cast<std::size_t>(*index)];
    if (assigns_same_data(state, root, *fresh)) return Ok{};
    QM_TRY(check_aliases_keep_anchors(state, root, Removal::Subtree));
    mark_replaced(*fresh, root);
    // The comments around the document stay, as the text keeps them (a
    // file's opening comment lines above its first document among them).
    if (root.comments.has_texts()) {
        Comments& old = root.comments;
        if (!old.head().empty()) fresh->comments.mutable_head() = std::move(old.mutable_head());
        if (old.inline_comment()) fresh->comments.mutable_inline_comment() = std::move(old.mutable_inline_comment());
        if (!old.foot().empty()) fresh->comments.mutable_foot() = std::move(old.mutable_foot());
        fresh->comments.inline_spaces = old.inline_spaces;
    }
    root = std::move(*fresh);
    return Ok{};
}

EditResult assign_view_item(DocumentState& state, const NodeAddress& view, KeyArgument& key, ValueArgument& value) {
    YamlNode* node = resolve_path(state, view.root, view.path);
    if (node == nullptr) return stale_view();
    return set_child_value(state, view.root, view.path, *node, key, value);
}

// ------------------------------------------------------------ node setters

EditResult set_node_value(DocumentState& state, const NodeAddress& address, ValueArgument& value) {
    YamlNode* node = resolve_path(state, address.root, address.path);
    if (node == nullptr) return stale_node();
    std::optional<YamlNode> fresh = value.make(value_style(state, address.root));
    if (!fresh) return refuse_argument();
    const YamlNode& document = state.documents[address.root];
    QM_TRY(check_writable(document, address.path, false));
    if (assigns_same_data(state, *node, *fresh)) return Ok{};
    QM_TRY(check_nesting(level_in_file(document, address.path, true), *fresh));
    QM_TRY(check_aliases_keep_anchors(state, *node, Removal::Below));
    replace_keeping_layout(*node, std::move(*fresh), state.mode);
    return Ok{};
}

EditResult set_node_anchor(DocumentState& state, const NodeAddress& address, std::optional<std::string_view> name) {
    if (name) QM_TRY(check_anchor_name(*name));
    YamlNode* node = resolve_path(state, address.root, address.path);
    const bool same_name = node != nullptr && name && node->anchor() == *name;
    if (name && !same_name && address.root < state.documents.size())
        QM_TRY(check_anchor_unique(state.documents[address.root], node, *name));
    if (node == nullptr) return stale_node();
    // "&a *b" does not read: an alias carries no properties.
    if (name && node->is(NodeKind::Alias))
        return refuse(EditErrorKind::AnchorOnAlias, "an alias node cannot have an anchor");
    QM_TRY(check_writable(state.documents[address.root], address.path, true));
    if (same_name || (!name && !node->anchor())) return Ok{};
    QM_TRY(check_aliases_keep_anchors(state, *node, Removal::OwnAnchor));
    if (name) {
        node->mutable_anchor() = std::string(*name);
    } else {
        node->mutable_anchor().reset();
    }
    mark_anchor(*node);
    return Ok{};
}

EditResult set_node_comment(DocumentState& state, const NodeAddress& address, std::optional<std::string_view> text) {
    if (text) QM_TRY(check_comment_text(*text, false));
    YamlNode* node = resolve_path(state, address.root, address.path);
    if (node == nullptr) return stale_node();
    QM_TRY(check_writable(state.documents[address.root], address.path, false));
    std::optional<std::string> stored;
    if (text) stored = stored_comment(*text);
    if (stored == shown_inline_comment(*node)) return Ok{};
    Comments& comments = mark_inline_comment(*node);
    comments.mutable_inline_comment() = std::move(stored);
    comments.inline_spaces = 0;
    return Ok{};
}

EditResult set_node_comment_before(DocumentState& state, const NodeAddress& address,
                                   std::optional<std::string_view> text) {
    std::vector<std::string> lines;
    if (text) {
        QM_TRY(check_comment_text(*text, true));
        std::size_t start = 0;
        for (std::size_t end = text->find('\n'); end != std::string_view::npos; end = text->find('\n', start)) {
            lines.push_back(stored_comment(text->substr(start, end - start)));
            start = end + 1;
        }
        lines.push_back(stored_comment(text->substr(start)));
    }
    YamlNode* target = const_cast<YamlNode*>(head_comment_owner(state, address));
    if (target == nullptr) return stale_node();
    QM_TRY(check_writable(state.documents[address.root], address.path, false));
    const Comments* current = placed_comments(*target);
    if (lines == (current ? current->head() : std::vector<std::string>{})) return Ok{};
    mark_head_comments(*target).mutable_head() = std::move(lines);
    return Ok{};
}

// ------------------------------------------------------------ aliases

EditResult make_node_alias(DocumentState& state, const NodeAddress& address, std::string_view name) {
    const std::string anchor_name(name);
    const std::span<const YamlNode> document = address.root < state.documents.size()
                                                   ? std::span(&state.documents[address.root], 1)
                                                   : std::span<const YamlNode>();
    const std::optional<Path> first = anchor_path(document, anchor_name);
    if (!first)
        return refuse_naming(EditErrorKind::NoSuchAnchor, "no anchor '&", anchor_name,
                             "' is defined in this document");
    // The alias is written where the node stands, and reads back only
    // when the anchor is written in the same file: the definition there,
    // else (refused below) the first one.
    const std::optional<Path> own =
        anchor_path_in_text(document.front(), anchor_name, text_at(document.front(), address.path, true));
    const Path& anchor = own ? *own : *first;
    const Path& at = address.path;
    // Inside a node anchored with the name, YAML reads the alias as that
    // node, whichever definition came before.
    const bool anchor_contains_node =
        (anchor.size() <= at.size() && std::equal(anchor.begin(), anchor.end(), at.begin())) ||
        inside_anchored(document.front(), at, name);
    if (anchor_contains_node)
        return refuse_naming(EditErrorKind::AnchorCycle, "anchor '&", anchor_name,
                             "' contains the alias that would reference it, which is a cycle");
    if (!comes_before(document.front(), anchor, at))
        return refuse_naming(EditErrorKind::AnchorAfterAlias, "anchor '&", anchor_name,
                             "' must be defined before the alias that references it");
    YamlNode* node = resolve_path(state, address.root, at);
    if (node == nullptr) return stale_node();
    QM_TRY(check_writable(document.front(), at, false));
    if (node->is(NodeKind::Alias) && node->text() == name && own) return Ok{};
    if (!own)
        return refuse_naming(EditErrorKind::AnchorInAnotherFile, "anchor '&", anchor_name,
                             "' is defined in another file: an alias can only refer to an anchor of its own file");
    QM_TRY(check_aliases_keep_anchors(state, *node, Removal::Subtree));
    // An alias carries no properties of its own: the anchor would be a
    // second definition, the tag would not reload, and provenance would
    // have save() write the alias's target file from the alias.
    mark_rewritten(*node);
    node->set_content(YamlNode::alias(anchor_name));
    node->mutable_anchor().reset();
    node->mutable_tag().reset();
    node->mutable_tag_expansion().reset();
    node->mutable_source().reset();
    return Ok{};
}

EditResult detach_node(DocumentState& state, const NodeAddress& address) {
    YamlNode* node = resolve_path(state, address.root, address.path);
    if (node == nullptr) return stale_node();
    if (!node->is(NodeKind::Alias))
        return refuse(EditErrorKind::NotAnAlias, "detach() is only valid on an alias node");
    QM_TRY(check_writable(state.documents[address.root], address.path, false));
    std::optional<YamlNode> copy;
    {
        const AliasTargets targets(state.documents);
        const YamlNode* definition = targets.find(*node);
        if (definition == nullptr)
            return refuse_naming(EditErrorKind::NoAnchorToDetach, "alias *", node->text(),
                                 " has no anchor to detach");
        std::uint64_t budget = kAliasExpansionBudget;
        copy = detach_copy(*definition, targets, 0, budget);
    }
    QM_TRY(check_nesting(level_in_file(state.documents[address.root], address.path, true), *copy));
    // The copy's text stood at the definition; it goes where the alias was,
    // with the alias's comments around it (the definition's own stay
    // there).
    copy->comments = std::move(node->comments);
    mark_replaced(*copy, *node);
    *node = std::move(*copy);
    return Ok{};
}

std::optional<std::string> shown_inline_comment(const YamlNode& node) {
    const Comments* comments = placed_comments(node);
    if (comments && comments->inline_comment()) return comments->inline_comment();
    if (node.changes.has(Change::Comment)) return std::nullopt;
    if (const auto header = block_scalar_header_comment(node)) return std::string(header->written);
    return std::nullopt;
}

const YamlNode* head_comment_owner(const DocumentState& state, const NodeAddress& address) {
    const Path& path = address.path;
    if (path.empty() || path.back().is_index()) return resolve_path(state, address.root, path);
    if (address.root >= state.documents.size()) return nullptr;
    const YamlNode* parent = &state.documents[address.root];
    for (std::size_t i = 0; i + 1 < path.size() && parent != nullptr; ++i) parent = child_at(*parent, path[i]);
    if (parent == nullptr || !parent->is(NodeKind::Mapping) || parent->pairs().empty()) return nullptr;
    // The comments above a block mapping's first key are the mapping's,
    // which begins on its line; inside braces they are the key's own.
    const std::optional<std::size_t> at = entry_position(parent->pairs(), path.back().key());
    if (!at) return nullptr;
    const YamlNode& key = parent->pairs()[*at].key;
    // (A pair of a flow sequence written without braces starts at its key.)
    const bool in_braces = parent->style() == CollectionStyle::Flow &&
                           !(parent->in_place() && key.in_place() && key.span.offset <= parent->span.offset);
    return *at == 0 && !in_braces ? parent : &key;
}

}  // namespace quillmere::roundtrip
