/*
 * Turns a composed round-trip node tree into Python objects, plain or annotated with their
 * placement, by a recursive walk in TreeReader. value dispatches on the node kind to the scalar,
 * sequence and mapping readers, which recurse through child_value under a stack guard; keys that
 * are collections go through hashable, which builds tuple forms. AliasCache maps each anchored
 * node to the objects already made for it, so an alias yields the same object as its anchor, and a
 * collection registered before its children can contain itself. Tag handles from a document root's
 * %TAG lines apply while its subtree is read and are restored afterwards.
 */
#include "results/tree_reader.h"

#include <utility>

#include "common/stack_guard.h"
#include "model/located_error.h"
#include "py/errors.h"
#include "py/text.h"
#include "results/convert/key_tuple.h"

namespace quillmere::results {

using roundtrip::NodeKind;
using roundtrip::NodePair;
using roundtrip::YamlNode;

using resolver::ResolvedKind;

// ---------------------------------------------------------------- the cache

AliasCache::Entry* AliasCache::find(const YamlNode& node) {
    const auto it = entries_.find(&node);
    return it == entries_.end() ? nullptr : &it->second;
}

// The alias-to-target index is built from roots_ on the first alias lookup and reused for every
// later one.
const YamlNode* AliasCache::target(const YamlNode& alias) {
    if (!targets_) targets_.emplace(roots_);
    return targets_->find(alias);
}

// ------------------------------------------------------------------- helpers

namespace {

constexpr std::string_view kMergeKeyText = "<<";

// The plain road reads a tagged scalar by its tag alone, quoted or not.
resolver::ResolvedScalar resolve(const YamlNode& node, const std::optional<std::string_view>& tag,
                                 resolver::ResolveMode mode) {
    // An empty node has no text: untagged it is null, tagged it is read as empty text under its
    // tag.
    if (node.is(NodeKind::Null)) {
        if (!tag) return resolver::make(ResolvedKind::Null);
        return resolver::resolve_scalar(mode, {}, false, tag);
    }
    // A tag decides alone, so quoting counts only for an untagged scalar; untagged, a quoted 1
    // stays a string while a plain 1 is resolved by the mode's rules.
    const bool quoted = !tag && node.scalar_style() != ScalarStyle::Plain;
    return resolver::resolve_scalar(mode, node.text(), quoted, tag);
}

std::string_view scalar_text(const YamlNode& node) {
    return node.is(NodeKind::Scalar) ? std::string_view(node.text()) : std::string_view();
}

// Restores a flag or pointer of the reader when a scope ends.
template <class T>
class Restore {
public:
    // std::exchange stores the new value and keeps the old one, which the destructor writes back
    // on every exit path, early error returns included.
    Restore(T& target, T value) : target_(target), saved_(std::exchange(target, value)) {}
    ~Restore() { target_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& target_;
    T saved_;
};

}  // namespace

// ---------------------------------------------------------------- the walk

py::ref TreeReader::child_value(const YamlNode& node) {
    return with_stack_guard([&] { return value(node); });
}

py::ref TreeReader::value(const YamlNode& node) {
    // A failed tick ends the walk with a null result, checked once per node read.
    if (!signals_.tick()) return {};
    if (node.is(NodeKind::Alias)) return alias_value(node);
    const bool anchored = node.anchor().has_value();
    if (anchored) {
        // An anchored node already read gives back its cached object as a new reference, so
        // repeated reads and aliases share one object.
        Entry* entry = cache_.find(node);
        if (entry && slot(*entry)) return py::ref::borrow(slot(*entry).get());
    }
    // Saves the current handles so that any set pushed by enter_document for this subtree stops
    // applying when value returns.
    Restore<const parse::TagHandles*> document(handles_, handles_);
    enter_document(node);

    std::string storage;
    // storage may hold the expanded tag that tag views, so it must outlive every use of tag below.
    const std::optional<std::string_view> tag = effective_tag(node, storage);
    py::ref result;
    switch (node.kind()) {
        case NodeKind::Scalar:
        case NodeKind::Null:
            result = read_scalar(node, tag);
            break;
        case NodeKind::Sequence:
            result = read_sequence(node, anchored);
            break;
        case NodeKind::Mapping:
            result = read_mapping(node, anchored);
            break;
        case NodeKind::Alias:
            break;
    }
    if (!result) return {};
    // A custom tag is dispatched only after the untagged value is built; the converted object
    // replaces it and is the one cached for the anchor.
    if (tag && dispatching() && parse::is_custom_tag(*tag)) {
        result = tagged_to_python(*tag, result.get(), *options_.tags);
        if (!result || !objects_.mark_tagged(result.get())) return {};
    }
    // Collections were already registered before their children were read; this overwrites that
    // entry with the final object, which differs when a custom tag converted it.
    if (anchored) register_result(node, result.get(), false);
    return result;
}

py::ref TreeReader::alias_value(const YamlNode& alias) {
    // No target means the alias names no anchor the cache's index knows.
    const YamlNode* target = cache_.target(alias);
    if (!target) return unknown_alias(alias);
    Entry* entry = cache_.find(*target);
    if (entry && slot(*entry)) return py::ref::borrow(slot(*entry).get());
    // The anchor's node has not been read yet, so it is read now; value registers its result, and
    // later aliases find it in the cache.
    return with_stack_guard([&] { return value(*target); });
}

py::ref TreeReader::key(const YamlNode& node) {
    // A collection key, or an alias to one, becomes its hashable tuple form; a scalar key is its
    // ordinary value.
    if (is_collection(node)) return with_stack_guard([&] { return hashable(node); });
    return child_value(node);
}

bool TreeReader::is_collection(const YamlNode& node) {
    const YamlNode* target = &node;
    if (node.is(NodeKind::Alias)) {
        target = cache_.target(node);
        // An alias with no known target counts as no collection; reading it later raises the
        // unknown alias error.
        if (!target) return false;
    }
    return target->is(NodeKind::Sequence) || target->is(NodeKind::Mapping);
}

py::ref TreeReader::hashable(const YamlNode& node) {
    if (!signals_.tick()) return {};
    // While the key is built, slot picks the plain entry when annotating, so keys never reuse
    // annotated objects.
    Restore<bool> in_key(in_key_, true);
    if (node.is(NodeKind::Alias)) {
        const YamlNode* target = cache_.target(node);
        if (!target) return unknown_alias(node);
        Entry* entry = cache_.find(*target);
        if (entry && entry->key) return py::ref::borrow(entry->key.get());
        // A key that holds itself has no finite tuple form.
        if (entry && entry->making_key) return py::none();
        return with_stack_guard([&] { return hashable(*target); });
    }
    const bool anchored = node.anchor().has_value();
    Entry* entry = anchored ? cache_.find(node) : nullptr;
    if (entry && entry->key) return py::ref::borrow(entry->key.get());

    const bool collection = node.is(NodeKind::Sequence) || node.is(NodeKind::Mapping);
    bool custom = false;
    // Only a collection whose tag resolves to a custom tag under its document's handles is read as
    // a value, so the tag's converter decides its key form.
    if (collection && dispatching() && node.tag()) {
        std::string storage;
        Restore<const parse::TagHandles*> document(handles_, handles_);
        enter_document(node);
        custom = parse::is_custom_tag(*effective_tag(node, storage));
    }
    if (!collection || custom) {
        // Converted as a value (custom tags dispatched), plain and unmerged.
        py::ref result = value(node);
        if (result && anchored) register_result(node, result.get(), true);
        return result;
    }
    // Entries stay where they are while the map grows.
    if (anchored) {
        entry = &cache_.entries_[&node];
        // making_key marks the tuple under construction, so an alias to it from inside returns
        // None instead of recursing forever.
        entry->making_key = true;
    }
    py::ref result = read_hashable_collection(node);
    if (entry) entry->making_key = false;
    if (result && anchored) register_result(node, result.get(), true);
    return result;
}

py::ref TreeReader::read_hashable_collection(const YamlNode& node) {
    // Each child is made hashable again, so nested lists and maps become nested tuples.
    auto element = [&](const YamlNode& child) { return with_stack_guard([&] { return hashable(child); }); };
    if (node.is(NodeKind::Sequence)) return items_key_tuple(node.items(), element);
    return pairs_key_tuple(node.pairs(), element);
}

py::ref TreeReader::read_scalar(const YamlNode& node, const std::optional<std::string_view>& tag) {
    const resolver::ResolvedScalar scalar = resolve(node, tag, options_.mode);
    const std::string_view text = scalar_text(node);
    if (scalar.kind == ResolvedKind::Invalid) {
        // The error points at the tag's span, since it is the tag that cannot read the text.
        objects_.raise_at(resolver::invalid_tagged_text_message(*tag, text), node.tag_span());
        return {};
    }
    // Placement is computed only when annotating; a null placement pointer asks for a plain
    // scalar.
    const Placement at = annotating() ? placement_of(node) : Placement{};
    return objects_.scalar(scalar, text, options_.mode, annotating() ? &at : nullptr,
                           options_.annotate_numbers);
}

py::ref TreeReader::read_sequence(const YamlNode& node, bool anchored) {
    const auto& items = node.items();
    // A list that aliases can reach while it is filled is never left with
    // empty slots: it grows item by item.
    if (!anchored && !annotating()) {
        // Nothing can alias this list and it needs no placement, so it is sized up front and each
        // slot is filled once.
        py::ref list = py::ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
        if (!list) return {};
        for (std::size_t i = 0; i < items.size(); ++i) {
            py::ref item = child_value(items[i]);
            // On failure the partly filled list is released; its unfilled slots are still NULL,
            // which CPython's list deallocation skips.
            if (!item) return {};
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());  // stolen
        }
        return list;
    }
    const Placement at = annotating() ? placement_of(node) : Placement{};
    py::ref list = objects_.new_list(annotating() ? &at : nullptr);
    if (!list) return {};
    // Registered before its items, so an alias among them, as in &a [1, *a], resolves to this very
    // list.
    if (anchored) register_result(node, list.get(), false);
    for (const YamlNode& child : items) {
        py::ref item = child_value(child);
        if (!item || PyList_Append(list.get(), item.get()) < 0) return {};
    }
    return list;
}

py::ref TreeReader::read_mapping(const YamlNode& node, bool anchored) {
    const Placement at = annotating() ? placement_of(node) : Placement{};
    py::ref dict = objects_.new_dict(annotating() ? &at : nullptr);
    if (!dict) return {};
    // Registered before its pairs, so an alias in a value can reach the dict that holds it.
    if (anchored) register_result(node, dict.get(), false);
    // Merge sources are gathered in order and applied only after every explicit pair is set; how
    // they combine with explicit keys is left to apply_merges.
    ResultObjects::Merges merges;
    for (const NodePair& pair : node.pairs()) {
        if (merging() && is_merge_key(pair.key)) {
            py::ref source = child_value(pair.value);
            // What stays behind is set under "<<", where the merge key stands.
            auto key = [&] {
                // The key is made only when add_merge asks for it; when annotating it is an
                // annotated str placed at the merge key's node.
                py::ref text = py::ref::borrow(objects_.merge_text());
                if (!text || !annotating()) return text;
                return annotated(AnnotatedScalarClass::Str, std::move(text), pair.key);
            };
            if (!source || !objects_.add_merge(merges, source.get(), key)) return {};
            continue;
        }
        py::ref key = this->key(pair.key);
        if (!key) return {};
        py::ref item = child_value(pair.value);
        if (!item || !objects_.set_entry(dict.get(), key.get(), item.get())) return {};
    }
    if (!merges.empty() && !objects_.apply_merges(dict.get(), merges)) return {};
    return dict;
}

bool TreeReader::is_merge_key(const YamlNode& key) {
    // Untagged, only the plain scalar << merges; a quoted "<<" is an ordinary key.
    if (!key.tag())
        return key.is(NodeKind::Scalar) && key.scalar_style() == ScalarStyle::Plain && key.text() == kMergeKeyText;
    // Tagged, an empty key reads as its tag does ("!!merge : {x: 1}").
    if (!key.is(NodeKind::Scalar) && !key.is(NodeKind::Null)) return false;
    std::string storage;
    // A tagged scalar or empty node merges when its effective tag resolves to the merge kind.
    return resolve(key, effective_tag(key, storage), options_.mode).kind == ResolvedKind::Merge;
}

py::ref TreeReader::annotated(AnnotatedScalarClass which, py::ref value, const YamlNode& node) {
    return objects_.annotated_scalar(which, std::move(value), placement_of(node));
}

// ------------------------------------------------------------------- tags

std::optional<std::string_view> TreeReader::effective_tag(const YamlNode& node, std::string& storage) {
    const std::optional<std::string>& written = node.tag();
    if (!written) return std::nullopt;
    // What the composer recorded holds wherever the read starts, also below
    // the root whose %TAG lines it came from.
    if (const std::optional<std::string>& expansion = node.tag_expansion()) return std::string_view(*expansion);
    static const parse::TagHandles kNoHandles;
    // With no document handles in force, the tag is split against an empty handle set.
    auto parts = parse::split_tag(*written, handles_ ? *handles_ : kNoHandles);
    // A tag that does not split is used as written.
    if (!parts.ok()) return std::string_view(*written);
    const parse::TagParts& split = parts.value();
    // With no prefix the suffix alone is the full tag, and storage stays unused.
    if (split.prefix.empty()) return split.suffix;
    // The expansion is built in the caller's storage, so the returned view lives only as long as
    // that string.
    storage.reserve(split.prefix.size() + split.suffix.size());
    storage.assign(split.prefix);
    storage.append(split.suffix);
    return std::string_view(storage);
}

// A document root carries the %TAG lines of its document; its handles
// shape the tags below it.
void TreeReader::enter_document(const YamlNode& node) {
    const std::vector<std::string>& lines = node.directives();
    // A node with no directive lines leaves the handles already in force for its subtree.
    if (lines.empty()) return;
    parse::DirectiveGroup group;
    for (const std::string& line : lines) {
        // Each line is read with or without its leading %; a line that fails to read is skipped
        // and the others still add their handles.
        const std::string_view body = std::string_view(line).substr(line.starts_with('%') ? 1 : 0);
        (void)parse::read_directive(body, group);
    }
    handle_sets_.push_back(std::move(group.handles));
    // handles_ points at the newest set until value's Restore puts the previous pointer back.
    handles_ = &handle_sets_.back();
}

// ------------------------------------------------------------- the cache

py::ref& TreeReader::slot(Entry& entry) {
    // Outside keys, and in keys when not annotating, the value slot serves; annotated reads keep a
    // separate plain slot for keys, so an anchor used as a value and inside a key gets an
    // annotated object and a plain one.
    if (!in_key_) return entry.value;
    return options_.annotate ? entry.plain : entry.value;
}

void TreeReader::register_result(const YamlNode& node, PyObject* result, bool hashable_form) {
    // operator[] creates the entry on first registration; a hashable form goes to key, any other
    // result to the slot for the current context.
    Entry& entry = cache_.entries_[&node];
    py::ref& target = hashable_form ? entry.key : slot(entry);
    target = py::ref::borrow(result);
}

// ------------------------------------------------------------- placement

Placement placement_of(const YamlNode& node) {
    Placement at;
    at.span = node.span;
    at.end_offset = node.end_offset;
    at.end_line = node.end_line;
    at.end_column = node.end_column;
    if (node.is(NodeKind::Scalar)) at.style = node.scalar_style();
    // Provenance recorded by the composer wins; otherwise only a custom tag is recorded, as
    // written.
    if (const auto& source = node.source()) {
        at.source_tag = source->tag;
        at.source_target = source->target;
    } else if (const auto tag = node.tag_meaning(); tag && parse::is_custom_tag(*tag)) {
        at.source_tag = *node.tag();
    }
    return at;
}

py::ref TreeReader::unknown_alias(const YamlNode& alias) {
    // The message names the alias as written, e.g. "unknown alias: *x", at the alias's own span.
    objects_.raise_at("unknown alias: *" + alias.text(), alias.span);
    return {};
}

}  // namespace quillmere::results
