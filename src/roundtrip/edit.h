// Edits of round-trip documents: every change the document API makes to a
// tree, as one function over the DocumentState and a handle's address.
//
//     # ports                      assign_document_item(state, "port", 81)
//     port: &p 80  # http    ->    # ports
//     copy: *p                     port: &p 81  # http
//                                  copy: *p
//
// The operations are item assignment on a document and on a view, the node
// setters (value, anchor, comment, comment_before), make_alias and detach.
// Each walks the address itself, checks everything it needs, and only then
// changes the tree, so a refused edit changes nothing and returns an
// EditError whose message is the text the caller raises. An accepted edit
// records on the nodes it wrote what changed, for the writer, and nothing
// else: an assignment of the value a node already holds (the same data as
// the document reads it) changes nothing at all.
//
// A replaced value keeps the comments, anchor and tag of the node it
// replaces, except a standard tag (!!int, ...), which would make the new
// value read back as something else, and keeps the form its scalar was
// written in where the new value reads back as itself in it: quotes of
// either kind, plain, the indicator and chomping of a block scalar (with
// its header), the base of an integer (0x, 0o). Five rules keep every edit
// writable and every written text loadable:
//
// - Content that a directive produced and that save() writes back as the
//   directive again (what !include_dir_*, !secret and !env_var made) cannot
//   be edited: the edit would be lost. An included file's root is written
//   back into that file, so what lies below it can be edited.
// - No edit leaves an alias without its anchor in its own file (each file
//   is read on its own): removing or renaming an anchor, or replacing a
//   subtree that defines one, is refused while an alias elsewhere uses the
//   name and no other node of the alias's file defines it; make_alias
//   refuses an anchor of another file, and a node inside a node anchored
//   with the name, where YAML would read the alias as that node.
// - New mapping keys are quoted when their plain text would read back as
//   something else ("123", "a: b", "").
// - Anchor names and comment texts are checked against what YAML can
//   write: no blanks, breaks or flow indicators in a name, no line break
//   in a comment.
// - No file nests deeper than loading accepts (1000 levels from its root).
//
// What the caller converts from its own objects (a key as an index or a
// text, a value as a new node) is asked for through KeyArgument and
// ValueArgument when the checks reach it, so that the first failure is
// always the same one: a conversion that fails ends the edit with
// EditErrorKind::ArgumentRefused, its own error standing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "resolver/resolver.h"
#include "roundtrip/anchors.h"
#include "roundtrip/ast.h"
#include "roundtrip/document_state.h"
#include "roundtrip/path.h"

namespace quillmere::roundtrip {

// Why an edit was refused. The comment after each kind is the class of the
// error a caller raises for it and the message's form.
enum class EditErrorKind : std::uint8_t {
    ArgumentRefused,         // the caller's conversion failed; its own error stands (no message)
    StaleNode,               // KeyError "stale node"
    StaleView,               // KeyError "stale view"
    IndexOutOfRange,         // IndexError "index out of range"
    KeyNotText,              // TypeError "mapping keys must be str"
    NotAContainer,           // TypeError "node is not a mapping or sequence"
    NotAnAlias,              // TypeError "detach() is only valid on an alias node"
    NoAnchorToDetach,        // KeyError "alias *{} has no anchor to detach"
    NestedTooDeep,           // ValueError "value is too deeply nested to assign here: ..."
    ProducedContent,         // ValueError "cannot edit content produced by {tag}: ..."
    AnchorStillUsed,         // ValueError "anchor '&{}' is still used by an alias (*{}); ..."
    AnchorNameEmpty,         // ValueError "anchor name cannot be empty"
    AnchorNameNotAllowed,    // ValueError "anchor name '{}' is not allowed in YAML: ..."
    AnchorNameTaken,         // ValueError "anchor name '{}' is already used by another node"
    AnchorOnAlias,           // ValueError "an alias node cannot have an anchor"
    CommentNotWritable,      // ValueError "comment text cannot contain ..."
    NoSuchAnchor,            // ValueError "no anchor '&{}' is defined in this document"
    AnchorCycle,             // ValueError "anchor '&{}' contains the alias that would reference it, ..."
    AnchorAfterAlias,        // ValueError "anchor '&{}' must be defined before the alias that references it"
    AnchorInAnotherFile,     // ValueError "anchor '&{}' is defined in another file: ..."
};

struct EditError {
    EditErrorKind kind = EditErrorKind::ArgumentRefused;
    std::string message;  // the whole text to raise; empty for ArgumentRefused
};

using EditResult = Result<void, EditError>;

// Where a handle points: `path` from documents[root]. `root` is 0 except
// for handles made from document-level item access on a stream of several
// documents, which stay in the document they were made from.
struct NodeAddress {
    std::size_t root = 0;
    const Path& path;
};

// How the strings of a new value are written at its place: double or
// single quotes where quotes are needed, and whether the place reads by the
// YAML 1.1 rules (strings those rules read as another type are quoted too).
struct ValueStyle {
    bool prefer_double_quotes = true;
    bool yaml11 = false;
};

// The key of an item assignment, converted by the caller when the
// container's kind says what it must be.
class KeyArgument {
public:
    // The key as a text: the key is not one (a TypeError for the caller), or
    // its conversion failed (the caller's error stands).
    struct Text {
        enum class Status : std::uint8_t { Text, NotText, Failed };
        Status status = Status::Failed;
        std::string_view text;  // valid while the argument lives
    };

    // The key as a sequence index; nothing when it is none, the caller's
    // error standing.
    virtual std::optional<std::uint64_t> index() = 0;
    virtual Text text() = 0;

protected:
    ~KeyArgument() = default;
};

// The value of an assignment, made by the caller as a new node (no
// comments, no anchor or tag, positions 0, strings styled by `style`);
// nothing when it cannot be made, the caller's error standing.
class ValueArgument {
public:
    virtual std::optional<YamlNode> make(const ValueStyle& style) = 0;

protected:
    ~ValueArgument() = default;
};

// doc[key] = value: with one document, an item of its root; with none or
// several, the index replaces a whole document.
[[nodiscard]] EditResult assign_document_item(DocumentState& state, KeyArgument& key, ValueArgument& value);

// view[key] = value for the view at `view` (stale: StaleView).
[[nodiscard]] EditResult assign_view_item(DocumentState& state, const NodeAddress& view, KeyArgument& key,
                                          ValueArgument& value);

// The node setters and methods for the node at `node` (stale: StaleNode).
// `name` and `text` are absent for None, which clears.
[[nodiscard]] EditResult set_node_value(DocumentState& state, const NodeAddress& node, ValueArgument& value);
[[nodiscard]] EditResult set_node_anchor(DocumentState& state, const NodeAddress& node,
                                         std::optional<std::string_view> name);
[[nodiscard]] EditResult set_node_comment(DocumentState& state, const NodeAddress& node,
                                          std::optional<std::string_view> text);
// A text of several lines (joined by "\n") gives one comment line each.
[[nodiscard]] EditResult set_node_comment_before(DocumentState& state, const NodeAddress& node,
                                                 std::optional<std::string_view> text);
[[nodiscard]] EditResult make_node_alias(DocumentState& state, const NodeAddress& node, std::string_view name);
// On success the node at `node` is the detached copy.
[[nodiscard]] EditResult detach_node(DocumentState& state, const NodeAddress& node);

// The node whose head comments are the comment_before of the node at
// `address`: the node itself at the root or after an Index step; after a
// Key step the mapping when the step names its first entry, else the key
// node of the entry it names. Null when the address is stale.
const YamlNode* head_comment_owner(const DocumentState& state, const NodeAddress& address);

// The inline comment `node` has, as stored (ast.h: stored_comment):
// its own in the text it stands in, else, until an edit sets or clears
// it, the comment of a block scalar's header line, which ends the node's
// first line as an inline comment does.
std::optional<std::string> shown_inline_comment(const YamlNode& node);

// How new strings are written into documents[root]: the document's quote
// preference, and the YAML 1.1 rules when the document is read by them or
// says "%YAML 1.1" itself (as readers that take each document's own
// directive go by).
ValueStyle value_style(const DocumentState& state, std::size_t root);

// Whether `fresh`, a node made for an assignment, holds the same data as
// `current` as `mode` reads both: scalars of the same type and value (a
// NaN the same as a NaN, -0.0 not the same as 0.0), collections of the
// same kind equal item by item and entry by entry, in order, an alias as
// the definition `targets` (of the trees `current` stands in) gives it.
// A subtree that holds a merge key, a text its tag cannot read, or a node
// a directive produced is never the same as anything; nor is an alias
// without `targets`.
bool same_data(const YamlNode& current, const YamlNode& fresh, resolver::ResolveMode mode,
               const AliasTargets* targets = nullptr);

}  // namespace quillmere::roundtrip
