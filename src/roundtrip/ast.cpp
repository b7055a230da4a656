/*
 * Implements the storage of the round-trip YAML tree. YamlNode keeps its content in a union (text,
 * items or pairs) chosen by kind_. Anchor, tag, source and offset data sit in a Properties block
 * that is allocated on first write, and Comments keeps its texts in a block allocated the same
 * way; read accessors return shared static empties while a block is absent. clone_node deep-copies
 * children under the stack guard, and release_collection empties nested collections bottom up so
 * freeing a deep tree does not recurse. place() works out the source region a node's text covers,
 * which mark_rewritten and written_region record for later replacement.
 */
#include "roundtrip/ast.h"

#include <algorithm>
#include <utility>

#include "common/stack_guard.h"
#include "scanner/unicode.h"

namespace quillmere::roundtrip {

// Drops at most one leading space (the one stored_comment adds) and all trailing white space: "
// note  " shows as "note", while "  note" keeps one space.
std::string_view shown_comment(std::string_view stored) {
    if (!stored.empty() && stored.front() == ' ') stored.remove_prefix(1);
    return scanner::trim_white_space_end(stored);
}

// Does the reverse of shown_comment for non-empty text: "note" is stored as " note", and empty
// text stays empty rather than becoming a lone space.
std::string stored_comment(std::string_view shown) {
    if (shown.empty()) return std::string();
    std::string stored(" ");
    stored += shown;
    return stored;
}

// Deep copy: the texts block is duplicated, so two Comments never share comment text, and an
// absent block stays absent.
Comments::Comments(const Comments& other)
    : blank_before(other.blank_before),
      inline_spaces(other.inline_spaces),
      value_pad(other.value_pad),
      compact(other.compact),
      texts_(other.texts_ ? std::make_unique<CommentTexts>(*other.texts_) : nullptr) {}

Comments& Comments::operator=(const Comments& other) {
    // Builds a temporary copy and moves it in; the self-check skips a deep copy of itself.
    if (this != &other) *this = Comments(other);
    return *this;
}

// Allocates the texts block on first mutable access, so nodes without comment text carry only a
// null pointer.
CommentTexts& Comments::texts() {
    if (!texts_) texts_ = std::make_unique<CommentTexts>();
    return *texts_;
}

// Shared empties returned by reference while there is no texts block, so reading never allocates.
const std::vector<std::string>& Comments::empty_list() {
    static const std::vector<std::string> empty;
    return empty;
}

const std::optional<std::string>& Comments::empty_text() {
    static const std::optional<std::string> empty;
    return empty;
}

namespace {

// One static empty optional per type, returned by the read accessors below while properties_ is
// null.
template <class T>
const std::optional<T>& absent() {
    static const std::optional<T> none;
    return none;
}

}  // namespace

void YamlNode::release_collection() noexcept {
    // Only collections can make destruction deep. The collections below
    // this one are emptied bottom up from a work list of pointers: a
    // collection is emptied once none of its children holds children, so
    // no destructor call nests more than one level. A node is looked at
    // twice: when it is listed, and when its listed children are empty.
    if (holds_nested()) {
        std::vector<YamlNode*> work;
        note_nested(work);
        // For [[[1]]]: the outer node lists the middle one, and the middle lists the inner one and
        // stays on the stack. The inner lists nothing, so its scalar is cleared and it is popped.
        // The middle, now holding only an empty list, is then cleared and popped, and the outer
        // vector frees only empty children.
        while (!work.empty()) {
            YamlNode* node = work.back();
            const std::size_t listed = work.size();
            node->note_nested(work);
            // Listing added children that still hold children, so they are emptied first; this
            // node stays on the list and is looked at again once they are popped.
            if (work.size() != listed) continue;
            // No child here holds children any more, so each destructor that clear() runs frees
            // one level only.
            if (node->kind_ == NodeKind::Sequence)
                node->payload_.items.clear();
            else
                node->payload_.pairs.clear();
            work.pop_back();
        }
    }
    // The payload is a union member built by placement new, so its destructor is called by hand
    // for the kind it holds.
    if (kind_ == NodeKind::Sequence)
        payload_.items.~vector();
    else
        payload_.pairs.~vector();
}

namespace {

// True only for a collection with at least one entry; scalars, aliases, nulls and empty
// collections never make destruction nest.
bool holds_children(const YamlNode& node) {
    return (node.is(NodeKind::Sequence) && !node.items().empty()) ||
           (node.is(NodeKind::Mapping) && !node.pairs().empty());
}

}  // namespace

// Tells whether any direct child, key or value, is a non-empty collection; if none is, the payload
// can be destroyed directly.
bool YamlNode::holds_nested() const {
    if (kind_ == NodeKind::Sequence) {
        for (const YamlNode& item : payload_.items)
            if (holds_children(item)) return true;
    } else if (kind_ == NodeKind::Mapping) {
        for (const NodePair& pair : payload_.pairs)
            if (holds_children(pair.key) || holds_children(pair.value)) return true;
    }
    return false;
}

void YamlNode::note_nested(std::vector<YamlNode*>& work) {
    auto note = [&](YamlNode& child) {
        if (holds_children(child)) work.push_back(&child);
    };
    if (kind_ == NodeKind::Sequence) {
        for (YamlNode& item : payload_.items) note(item);
    } else if (kind_ == NodeKind::Mapping) {
        for (NodePair& pair : payload_.pairs) {
            note(pair.key);
            note(pair.value);
        }
    }
}

// Copy construction is a full deep clone, children and properties included.
YamlNode::YamlNode(const YamlNode& other) : YamlNode(clone_node(other)) {}

YamlNode& YamlNode::operator=(const YamlNode& other) {
    if (this != &other) *this = clone_node(other);
    return *this;
}

YamlNode YamlNode::null() { return YamlNode(); }

YamlNode YamlNode::scalar(std::string text, ScalarStyle style) {
    YamlNode node;
    // The member is built before kind_ names it, so kind_ only ever names a member that exists.
    new (&node.payload_.text) std::string(std::move(text));
    node.kind_ = NodeKind::Scalar;
    node.scalar_style_ = style;
    return node;
}

YamlNode YamlNode::alias(std::string name) {
    YamlNode node;
    new (&node.payload_.text) std::string(std::move(name));
    node.kind_ = NodeKind::Alias;
    return node;
}

YamlNode YamlNode::sequence(std::vector<YamlNode> items, CollectionStyle style) {
    YamlNode node;
    new (&node.payload_.items) std::vector<YamlNode>(std::move(items));
    node.kind_ = NodeKind::Sequence;
    node.style_ = style;
    return node;
}

YamlNode YamlNode::mapping(std::vector<NodePair> pairs, CollectionStyle style) {
    YamlNode node;
    new (&node.payload_.pairs) std::vector<NodePair>(std::move(pairs));
    node.kind_ = NodeKind::Mapping;
    node.style_ = style;
    return node;
}

void YamlNode::set_content(YamlNode&& content) {
    // The old content is freed by the destructor of `old`, without recursion.
    YamlNode old;
    // old takes this node's payload first so that content can move in; span, comments and
    // properties of this node stay, and only the payload and styles change.
    old.take_payload(*this);
    take_payload(content);
    scalar_style_ = content.scalar_style_;
    style_ = content.style_;
}

const std::optional<std::string>& YamlNode::anchor() const {
    return properties_ ? properties_->anchor : absent<std::string>();
}
std::optional<std::string>& YamlNode::mutable_anchor() { return properties().anchor; }

const std::optional<std::string>& YamlNode::tag() const {
    return properties_ ? properties_->tag : absent<std::string>();
}
std::optional<std::string>& YamlNode::mutable_tag() { return properties().tag; }

// Falls back to the node's own span when no tag span was recorded.
const Span& YamlNode::tag_span() const { return properties_ && properties_->tag_span ? *properties_->tag_span : span; }
const std::optional<std::string>& YamlNode::tag_expansion() const {
    return properties_ ? properties_->tag_expansion : absent<std::string>();
}
std::optional<std::string>& YamlNode::mutable_tag_expansion() { return properties().tag_expansion; }

// Gives the expansion when there is one, else the tag as written, and nullopt for an untagged
// node.
std::optional<std::string_view> YamlNode::tag_meaning() const {
    if (!properties_ || !properties_->tag) return std::nullopt;
    return properties_->tag_expansion ? *properties_->tag_expansion : *properties_->tag;
}

// Allocates nothing when neither node is tagged; otherwise it overwrites both tag and expansion,
// so copying from an untagged node clears this one's tag. The tag span is not copied.
void YamlNode::copy_tag(const YamlNode& other) {
    if (!other.tag() && !tag()) return;
    Properties& own = properties();
    own.tag = other.tag();
    own.tag_expansion = other.tag_expansion();
}

const std::optional<IncludeSource>& YamlNode::source() const {
    return properties_ ? properties_->source : absent<IncludeSource>();
}
std::optional<IncludeSource>& YamlNode::mutable_source() { return properties().source; }

const std::vector<std::string>& YamlNode::directives() const {
    static const std::vector<std::string> none;
    return properties_ ? properties_->directives : none;
}
std::vector<std::string>& YamlNode::mutable_directives() { return properties().directives; }

// The recorded properties offset when set, else the start of the span.
std::uint64_t YamlNode::source_begin() const {
    return properties_ && properties_->properties_offset ? *properties_->properties_offset : span.offset;
}

void YamlNode::set_properties_offset(std::uint64_t offset) { properties().properties_offset = offset; }

void YamlNode::set_properties_end(std::uint64_t offset) { properties().properties_end = offset; }

void YamlNode::set_text_end(std::uint64_t offset) { properties().text_end = offset; }

const std::optional<SourceRegion>& YamlNode::replaced_region() const {
    return properties_ ? properties_->replaced : absent<SourceRegion>();
}

void YamlNode::set_replaced_region(const std::optional<SourceRegion>& region) {
    // Clearing the region of a node with no properties block allocates nothing.
    if (region || properties_) properties().replaced = region;
}

// For a node still in the text, returns the region from source_begin to the end of its last text;
// otherwise returns the region it took over when rewritten, if any.
std::optional<SourceRegion> YamlNode::place() const {
    if (in_place()) {
        const bool block = (is_collection() && style_ == CollectionStyle::Block) ||
                           (kind_ == NodeKind::Scalar &&
                            (scalar_style_ == ScalarStyle::Literal || scalar_style_ == ScalarStyle::Folded));
        // A null with a recorded properties end ends there rather than at end_offset.
        std::uint64_t end =
            properties_ && properties_->properties_end && kind_ == NodeKind::Null ? *properties_->properties_end
                                                                                   : end_offset;
        // A collection that ends with an empty item ends at that item's
        // dash, which is its text too, also once an edit gave the item
        // content of its own (in the item's empty region there).
        // The sequence may be the last value of a block mapping (": \n-").
        const YamlNode* last = this;
        std::uint64_t inner_text_end = 0;
        // Descends through the last children of block collections to the text that really ends
        // this one, keeping the largest text_end met on the way.
        while (last->style_ == CollectionStyle::Block) {
            if (last->kind_ == NodeKind::Sequence && !last->payload_.items.empty()) {
                last = &last->payload_.items.back();
            } else if (last->kind_ == NodeKind::Mapping) {
                // The last entry of the text: entries an edit added have none.
                const auto& pairs = last->payload_.pairs;
                auto pair = pairs.rbegin();
                while (pair != pairs.rend() && !pair->key.in_place() && !pair->value.in_place() &&
                       !pair->value.replaced_region())
                    ++pair;
                if (pair == pairs.rend()) break;
                if ((!pair->value.in_place() && pair->value.replaced_region()) ||
                    pair->value.kind_ == NodeKind::Sequence || pair->value.kind_ == NodeKind::Mapping) {
                    // A value written anew reaches as far as the text it
                    // took over; a mapping value can end with entries of
                    // ":" alone too.
                    last = &pair->value;
                } else if (pair->value.kind_ == NodeKind::Null && pair->key.kind_ == NodeKind::Sequence) {
                    // A "?" key with no value after it ("?\n- a\n-"): the
                    // key's items are the mapping's last text.
                    last = &pair->key;
                } else {
                    break;
                }
            } else {
                break;
            }
            // Descent stops at a node not in the text; the region it took over is checked below.
            if (!last->in_place()) break;
            // An entry of "?" or ":" alone that ends the last collection
            // inside ends this one too.
            if (last->properties_ && last->properties_->text_end)
                inner_text_end = std::max(inner_text_end, *last->properties_->text_end);
        }
        bool empty_item = false;
        if (last != this && last->in_place()) {
            // An empty null whose start equals end is an empty last item, so end moves one past it
            // to take in its dash: with both at offset 4, the region ends at 5.
            empty_item = last->kind_ == NodeKind::Null &&
                         (!last->properties_ || !last->properties_->properties_offset) && last->span.offset == end;
        } else if (last != this) {
            const std::optional<SourceRegion>& replaced = last->replaced_region();
            // An empty replaced region at end marks an empty last item that an edit wrote anew.
            empty_item = replaced && replaced->begin == end && replaced->end == end;
            // The region the last value took over reaches as far as that
            // value's text did, an empty last item's dash included.
            if (replaced && replaced->end > end) end = replaced->end;
        }
        if (empty_item) ++end;
        end = std::max(end, inner_text_end);
        if (properties_ && properties_->text_end) end = std::max(end, *properties_->text_end);
        return SourceRegion{source_begin(), end, span.file_id, block};
    }
    return replaced_region();
}

void YamlNode::mark_rewritten() {
    // Records the region the node covers now (for an included value, its directive) so the writer
    // can replace that text; nodes with neither keep no region. The change flag is set in every
    // case.
    if (in_place() || source()) set_replaced_region(written_region(*this));
    changes.add(Change::Value);
}

std::optional<SourceRegion> written_region(const YamlNode& node) {
    // A value read from a secret or include is written back over its directive, not over the
    // content it read.
    if (node.source()) return node.source()->directive_region;
    return node.place();
}

// Allocates the properties block on first write; read accessors never allocate it.
YamlNode::Properties& YamlNode::properties() {
    if (!properties_) properties_ = std::make_unique<Properties>();
    return *properties_;
}

// Copies every field, including composed and changes, and deep-copies properties and comment
// texts; children are cloned under the stack guard, so deep trees do not exhaust the native stack.
YamlNode clone_node(const YamlNode& node) {
    YamlNode copy;
    copy.scalar_style_ = node.scalar_style_;
    copy.style_ = node.style_;
    copy.span = node.span;
    copy.end_offset = node.end_offset;
    copy.end_line = node.end_line;
    copy.end_column = node.end_column;
    copy.comments = node.comments;
    copy.explicit_start = node.explicit_start;
    copy.leading_bom = node.leading_bom;
    copy.synthetic = node.synthetic;
    copy.composed = node.composed;
    copy.changes = node.changes;
    if (node.properties_) copy.properties_ = std::make_unique<YamlNode::Properties>(*node.properties_);
    switch (node.kind_) {
        case NodeKind::Scalar:
        case NodeKind::Alias:
            new (&copy.payload_.text) std::string(node.payload_.text);
            break;
        case NodeKind::Sequence: {
            std::vector<YamlNode> copies;
            copies.reserve(node.payload_.items.size());
            for (const YamlNode& item : node.payload_.items)
                copies.push_back(with_stack_guard([&] { return clone_node(item); }));
            new (&copy.payload_.items) std::vector<YamlNode>(std::move(copies));
            break;
        }
        case NodeKind::Mapping: {
            std::vector<NodePair> copies;
            copies.reserve(node.payload_.pairs.size());
            for (const NodePair& pair : node.payload_.pairs) {
                copies.push_back(NodePair{with_stack_guard([&] { return clone_node(pair.key); }),
                                          with_stack_guard([&] { return clone_node(pair.value); })});
            }
            new (&copy.payload_.pairs) std::vector<NodePair>(std::move(copies));
            break;
        }
        case NodeKind::Null:
            break;
    }
    // kind_ is set only after the payload exists, as in the factories above.
    copy.kind_ = node.kind_;
    return copy;
}

// Takes the tree by value so it is destroyed when this returns, through the node's own destructor.
void release_tree(YamlNode root) { (void)root; }

}  // namespace quillmere::roundtrip
