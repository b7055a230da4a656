// The edit rules: what each edit refuses (kind and message) with the tree
// left as it was, what it changes when it is accepted, and which arguments
// it asks for before it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "roundtrip/composer.h"
#include "roundtrip/edit.h"
#include "roundtrip/serialize.h"
#include "support/edit_values.h"
#include "support/tree_text.h"

namespace quillmere::roundtrip {
namespace {

using testing::GivenKey;
using testing::GivenValue;
using testing::NewValue;
using testing::dict_of;
using testing::path_from;
using Edit = std::function<EditResult(DocumentState&)>;

// Parses the text into a fresh state for document 0 onward and keeps the text it was read from in
// source_bytes. A parse failure is reported through EXPECT_TRUE, not ASSERT, so the caller still
// gets a state, with no documents but with the text.
DocumentState load(std::string_view text) {
    auto roots = parse_documents(text);
    EXPECT_TRUE(roots.ok()) << text;
    DocumentState state;
    // Moves the roots out of the result instead of copying the vector of trees.
    if (roots.ok()) state.documents = std::move(roots).value();
    state.source_bytes = std::string(text);
    return state;
}

// What a refused edit must leave as it was: the data, the text written,
// and whether anything is marked changed.
std::string snapshot(const DocumentState& state) {
    // The modified flag ORs document_modified over every root. Once one root is marked, the
    // short-circuit skips the rest, since one mark is enough for the " (modified)" tag.
    bool modified = false;
    for (const YamlNode& root : state.documents) modified = modified || document_modified(root);
    // The snapshot joins three things: the data as describe_documents shows it, the modified tag,
    // and the text serialize_document writes. A refused edit that changed data, left a mark or
    // altered a byte yields a different string.
    return testing::describe_documents(state.documents) + (modified ? " (modified)\n" : "\n") +
           serialize_document(state);
}

// Captures key and value by value, so each call builds its own GivenKey and GivenValue. The edit
// goes through assign_document_item with a text key. On "a: 1", assigning "new" adds a pair to the
// root mapping; on the scalar root "5" it is refused as NotAContainer.
Edit assign(std::string key, NewValue value) {
    return [key, value](DocumentState& state) {
        GivenKey given = GivenKey::text_key(key);
        GivenValue made(value);
        return assign_document_item(state, given, made);
    };
}

// Same as assign but with an index key. On "[a, b]" index 1 replaces "b" and index 2 is out of
// range. On the two-document stream "a\n---\nb\n" index 1 replaces the second document. With no
// documents at all, index 0 is out of range too.
Edit assign_index(std::uint64_t index, NewValue value) {
    return [index, value](DocumentState& state) {
        GivenKey given = GivenKey::index_key(index);
        GivenValue made(value);
        return assign_document_item(state, given, made);
    };
}

// Assigns a key inside the container that the view path names in document 0. A path that resolves
// to nothing is refused as StaleView. A path ending at an alias is refused as NotAContainer even
// when the alias points at a mapping.
Edit assign_in_view(std::string view, std::string key, NewValue value) {
    return [view, key, value](DocumentState& state) {
        const Path path = path_from(view);
        GivenKey given = GivenKey::text_key(key);
        GivenValue made(value);
        return assign_view_item(state, NodeAddress{0, path}, given, made);
    };
}

// Replaces the value of the node at the path in document 0. A path that names no node is refused
// as StaleNode.
Edit set_value(std::string node, NewValue value) {
    return [node, value](DocumentState& state) {
        const Path path = path_from(node);
        GivenValue made(value);
        return set_node_value(state, NodeAddress{0, path}, made);
    };
}

// A name sets or renames the node's anchor, and nullopt removes it. An empty name is refused
// rather than treated as removal.
Edit set_anchor(std::string node, std::optional<std::string> name) {
    return [node, name](DocumentState& state) {
        const Path path = path_from(node);
        return set_node_anchor(state, NodeAddress{0, path}, name);
    };
}

// Sets the comment after the node on its line; nullopt removes it. The text is given without the
// "#" and its blank: "one" matches the "# one" of "a: &x 1  # one".
Edit set_comment(std::string node, std::optional<std::string> text) {
    return [node, text](DocumentState& state) {
        const Path path = path_from(node);
        return set_node_comment(state, NodeAddress{0, path}, text);
    };
}

// Sets the comment on the lines above the node; nullopt removes it. Which node actually holds that
// comment is what head_comment_owner reports.
Edit set_comment_before(std::string node, std::optional<std::string> text) {
    return [node, text](DocumentState& state) {
        const Path path = path_from(node);
        return set_node_comment_before(state, NodeAddress{0, path}, text);
    };
}

// Turns the node at the path into an alias of the named anchor. The anchor must be defined earlier
// in the same document and must not contain the node.
Edit alias(std::string node, std::string name) {
    return [node, name](DocumentState& state) {
        const Path path = path_from(node);
        return make_node_alias(state, NodeAddress{0, path}, name);
    };
}

// Replaces an alias with a copy of what its anchor holds. Any node that is not an alias is
// refused.
Edit detach(std::string node) {
    return [node](DocumentState& state) {
        const Path path = path_from(node);
        return detach_node(state, NodeAddress{0, path});
    };
}

// One refusal case: the text to load, the edit, and the kind and exact message the edit must
// report.
struct Refusal {
    const char* text;
    Edit edit;
    EditErrorKind kind;
    const char* message;
};

// Every case loads its own state, so no case sees another's edits. Besides kind and message, the
// snapshot taken before the edit must equal the one after, so a refusal leaves the data, the text
// and the modified marks as they were. The ASSERT returns from this helper, so the cases after a
// first accepted edit are not run.
void expect_refusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        DocumentState state = load(c.text);
        const std::string before = snapshot(state);
        const EditResult result = c.edit(state);
        ASSERT_FALSE(result.ok()) << c.text << " / " << c.message;
        EXPECT_EQ(result.error().kind, c.kind) << c.text << " / " << c.message;
        EXPECT_EQ(result.error().message, c.message) << c.text;
        EXPECT_EQ(snapshot(state), before) << c.text << " / " << c.message;
    }
}

// One accepted case: the text, the edit, and the data describe_documents must show afterwards.
struct Accepted {
    const char* text;
    Edit edit;
    const char* data;  // describe_documents after the edit
};

// Each case checks two things. The edited trees must show the expected data. The serialized text,
// parsed again, must show the same data, so the edit also reaches the written text. The streamed
// error message is evaluated only when the assertion fails, so error() is read only on a refused
// result.
void expect_accepted(const std::vector<Accepted>& cases) {
    for (const Accepted& c : cases) {
        DocumentState state = load(c.text);
        const EditResult result = c.edit(state);
        ASSERT_TRUE(result.ok()) << c.text << ": " << result.error().message;
        EXPECT_EQ(testing::describe_documents(state.documents), c.data) << c.text;
        // What is written reads back as the edited data.
        const std::string written = serialize_document(state);
        auto again = parse_documents(written);
        ASSERT_TRUE(again.ok()) << c.text << " -> " << written;
        EXPECT_EQ(testing::describe_documents(again.value()), c.data) << c.text << " -> " << written;
    }
}

// Nests the integer 1 inside `levels` lists. deep_list(1000) under the root mapping's key "a"
// makes 1 mapping + 1000 lists + 1 scalar = 1002 levels. That is above the 1000 that loading
// accepts, where 999 mappings plus a scalar (1000 levels) still load.
NewValue deep_list(int levels) {
    NewValue value = NewValue::integer_value(1);
    for (int i = 0; i < levels; ++i) value = NewValue::list({value});
    return value;
}

// Covers range, key kind, container kind, stale views, nesting depth and anchors still in use. In
// each case the whole edit is refused before anything changes.
TEST(EditItems, RefusalsChangeNothing) {
    expect_refusals({
        {"[a, b]\n", assign_index(2, NewValue::integer_value(1)), EditErrorKind::IndexOutOfRange,
         "index out of range"},
        {"a: 1\n", assign_index(0, NewValue::integer_value(1)), EditErrorKind::KeyNotText,
         "mapping keys must be str"},
        {"5\n", assign("a", NewValue::integer_value(1)), EditErrorKind::NotAContainer,
         "node is not a mapping or sequence"},
        {"a: &x {b: 1}\nc: *x\n", assign_in_view("c", "b", NewValue::integer_value(2)),
         EditErrorKind::NotAContainer, "node is not a mapping or sequence"},
        {"a: {b: 1}\n", assign_in_view("x", "b", NewValue::integer_value(1)), EditErrorKind::StaleView,
         "stale view"},
        {"a\n---\nb\n", assign_index(2, NewValue::integer_value(1)), EditErrorKind::IndexOutOfRange,
         "index out of range"},
        {"", assign_index(0, NewValue::integer_value(1)), EditErrorKind::IndexOutOfRange, "index out of range"},
        {"a: 1\n", assign("a", deep_list(1000)), EditErrorKind::NestedTooDeep,
         "value is too deeply nested to assign here: its file would nest more than 1000 levels, which loading "
         "refuses"},
        {"a: 1\n", assign("new", deep_list(1000)), EditErrorKind::NestedTooDeep,
         "value is too deeply nested to assign here: its file would nest more than 1000 levels, which loading "
         "refuses"},
        {"a: {b: &x 1}\nc: *x\n", assign("a", NewValue::integer_value(5)), EditErrorKind::AnchorStillUsed,
         "anchor '&x' is still used by an alias (*x); an edit cannot remove it while the alias remains"},
        {"- [&x 1]\n- *x\n", assign_index(0, NewValue::list({})), EditErrorKind::AnchorStillUsed,
         "anchor '&x' is still used by an alias (*x); an edit cannot remove it while the alias remains"},
    });
}

// The arguments are asked for only when the checks before them pass: a
// refused key or value decides only when nothing refused the edit first.
TEST(EditItems, ArgumentsAreAskedForInTheOrderOfTheChecks) {
    {
        // The GivenValue built with true refuses when it is asked for, as the third block shows.
        // Here the index check refuses first, so the value is never asked for and calls stays 0.
        DocumentState state = load("[a, b]\n");
        GivenKey key = GivenKey::index_key(7);
        GivenValue value(NewValue::integer_value(1), true);
        const EditResult result = assign_document_item(state, key, value);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, EditErrorKind::IndexOutOfRange);
        EXPECT_EQ(value.calls, 0);
    }
    {
        // A key that is neither text nor index is the caller's error (ArgumentRefused). It is
        // found before the value is asked for.
        DocumentState state = load("[a, b]\n");
        GivenKey key = GivenKey::other_key();  // no index: the caller's error
        GivenValue value(NewValue::integer_value(1));
        const EditResult result = assign_document_item(state, key, value);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, EditErrorKind::ArgumentRefused);
        EXPECT_EQ(value.calls, 0);
    }
    {
        // Here every check before the value passes. The value's own refusal then decides the edit,
        // and the tree and text stay as they were.
        DocumentState state = load("a: 1\n");
        const std::string before = snapshot(state);
        GivenKey key = GivenKey::text_key("a");
        GivenValue value(NewValue::integer_value(1), true);
        const EditResult result = assign_document_item(state, key, value);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, EditErrorKind::ArgumentRefused);
        EXPECT_EQ(snapshot(state), before);
    }
    {
        // The stale view is found before the key is looked at. This key would be refused too, but
        // StaleView is the reported kind and the value is never asked for.
        DocumentState state = load("a: {b: 1}\n");
        const Path view = path_from("gone");
        GivenKey key = GivenKey::other_key();
        GivenValue value(NewValue::integer_value(1));
        const EditResult result = assign_view_item(state, NodeAddress{0, view}, key, value);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, EditErrorKind::StaleView);
        EXPECT_EQ(value.calls, 0);
    }
    {
        // A path that names no node refuses set_node_value before it asks for the value.
        const Path node = path_from("gone");
        DocumentState state = load("a: 1\n");
        GivenValue value(NewValue::integer_value(1));
        const EditResult result = set_node_value(state, NodeAddress{0, node}, value);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, EditErrorKind::StaleNode);
        EXPECT_EQ(value.calls, 0);
    }
}

// Assigning to an anchored scalar keeps its "&p", and "copy" stays an alias of it. Text keys stay
// strings even when they read as numbers ("123") or are empty.
TEST(EditItems, AcceptedAssignments) {
    expect_accepted({
        {"port: &p 80  # http\ncopy: *p\n", assign("port", NewValue::integer_value(81)),
         "{\"port\": &p i:81, \"copy\": *p}"},
        {"a: 1\n", assign("123", NewValue::str("x")), "{\"a\": i:1, \"123\": \"x\"}"},
        {"a: 1\n", assign("", NewValue::none()), "{\"a\": i:1, \"\": null}"},
        {"[a, b]\n", assign_index(1, dict_of({{NewValue::str("k"), NewValue::list({})}})),
         "[\"a\", {\"k\": []}]"},
        {"a\n---\nb\n", assign_index(1, NewValue::str("c")), "\"a\" | \"c\""},
        {"a: {b: 1}\n", assign_in_view("a", "c", NewValue::floating(2.5)), "{\"a\": {\"b\": i:1, \"c\": f:2.5}}"},
        {"a: 1\n", set_value("a", NewValue::flag(true)), "{\"a\": true}"},
        {"a: !!str 1\n", set_value("a", NewValue::integer_value(2)), "{\"a\": i:2}"},
        {"a: !t 1\n", set_value("a", NewValue::str("x")), "{\"a\": !t \"x\"}"},
    });
}

// The anchor name's text is checked first (empty, blanks, line breaks, controls, flow indicators).
// Its uniqueness is checked next, then the node, then the aliases that would lose their anchor.
TEST(EditAnchors, RefusalsChangeNothing) {
    expect_refusals({
        {"a: 1\n", set_anchor("a", ""), EditErrorKind::AnchorNameEmpty, "anchor name cannot be empty"},
        {"a: 1\n", set_anchor("a", "x y"), EditErrorKind::AnchorNameNotAllowed,
         "anchor name 'x y' is not allowed in YAML: it cannot contain blanks, line breaks, control characters or "
         "any of , [ ] { }"},
        {"a: 1\n", set_anchor("a", "x,"), EditErrorKind::AnchorNameNotAllowed,
         "anchor name 'x,' is not allowed in YAML: it cannot contain blanks, line breaks, control characters or "
         "any of , [ ] { }"},
        {"a: &x 1\nb: 2\n", set_anchor("b", "x"), EditErrorKind::AnchorNameTaken,
         "anchor name 'x' is already used by another node"},
        // A key's anchor counts, and the name check comes before the walk.
        {"&x k: 1\n", set_anchor("gone", "x"), EditErrorKind::AnchorNameTaken,
         "anchor name 'x' is already used by another node"},
        {"a: 1\n", set_anchor("gone", "x"), EditErrorKind::StaleNode, "stale node"},
        {"a: &x 1\nb: *x\n", set_anchor("b", "y"), EditErrorKind::AnchorOnAlias,
         "an alias node cannot have an anchor"},
        {"a: &x 1\nb: *x\n", set_anchor("a", std::nullopt), EditErrorKind::AnchorStillUsed,
         "anchor '&x' is still used by an alias (*x); an edit cannot remove it while the alias remains"},
        {"a: &x 1\nb: *x\n", set_anchor("a", "y"), EditErrorKind::AnchorStillUsed,
         "anchor '&x' is still used by an alias (*x); an edit cannot remove it while the alias remains"},
    });
    // Two nodes may share a name. Removing the first "&x" is allowed because "c: *x" then reads
    // the later "b: &x 2", which stays.
    expect_accepted({
        {"a: 1\nb: [2]\n", set_anchor("b", "n"), "{\"a\": i:1, \"b\": &n [i:2]}"},
        {"a: &x 1\nb: &x 2\nc: *x\n", set_anchor("a", std::nullopt), "{\"a\": i:1, \"b\": &x i:2, \"c\": *x}"},
    });
}

// Comment text may hold no line break of any kind, including U+2028 and CR LF, and no control
// character or U+FEFF. The message names the character found. An index path past the sequence's
// end counts as a stale node.
TEST(EditComments, RefusalsChangeNothing) {
    expect_refusals({
        {"a: 1\n", set_comment("a", "x\ny"), EditErrorKind::CommentNotWritable,
         "comment text cannot contain a line break"},
        {"a: 1\n", set_comment("a", "x\xE2\x80\xA8y"), EditErrorKind::CommentNotWritable,
         "comment text cannot contain a line break"},
        {"a: 1\n", set_comment_before("a", "x\r\ny"), EditErrorKind::CommentNotWritable,
         "comment text cannot contain a carriage return"},
        {"a: 1\n", set_comment("a", "x\ay"), EditErrorKind::CommentNotWritable,
         "comment text cannot contain the character U+0007"},
        {"a: 1\n", set_comment("a", "\xEF\xBB\xBF"), EditErrorKind::CommentNotWritable,
         "comment text cannot contain the character U+FEFF"},
        {"a: 1\n", set_comment("gone", "x"), EditErrorKind::StaleNode, "stale node"},
        {"a: 1\n", set_comment_before("gone", "x"), EditErrorKind::StaleNode, "stale node"},
        {"[1]\n", set_comment_before("[3]", "x"), EditErrorKind::StaleNode, "stale node"},
    });
}

// An edit that sets what a node has already changes nothing: no mark, and
// the text comes back as it was read.
TEST(EditComments, SettingWhatIsThereChangesNothing) {
    // The comments and anchor already in the text, together with the nodes that have none, give
    // six edits that each set what is already there.
    const char* text = "# top\na: &x 1  # one\nb: 2\n";
    const std::vector<Edit> edits = {
        set_comment("a", "one"),      set_comment("b", std::nullopt), set_comment_before("a", "top"),
        set_comment_before("b", std::nullopt), set_anchor("a", "x"), set_anchor("b", std::nullopt),
    };
    // Each edit gets a fresh state, and the snapshot must match the one taken just before it,
    // marks included.
    for (const Edit& edit : edits) {
        DocumentState state = load(text);
        const std::string before = snapshot(state);
        ASSERT_TRUE(edit(state).ok());
        EXPECT_EQ(snapshot(state), before);
    }
}

// comment_before of a mapping value is the comment above its key; above the
// first key of a block mapping, the mapping's own; inside braces, the key's.
TEST(EditComments, HeadCommentOwners) {
    // "a" is the first key of the root block mapping, "b" a later one. "c" holds braces and "e" a
    // flow sequence whose item is a one-pair mapping.
    const DocumentState state = load("# m\na: 1\nb: [x, y]\nc: {d: 1}\ne: [f: 1]\n");
    const YamlNode& root = state.documents[0];
    const struct {
        const char* path;
        const YamlNode* owner;
    } cases[] = {
        {"", &root},
        {"a", &root},
        {"b", &root.pairs()[1].key},
        {"b/[1]", &root.pairs()[1].value.items()[1]},
        {"c/d", &root.pairs()[2].value.pairs()[0].key},
        {"e/[0]/f", &root.pairs()[3].value.items()[0]},
        {"g", nullptr},
        {"a/x", nullptr},
    };
    // Paths are split on "/", and "[n]" names a sequence item. "g" names no pair and "a/x" goes
    // into a scalar, so both yield no owner (null). The owner of "e/[0]/f" is the sequence item,
    // the flow mapping made from the pair, not its key.
    for (const auto& c : cases) {
        const Path path = path_from(c.path);
        EXPECT_EQ(head_comment_owner(state, NodeAddress{0, path}), c.owner) << c.path;
    }
}

// An alias needs an anchor of that name defined earlier in the document that does not contain the
// aliased node. Turning "b" into an alias would also drop the "&y" that "d: *y" still uses.
TEST(EditAliases, RefusalsChangeNothing) {
    expect_refusals({
        {"a: 1\nb: 2\n", alias("b", "x"), EditErrorKind::NoSuchAnchor, "no anchor '&x' is defined in this document"},
        {"a: &x {b: 1}\n", alias("a/b", "x"), EditErrorKind::AnchorCycle,
         "anchor '&x' contains the alias that would reference it, which is a cycle"},
        {"a: &x 1\n", alias("a", "x"), EditErrorKind::AnchorCycle,
         "anchor '&x' contains the alias that would reference it, which is a cycle"},
        // Inside a later node of the same name, which YAML reads the alias as.
        {"a: &x 1\nb: &x\n  c: 2\n", alias("b/c", "x"), EditErrorKind::AnchorCycle,
         "anchor '&x' contains the alias that would reference it, which is a cycle"},
        {"a: &x 1\nb: &x [[2]]\n", alias("b/[0]/[0]", "x"), EditErrorKind::AnchorCycle,
         "anchor '&x' contains the alias that would reference it, which is a cycle"},
        {"a: 1\nb: &x 2\n", alias("a", "x"), EditErrorKind::AnchorAfterAlias,
         "anchor '&x' must be defined before the alias that references it"},
        {"a: {b: &x 1}\n", alias("a", "x"), EditErrorKind::AnchorAfterAlias,
         "anchor '&x' must be defined before the alias that references it"},
        {"a: &x 1\n", alias("b", "x"), EditErrorKind::StaleNode, "stale node"},
        {"a: &x 1\nb: {c: &y 2}\nd: *y\n", alias("b", "x"), EditErrorKind::AnchorStillUsed,
         "anchor '&y' is still used by an alias (*y); an edit cannot remove it while the alias remains"},
        {"a: 1\n", detach("a"), EditErrorKind::NotAnAlias, "detach() is only valid on an alias node"},
        {"a: 1\n", detach("b"), EditErrorKind::StaleNode, "stale node"},
    });
    {
        // An alias whose anchor a refused edit would have removed: none is
        // left to copy.
        DocumentState state = load("a: 1\n");
        // Replaces a's value by an alias to "x" while no node has that anchor. This is the tree an
        // alias whose anchor is gone would leave.
        state.documents[0].pairs()[0].value.set_content(YamlNode::alias("x"));
        const EditResult result = detach("a")(state);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, EditErrorKind::NoAnchorToDetach);
        EXPECT_EQ(result.error().message, "alias *x has no anchor to detach");
    }
    // Making "b" an alias drops its tag and its comment from the data. Detaching "b" copies the
    // anchored mapping with its inner alias "*y" read as its value, i:1, and without the anchors
    // "&x" and "&y".
    expect_accepted({
        {"a: &x [1]\nb: !t 2  # c\n", alias("b", "x"), "{\"a\": &x [i:1], \"b\": *x}"},
        {"a: &x {k: &y 1, l: *y}\nb: *x\n", detach("b"),
         "{\"a\": &x {\"k\": &y i:1, \"l\": *y}, \"b\": {\"k\": i:1, \"l\": i:1}}"},
    });
}

// What a directive produced (the content of !secret, !env_var,
// !include_dir_*) is written back as the directive: no edit inside it.
TEST(EditDirectives, ProducedContentCannotBeEdited) {
    // Marks a's value as produced by !include_dir_named and c's value as produced by !secret. Both
    // are then written back as those directives.
    DocumentState state = load("a: {b: 1}\nc: 2\n");
    state.documents[0].pairs()[0].value.mutable_source() = IncludeSource{"!include_dir_named", "d", std::nullopt};
    state.documents[0].pairs()[1].value.mutable_source() = IncludeSource{"!secret", "pw", std::nullopt};
    const std::string before = snapshot(state);
    const char* message = "cannot edit content produced by !include_dir_named: save() could not write it back";
    const struct {
        Edit edit;
        const char* message;
    } cases[] = {
        {assign_in_view("a", "b", NewValue::integer_value(2)), message},
        {set_value("a/b", NewValue::integer_value(2)), message},
        {set_anchor("a", "n"), message},
        {set_comment("a/b", "x"), message},
        {alias("a/b", "x"), "no anchor '&x' is defined in this document"},
    };
    // Each refused edit runs on the same state, so the snapshot must still match the one taken
    // before the first. For "a/b" the reported refusal is the missing anchor "x", not the produced
    // content.
    for (const auto& c : cases) {
        const EditResult result = c.edit(state);
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(snapshot(state), before);
    }
    // The node itself may be replaced: it is written as a value then.
    ASSERT_TRUE(set_value("c", NewValue::integer_value(3))(state).ok());
    EXPECT_EQ(testing::describe_documents(state.documents), "{\"a\": {\"b\": i:1}, \"c\": i:3}");
}


// An assignment of the value a node holds, as the document reads it,
// changes nothing: no byte and no mark, whatever the form it was written in.
TEST(EditSameValue, AssigningWhatIsThereChangesNothing) {
    // Each text and value pair reads as the same data, whatever the quoting, null spelling,
    // integer base, float form, folding or tag. Aliases count as the data of their anchor.
    const struct {
        const char* text;
        NewValue value;
    } same[] = {
        {"a: \"x\"\n", NewValue::str("x")},
        {"a: 'x'  # c\n", NewValue::str("x")},
        {"a: null\n", NewValue::none()},
        {"a: ~\n", NewValue::none()},
        {"a:\n", NewValue::none()},
        {"a: 0x1F\n", NewValue::integer_value(31)},
        {"a: 0o17\n", NewValue::integer_value(15)},
        {"a: 1e3\n", NewValue::floating(1000.0)},
        {"a: .NaN\n", NewValue::floating(std::numeric_limits<double>::quiet_NaN())},
        {"a: -.inf\n", NewValue::floating(-std::numeric_limits<double>::infinity())},
        {"a: True\n", NewValue::flag(true)},
        {"a: multi\n  line plain\n", NewValue::str("multi line plain")},
        {"a: |\n  one\n  two\n", NewValue::str("one\ntwo\n")},
        {"a: !!str 5\n", NewValue::str("5")},
        {"a: !!str\n", NewValue::str("")},
        {"a: 123456789012345678901234567890\n", NewValue::big("123456789012345678901234567890")},
        {"a: 0x10000000000000000\n", NewValue::big("18446744073709551616")},
        {"a: {b: [1, 'two'], c: ~}\n",
         dict_of({{NewValue::str("b"), NewValue::list({NewValue::integer_value(1), NewValue::str("two")})},
                         {NewValue::str("c"), NewValue::none()}})},
        {"a:\n- x\n- {k: v}\n",
         NewValue::list({NewValue::str("x"), dict_of({{NewValue::str("k"), NewValue::str("v")}})})},
        // A subtree that defines an anchor an alias uses stays, as it is.
        {"a: {b: &x 1}\nc: *x\n", dict_of({{NewValue::str("b"), NewValue::integer_value(1)}})},
        // An alias holds its definition's data.
        {"b: &x 1\na: *x\n", NewValue::integer_value(1)},
        {"b: &x [1, &y {k: v}]\na: [*x, *y]\n",
         NewValue::list({NewValue::list({NewValue::integer_value(1),
                                         dict_of({{NewValue::str("k"), NewValue::str("v")}})}),
                         dict_of({{NewValue::str("k"), NewValue::str("v")}})})},
    };
    // A mapping that merge keys fill reads as its entries and theirs.
    const struct {
        // Merge keys count as the entries they bring in. Own entries win over merged ones: "j" is
        // 0, not the 2 that "*m" carries.
        const char* text;
        NewValue value;
    } merged[] = {
        {"a: {<<: {k: 1}}\n", dict_of({{NewValue::str("k"), NewValue::integer_value(1)}})},
        {"m: &m {k: 1, j: 2}\na:\n  <<: [*m, {z: 3}]\n  j: 0\n",
         dict_of({{NewValue::str("j"), NewValue::integer_value(0)}, {NewValue::str("k"), NewValue::integer_value(1)},
                  {NewValue::str("z"), NewValue::integer_value(3)}})},
    };
    // The merged cases are run only through set_node_value.
    for (const auto& c : merged) {
        DocumentState state = load(c.text);
        const std::string before = snapshot(state);
        ASSERT_TRUE(set_value("a", c.value)(state).ok()) << c.text;
        EXPECT_EQ(snapshot(state), before) << c.text;
    }
    // Each case is tried both as an assignment and as a set, each on a fresh state, and neither
    // may change a byte or a mark.
    for (const auto& c : same) {
        for (const Edit& edit : {assign("a", c.value), set_value("a", c.value)}) {
            DocumentState state = load(c.text);
            const std::string before = snapshot(state);
            ASSERT_TRUE(edit(state).ok()) << c.text;
            EXPECT_EQ(snapshot(state), before) << c.text;
        }
    }
    // The same data by another reading, or by no reading at all, is
    // another value: these are written.
    const struct {
        // Equal-looking data read another way counts as a change. Examples are 1 against 1.0 or
        // "1", true against 1, 0.0 against -0.0, '' against null, another item or key order,
        // another merged value, and a string against a node tagged !!int.
        const char* text;
        NewValue value;
    } other[] = {
        {"a: 1\n", NewValue::floating(1.0)},
        {"a: 1\n", NewValue::str("1")},
        {"a: true\n", NewValue::integer_value(1)},
        {"a: 0.0\n", NewValue::floating(-0.0)},
        {"a: ''\n", NewValue::none()},
        {"a: [1, 2]\n", NewValue::list({NewValue::integer_value(2), NewValue::integer_value(1)})},
        {"a: {x: 1, y: 2}\n", dict_of({{NewValue::str("y"), NewValue::integer_value(2)},
                                            {NewValue::str("x"), NewValue::integer_value(1)}})},
        {"a: {<<: {k: 1}}\n", dict_of({{NewValue::str("k"), NewValue::integer_value(2)}})},
        {"b: &x 1\na: *x\n", NewValue::integer_value(2)},
        {"a: !!int x\n", NewValue::str("x")},
    };
    // Every one of these must mark the document as modified.
    for (const auto& c : other) {
        DocumentState state = load(c.text);
        ASSERT_TRUE(set_value("a", c.value)(state).ok()) << c.text;
        EXPECT_TRUE(document_modified(state.documents[0])) << c.text;
    }
}

// Under the YAML 1.1 rules the same is what those rules read.
TEST(EditSameValue, ReadByTheDocumentsRules) {
    // Under YAML 1.1, "0644" reads as octal 6*64+4*8+4 = 420, "yes" as true and "1_000" as 1000.
    // Setting those values changes nothing.
    DocumentState state = load("a: 0644\nb: yes\nc: 1_000\n");
    state.mode = resolver::ResolveMode::Yaml11;
    const std::string before = snapshot(state);
    ASSERT_TRUE(set_value("a", NewValue::integer_value(420))(state).ok());
    ASSERT_TRUE(set_value("b", NewValue::flag(true))(state).ok());
    ASSERT_TRUE(set_value("c", NewValue::integer_value(1000))(state).ok());
    EXPECT_EQ(snapshot(state), before);
    // The string "yes" is another value under these rules. It is written quoted so that it does
    // not read back as true.
    ASSERT_TRUE(set_value("b", NewValue::str("yes"))(state).ok());
    EXPECT_EQ(serialize_document(state), "a: 0644\nb: \"yes\"\nc: 1_000\n");
}

// A replaced scalar keeps the form it was written in where the new value
// reads back as itself in it; otherwise the new value's own form.
TEST(EditKeepsForm, ScalarStyleAndIntegerBase) {
    // Each case gives the text, the new value, whether YAML 1.1 rules apply, and the full text
    // expected after the edit.
    const struct {
        const char* text;
        NewValue value;
        bool yaml11;
        const char* written;
    } cases[] = {
        {"image: \"nginx:1.0\"\n", NewValue::str("nginx:1.1"), false, "image: \"nginx:1.1\"\n"},
        {"v: '1.0'  # c\n", NewValue::str("1.1"), false, "v: '1.1'  # c\n"},
        {"v: 'x'\n", NewValue::str("it's"), false, "v: 'it''s'\n"},
        {"v: \"x\"\n", NewValue::str("two\nlines"), false, "v: \"two\\nlines\"\n"},
        // Single quotes cannot carry a line break or a control character.
        {"v: 'x'\n", NewValue::str("two\nlines"), false, "v: \"two\\nlines\"\n"},
        // Not a string: the quotes would make it one.
        {"v: \"x\"\n", NewValue::integer_value(5), false, "v: 5\n"},
        {"v: 'x'\n", NewValue::none(), false, "v:\n"},
        {"v: plain\n", NewValue::str("other"), false, "v: other\n"},
        {"v: plain\n", NewValue::str("123"), false, "v: \"123\"\n"},
        {"v: plain\n", NewValue::str("yes"), false, "v: \"yes\"\n"},
        // Plain stays plain where a new string would be quoted only for the
        // readers that mistake an indicator or a tab.
        {"v: -c\n", NewValue::str("-cx"), false, "v: -cx\n"},
        {"v: :day\n", NewValue::str(":year"), false, "v: :year\n"},
        {"v: a\tb\n", NewValue::str("c\td"), false, "v: c\td\n"},
        {"v: 1\n", NewValue::str("-x"), false, "v: -x\n"},
        {"v: -c\n", NewValue::str("- c"), false, "v: \"- c\"\n"},
        // Block scalars keep indicator and chomping where the text ends as
        // the chomping has it.
        {"v: >-\n  folded\n", NewValue::str("new text"), false, "v: >-\n  new text\n"},
        {"v: |-\n  a\n", NewValue::str("b\nc"), false, "v: |-\n  b\n  c\n"},
        {"v: |  # keep\n  a\n", NewValue::str("b\n"), false, "v: |  # keep\n  b\n"},
        {"v: |\n  a\n", NewValue::str("one line"), false, "v: one line\n"},
        {"v: |\n  a\n", NewValue::str(""), false, "v: \"\"\n"},
        {"v: |\n  a\n", NewValue::integer_value(1), false, "v: 1\n"},
        // Integers keep their base.
        {"m: 0x1F\n", NewValue::integer_value(32), false, "m: 0x20\n"},
        {"m: 0XFF\n", NewValue::integer_value(32), false, "m: 32\n"},
        {"m: 0xAB\n", NewValue::integer_value(255), false, "m: 0xFF\n"},
        {"m: 0o17\n", NewValue::integer_value(8), false, "m: 0o10\n"},
        {"m: 0x1F\n", NewValue::integer_value(-5), false, "m: -5\n"},
        {"m: 0x1F\n", NewValue::floating(2.5), false, "m: 2.5\n"},
        {"m: 017\n", NewValue::integer_value(8), false, "m: 8\n"},
        {"m: 0644\n", NewValue::integer_value(493), true, "m: 0755\n"},
        {"m: -0x1f\n", NewValue::integer_value(-32), true, "m: -0x20\n"},
        {"m: 0b101\n", NewValue::integer_value(6), true, "m: 0b110\n"},
    };
    // A new scalar keeps the old one's style, base or block indicators where the result reads back
    // as the new value. For example, 0x1F set to 32 writes 0x20 and 0644 set to 493 writes 0755.
    // "0XFF" and "017" are not kept: the first falls back to 32, and under YAML 1.2 rules "017" to
    // 8.
    for (const auto& c : cases) {
        DocumentState state = load(c.text);
        if (c.yaml11) state.mode = resolver::ResolveMode::Yaml11;
        // The key to edit is the text's first character, except for the one case whose key is
        // "image".
        ASSERT_TRUE(set_value(c.text[0] == 'i' ? "image" : std::string(1, c.text[0]), c.value)(state).ok()) << c.text;
        EXPECT_EQ(serialize_document(state), c.written) << c.text;
    }
}

// Edits next to text that would take in what they write: the text
// written reads back as the edited documents.
TEST(EditWrites, WhatIsAroundTheEditDoesNotTakeItIn) {
    // Comment lines above the second document's "---" after a root block
    // scalar whose lines stand at the left margin would be more of them.
    {
        // The root block scalar holds "-," at the left margin. A comment written above the second
        // document must not become one more of its lines.
        const char* text = "|\n-,\n--- !\n";
        DocumentState state = load(text);
        ASSERT_TRUE(set_node_comment_before(state, NodeAddress{1, {}}, "c").ok());
        const std::string written = serialize_document(state);
        const DocumentState again = load(written);
        // The written text must still read as two documents, the scalar's text unchanged, and the
        // comment as the head of the second, given with its blank.
        ASSERT_EQ(again.documents.size(), 2u) << written;
        EXPECT_EQ(again.documents[0].text(), "-,\n") << written;
        EXPECT_EQ(again.documents[1].comments.head(), std::vector<std::string>{" c"}) << written;
        // After "..." the document has ended: they go above the marker.
        DocumentState ended = load("|\n-,\n...\n--- !\n");
        ASSERT_TRUE(set_node_comment_before(ended, NodeAddress{1, {}}, "c").ok());
        EXPECT_EQ(serialize_document(ended), "|\n-,\n...\n# c\n--- !\n");
        // Below the "---" too.
        DocumentState below = load("|\n-,\n---\n!!map\nk:   1\n");
        ASSERT_TRUE(set_node_comment_before(below, NodeAddress{1, path_from("k")}, "c").ok());
        EXPECT_EQ(serialize_document(below), "|\n-,\n---\n!!map\n# c\nk:   1\n");
    }
    // A value right after the ":" of a pair in a flow sequence, where only a
    // flow collection may stand without a blank before it.
    const struct {
        // "[a:{b: c}]" has no blank after the ":". A scalar, an anchor or a null written there
        // needs a blank before it, so these edits write one.
        const char* text;
        Edit edit;
        const char* written;
    } cases[] = {
        {"[a:{b: c}]\n", set_value("[0]/a", NewValue::str("x")), "[a: x]\n"},
        {"[a:{b: c}]\n", set_anchor("[0]/a", "n"), "[a: &n {b: c}]\n"},
        {"{\"a\":[1]}\n", set_value("a", NewValue::integer_value(2)), "{\"a\": 2}\n"},
        {"[a:{b: c}]\n", set_value("[0]/a", NewValue::none()), "[a: null]\n"},
    };
    // Each case starts from a fresh state and compares the full written text.
    for (const auto& c : cases) {
        DocumentState state = load(c.text);
        ASSERT_TRUE(c.edit(state).ok()) << c.text;
        EXPECT_EQ(serialize_document(state), c.written) << c.text;
    }
}

}  // namespace
}  // namespace quillmere::roundtrip
