// The round-trip emitter on hand-built trees: the exact text of each rule,
// and that the plain road reads the text back as the tree's data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roundtrip/emitter.h"
#include "roundtrip/serialize.h"
#include "support/yaml_nodes.h"
#include "support/value_text.h"

namespace quillmere::roundtrip {
namespace {

using namespace quillmere::testing;

// Hand-built YamlNode trees go through the round-trip emitter, and the output is checked two ways:
// the exact text, and the data that the plain decoder reads back from it. Each Case pairs a tree
// with both expectations and a null style. check renders the tree and then decodes the result, so
// a row passes only when layout and meaning agree. Small builders make the kinds of node the
// emitter treats differently: modified block scalars, nodes with a source span, and assigned
// nulls. Later tests cover several documents in one stream, include files looked up by index in a
// table of read texts, and a tree 100000 levels deep.
constexpr auto Block = CollectionStyle::Block;
constexpr auto Flow = CollectionStyle::Flow;

// One row for check. null_style defaults to Empty, so only rows that test another null style name
// one.
struct Case {
    const char* name;
    YamlNode root;
    const char* text;      // the emitted text
    const char* data;      // what decoding the text gives
    NullStyle null_style = NullStyle::Empty;
};

// Gives each case a fresh string, because render_document writes into out instead of returning
// text.
std::string render(const YamlNode& root, NullStyle style) {
    std::string out;
    render_document(out, style, root);
    return out;
}

// SCOPED_TRACE tags any failure with the row's name, and the decode check streams the emitted
// text, so a wrong read-back shows what was actually written.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = render(c.root, c.null_style);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(decode_to_text(text), c.data) << text;
    }
}

// A one-pair mapping with a plain key. Most rows use it to put the node under test in value
// position, as "k: ...".
YamlNode kv(std::string key, YamlNode value) { return map({{plain(std::move(key)), std::move(value)}}); }

// Marking the scalar modified makes the emitter build block text from the value; the with_raw
// scalars in the unchanged-scalar test reuse their source text instead.
YamlNode literal(std::string text) { return modified(scalar(std::move(text), ScalarStyle::Literal)); }
YamlNode folded(std::string text) { return modified(scalar(std::move(text), ScalarStyle::Folded)); }

// A node as the composer gives it: with a place in the source.
YamlNode read_from_source(YamlNode node) {
    // A span makes the emitter treat the node as read from the source; such plain texts keep their
    // plain style in flow, as "source texts keep theirs" shows.
    node.span = Span{0, 0, 1, 1};
    return node;
}

YamlNode synthetic_null() {
    YamlNode node = YamlNode::null();
    // Only nodes flagged synthetic follow the NullStyle. In "in a flow collection" under Tilde,
    // the parsed null prints "null" while the synthetic one prints "~".
    node.synthetic = true;
    return node;
}

// Every kind of comment, the chosen styles, and a block scalar's raw source should survive one
// rendering unchanged.
TEST(RoundTripEmitter, KeepsCommentsStylesAndBlockScalarText) {
    YamlNode root = map({{with_head(plain("a"), {"top"}),
                          with_inline(seq({plain("1"), plain("2")}, Flow), "c", 2)},
                         {plain("b"), with_raw(scalar("x\ny", ScalarStyle::Literal), "|-\n  x\n  y")},
                         {with_head(plain("c"), {"", "two"}, 1), scalar("it's", ScalarStyle::SingleQuoted)},
                         {plain("d"), with_inline(scalar("q", ScalarStyle::DoubleQuoted), "", 0)}});
    // A foot comment on the root is written after its last entry, as the final "# end".
    root = with_foot(root, {"end"});
    // Trace: head {"", "two"} with 1 gives a blank line, a bare "#", then "# two". The inline "c"
    // with pad 2 sits two blanks after "]". An empty inline comment with pad 0 still gets one
    // blank before "#". Single quotes double the apostrophe in 'it''s'.
    check({{"layout", root,
            "# top\na: [1, 2]  # c\nb: |-\n  x\n  y\n\n#\n# two\nc: 'it''s'\nd: \"q\" #\n# end\n",
            "{\"a\": [1, 2], \"b\": \"x\\ny\", \"c\": \"it's\", \"d\": \"q\"}"}});
}

// A new block scalar picks its chomping from its trailing line breaks: none strips (|-), one clips
// (|), more keep (|+). An indentation indicator appears when the first line starts with a space.
// Text a block scalar cannot hold is written double-quoted instead.
TEST(RoundTripEmitter, BlockScalarsReadBackAsTheirText) {
    check({
        {"strip", kv("k", literal("a\nb")), "k: |-\n  a\n  b\n", "{\"k\": \"a\\nb\"}"},
        {"clip", kv("k", literal("a\nb\n")), "k: |\n  a\n  b\n", "{\"k\": \"a\\nb\\n\"}"},
        {"keep", kv("k", literal("a\nb\n\n\n")), "k: |+\n  a\n  b\n\n\n", "{\"k\": \"a\\nb\\n\\n\\n\"}"},
        {"empty", kv("k", literal("")), "k: |-\n", "{\"k\": \"\"}"},
        {"one line feed", kv("k", literal("\n")), "k: |+\n\n", "{\"k\": \"\\n\"}"},
        {"empty lines inside", kv("k", literal("\n\na\n\nb\n")), "k: |\n\n\n  a\n\n  b\n",
         "{\"k\": \"\\n\\na\\n\\nb\\n\"}"},
        {"leading space", kv("k", literal(" a\nb\n")), "k: |2\n   a\n  b\n", "{\"k\": \" a\\nb\\n\"}"},
        {"leading blank line of spaces", kv("k", literal("  \nb")), "k: |2-\n    \n  b\n", "{\"k\": \"  \\nb\"}"},
        {"as an item", seq({literal(" a\n")}), "- |4\n     a\n", "[\" a\\n\"]"},
        {"at the root", literal("a\n"), "|\n  a\n", "\"a\\n\""},
        {"folded lines", kv("k", folded("a b\nc\n")), "k: >\n  a b\n\n  c\n", "{\"k\": \"a b\\nc\\n\"}"},
        {"folded, more indented", kv("k", folded("a\n  b\nc")), "k: >-\n  a\n    b\n  c\n",
         "{\"k\": \"a\\n  b\\nc\"}"},
        {"folded, empty lines", kv("k", folded("a\n\nb\n")), "k: >\n  a\n\n\n  b\n", "{\"k\": \"a\\n\\nb\\n\"}"},
        {"folded, leading line feed", kv("k", folded("\na\n")), "k: >\n\n  a\n", "{\"k\": \"\\na\\n\"}"},
        {"control character", kv("k", literal("a\x01\n")), "k: \"a\\x01\\n\"\n", "{\"k\": \"a\x01\\n\"}"},
        {"carriage return", kv("k", literal("a\rb\n")), "k: \"a\\rb\\n\"\n", "{\"k\": \"a\\rb\\n\"}"},
        {"in a flow collection", kv("k", seq({literal("a\n")}, Flow)), "k: [\"a\\n\"]\n", "{\"k\": [\"a\\n\"]}"},
    });
}

// These scalars are not marked modified, so the emitter may copy their source text. The rows show
// where it must still change that text: line ends, indentation, indicators, or a chomping that no
// longer fits.
TEST(RoundTripEmitter, UnchangedBlockScalarsKeepTheirSourceText) {
    // Builds an unmodified literal scalar whose raw source text differs from the text the scalar
    // holds.
    const auto raw = [](const char* text, const char* source) {
        return with_raw(scalar(text, ScalarStyle::Literal), source);
    };
    // The folded counterpart: "folded as written" keeps the source's three lines even though the
    // value joins them into "a b c".
    const auto raw_folded = [](const char* text, const char* source) {
        return with_raw(scalar(text, ScalarStyle::Folded), source);
    };
    // In "indicator moved", the source |1 at the root becomes |2 under o. The parent now sits at
    // indentation 2, and the content lines move from 3 spaces to 6.
    check({
        {"verbatim", kv("k", raw("a\n", "|   # why\n      a\n")), "k: |   # why\n      a\n", "{\"k\": \"a\\n\"}"},
        // The scanner's end lies in the next line's indentation.
        {"next line's indentation", kv("o", kv("k", raw("a\n\n", "|+\n    a\n\n  "))), "o:\n  k: |+\n    a\n\n",
         "{\"o\": {\"k\": \"a\\n\\n\"}}"},
        {"folded as written", kv("k", raw_folded("a b c\n", ">\n  a\n  b\n  c\n")), "k: >\n  a\n  b\n  c\n",
         "{\"k\": \"a b c\\n\"}"},
        {"CR LF", kv("k", raw("a\nb\n", "|\r\n  a\r\n  b\r\n")), "k: |\n  a\n  b\n", "{\"k\": \"a\\nb\\n\"}"},
        // Too shallow for its new place: the lines move.
        {"shifted", kv("o", kv("k", raw("a\n b\n", "|\n a\n  b\n"))), "o:\n  k: |\n    a\n     b\n",
         "{\"o\": {\"k\": \"a\\n b\\n\"}}"},
        // An indentation indicator counts from the parent's indentation.
        {"indicator moved", kv("o", kv("k", raw("  x\n", "|1\n   x\n"))), "o:\n  k: |2\n      x\n",
         "{\"o\": {\"k\": \"  x\\n\"}}"},
        {"indicator kept", kv("k", raw("  x\n", "|1\n   x\n")), "k: |1\n   x\n", "{\"k\": \"  x\\n\"}"},
        // A last line that the end of the text cut off has no line break,
        // which clipping and keeping would take in once one follows it.
        {"clip cut off", kv("k", raw("x", "|\n  x")), "k: |-\n  x\n", "{\"k\": \"x\"}"},
        {"folded clip cut off", kv("k", raw_folded("x y", ">\n  x\n  y")), "k: >-\n  x y\n", "{\"k\": \"x y\"}"},
        {"keep cut off", kv("k", raw("x", "|+\n  x")), "k: |-\n  x\n", "{\"k\": \"x\"}"},
        {"strip cut off", kv("k", raw("x", "|-\n  x")), "k: |-\n  x\n", "{\"k\": \"x\"}"},
        // A changed scalar keeps its header comment.
        {"changed", kv("k", modified(raw("new\n", "|  # note\n  old\n"))), "k: |  # note\n  new\n",
         "{\"k\": \"new\\n\"}"},
    });
}

// Each row gives a value whose plain or single-quoted form would not read back, and expects double
// quotes with escapes instead. Block-context rows show where plain text still reads back and so
// keeps its style.
TEST(RoundTripEmitter, ScalarsThatTheirStyleCannotCarryAreDoubleQuoted) {
    // In "indicators", "-1" stays plain because a dash followed by no blank starts no item. "x:"
    // is quoted because a trailing colon would read as a key.
    check({
        {"plain line feed", kv("k", plain("a\nb")), "k: \"a\\nb\"\n", "{\"k\": \"a\\nb\"}"},
        {"single line feed", kv("k", scalar("a\nb", ScalarStyle::SingleQuoted)), "k: \"a\\nb\"\n",
         "{\"k\": \"a\\nb\"}"},
        // Characters that readers take for line breaks or drop are escaped.
        {"byte order mark", kv("k", plain("\xEF\xBB\xBFx")), "k: \"\\uFEFFx\"\n", "{\"k\": \"\xEF\xBB\xBFx\"}"},
        {"line breaks of YAML 1.1",
         kv("k", scalar("a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9", ScalarStyle::DoubleQuoted)),
         "k: \"a\\Nb\\Lc\\P\"\n", "{\"k\": \"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9\"}"},
        // Inside brackets ",", ":" and "?" need quotes, the last two for
        // readers of YAML 1.1.
        {"flow indicators", kv("k", seq({plain("a,b"), plain("c]"), plain("x:y"), plain("12:30"), plain("?x"),
                                         plain("a?")}, Flow)),
         "k: [\"a,b\", \"c]\", \"x:y\", \"12:30\", \"?x\", \"a?\"]\n",
         "{\"k\": [\"a,b\", \"c]\", \"x:y\", \"12:30\", \"?x\", \"a?\"]}"},
        // A text read from the source keeps its plain style there.
        {"source texts keep theirs",
         kv("k", seq({read_from_source(plain("x:y")), read_from_source(plain("http://x.org")),
                      read_from_source(plain("a?b"))}, Flow)),
         "k: [x:y, http://x.org, a?b]\n", "{\"k\": [\"x:y\", \"http://x.org\", \"a?b\"]}"},
        {"block context keeps questions", kv("k", plain("a?b")), "k: a?b\n", "{\"k\": \"a?b\"}"},
        {"block context keeps them", kv("k", plain("a,b")), "k: a,b\n", "{\"k\": \"a,b\"}"},
        {"block context keeps colons", kv("k", plain("x:y")), "k: x:y\n", "{\"k\": \"x:y\"}"},
        // A first entry read as a plain text starting with ":" keeps a blank
        // after the bracket.
        {"colon first", kv("k", seq({read_from_source(plain("::vector")), read_from_source(plain(":x"))}, Flow)),
         "k: [ ::vector, :x]\n", "{\"k\": [\"::vector\", \":x\"]}"},
        {"colon key first", kv("k", map({{read_from_source(plain(":a")), read_from_source(plain("b"))}}, Flow)),
         "k: { :a: b}\n", "{\"k\": {\":a\": \"b\"}}"},
        {"indicators", seq({plain("- x"), plain("#x"), plain("a: b"), plain("a #b"), plain("-1"), plain("x:")}),
         "- \"- x\"\n- \"#x\"\n- \"a: b\"\n- \"a #b\"\n- -1\n- \"x:\"\n",
         "[\"- x\", \"#x\", \"a: b\", \"a #b\", -1, \"x:\"]"},
    });
}

// A parsed null keeps its empty form in block context, while an assigned one follows the
// NullStyle. Tags, anchors, keys, the root, and head comments each force a written form, which the
// decode column confirms.
TEST(RoundTripEmitter, NullsFollowTheirOriginAndTheNullStyle) {
    // In "key", a null key is written "null", because an empty key needs "?". The tagged empty key
    // gets a blank before its colon, as in "!!str : w".
    check({
        {"parsed", kv("k", null_node()), "k:\n", "{\"k\": null}"},
        {"assigned, empty", kv("k", synthetic_null()), "k:\n", "{\"k\": null}"},
        {"assigned, keyword", kv("k", synthetic_null()), "k: null\n", "{\"k\": null}", NullStyle::Keyword},
        {"assigned, tilde", kv("k", synthetic_null()), "k: ~\n", "{\"k\": null}", NullStyle::Tilde},
        {"in a flow collection", seq({null_node(), synthetic_null()}, Flow), "[null, ~]\n", "[null, null]",
         NullStyle::Tilde},
        // A tagged empty node stays empty: "null" would make a string of it.
        {"tagged", kv("k", tagged(null_node(), "!!str")), "k: !!str\n", "{\"k\": \"\"}"},
        {"tagged in flow", seq({tagged(null_node(), "!!str"), plain("x")}, Flow), "[!!str , x]\n", "[\"\", \"x\"]"},
        {"anchored", seq({anchored(null_node(), "a"), alias("a")}), "- &a null\n- *a\n", "[null, null]"},
        {"item", seq({null_node(), plain("b")}), "-\n- b\n", "[null, \"b\"]"},
        {"key", map({{null_node(), plain("v")}, {tagged(null_node(), "!!str"), plain("w")}}),
         "null: v\n!!str : w\n", "{null: \"v\", \"\": \"w\"}"},
        {"root", null_node(), "null\n", "null"},
        {"tagged root", tagged(null_node(), "!!str"), "!!str\n", "\"\""},
        // An assigned null under a tag is empty in every style: "~" or
        // "null" would be a text under the tag.
        {"assigned under a tag", kv("k", tagged(synthetic_null(), "!t")), "k: !t\n", "{\"k\": !t(\"\")}"},
        {"assigned under a tag, tilde", kv("k", tagged(synthetic_null(), "!t")), "k: !t\n", "{\"k\": !t(\"\")}",
         NullStyle::Tilde},
        {"assigned under a tag, keyword", seq({tagged(synthetic_null(), "!t"), plain("x")}, Flow), "[!t , x]\n",
         "[!t(\"\"), \"x\"]", NullStyle::Keyword},
        // Below comments under its key a null is written out: nothing there
        // would leave a line of blanks.
        {"below comments", kv("k", with_head(synthetic_null(), {"c"})), "k:\n  # c\n  null\n", "{\"k\": null}"},
        {"below comments, tilde", kv("k", with_head(synthetic_null(), {"c"})), "k:\n  # c\n  ~\n", "{\"k\": null}",
         NullStyle::Tilde},
        {"parsed, below comments", kv("k", with_inline(with_head(null_node(), {"c"}), "d")), "k:\n  # c\n  null # d\n",
         "{\"k\": null}"},
    });
}

// Directive lines on a later root force "..." to close the document before, then "---" to open the
// new one, whatever explicit_start says.
TEST(RoundTripEmitter, ALaterDocumentWithDirectiveLinesStartsItself) {
    // The second root lost its "---" to an edit; its directive lines end
    // the document before and start its own.
    std::vector<YamlNode> roots{plain("a"), kv("b", plain("3"))};
    // Directive lines are stored verbatim, trailing comment included, and come out exactly as
    // stored.
    roots[1].mutable_directives() = {"%YAML 1.2", "%FOO bar # c"};
    std::string out;
    render_documents(out, NullStyle::Empty, roots);
    EXPECT_EQ(out, "a\n...\n%YAML 1.2\n%FOO bar # c\n---\nb: 3\n");
    // explicit_start adds nothing here: the directives already demand the "---", so the output is
    // the same.
    roots[1].explicit_start = true;
    out.clear();
    render_documents(out, NullStyle::Empty, roots);
    EXPECT_EQ(out, "a\n...\n%YAML 1.2\n%FOO bar # c\n---\nb: 3\n");
    // With no directives and no explicit start, a single "---" between the two roots is enough.
    roots[1].mutable_directives().clear();
    roots[1].explicit_start = false;
    out.clear();
    render_documents(out, NullStyle::Empty, roots);
    // With neither flag set, one "---" separates the roots and no "..." is written.
    EXPECT_EQ(out, "a\n---\nb: 3\n");
}

// The layout recorded on a block collection is honored: indentation of a nested sequence, a
// compact dash, a value pad, and where properties go.
TEST(RoundTripEmitter, BlockCollectionsKeepTheirLayout) {
    // The rows show the effect of the third argument to at: 2 gives "  - a" under the key, and 0
    // gives an indentless "- a".
    YamlNode indented = at(seq({plain("a")}), 1, 2);
    YamlNode indentless = at(seq({plain("a")}), 1, 0);
    YamlNode compact = seq({plain("a"), plain("b")});
    // compact puts the nested sequence's first item on its parent's dash line, as in "- - a". The
    // "not compact" row puts it on the next line.
    compact.comments.compact = true;
    // Empty collections are written in flow form, "[]" and "{}", even when they are block. A
    // mapping or block-scalar key needs an explicit "?" line.
    check({
        {"indentless", kv("k", indentless), "k:\n- a\n", "{\"k\": [\"a\"]}"},
        {"indented", kv("k", indented), "k:\n  - a\n", "{\"k\": [\"a\"]}"},
        {"compact", seq({compact, plain("c")}), "- - a\n  - b\n- c\n", "[[\"a\", \"b\"], \"c\"]"},
        {"not compact", seq({seq({plain("a")})}), "-\n  - a\n", "[[\"a\"]]"},
        {"mapping item", seq({map({{plain("a"), plain("1")}, {plain("b"), plain("2")}})}), "- a: 1\n  b: 2\n",
         "[{\"a\": 1, \"b\": 2}]"},
        {"block mapping key", map({{map({{plain("a"), plain("1")}}), plain("v")}}), "?\n  a: 1\n: v\n",
         "{{\"a\": 1}: \"v\"}"},
        {"block scalar key", map({{literal("a\n"), plain("v")}}), "? |\n  a\n: v\n", "{\"a\\n\": \"v\"}"},
        {"empty collections", map({{plain("a"), seq({})}, {plain("b"), seq({map({}, Block)})}}),
         "a: []\nb:\n- {}\n", "{\"a\": [], \"b\": [{}]}"},
        {"value pad", map({{plain("a"), [] {
                                // value_pad sets the blanks after the colon: 3 gives "a:   1".
                                YamlNode v = plain("1");
                                v.comments.value_pad = 3;
                                return v;
                            }()}}),
         "a:   1\n", "{\"a\": 1}"},
        {"properties", tagged(anchored(kv("k", tagged(anchored(seq({plain("x")}), "s"), "!t")), "m"), "!m"),
         "!m &m\nk: !t &s\n- x\n", "!m({\"k\": !t([\"x\"])})"},
        // A tag no tag token can hold is written verbatim, escaped.
        {"control character in a tag", kv("k", tagged(plain("v"), std::string("!\0t", 3))), "k: !<!%00t> v\n",
         "{\"k\": !<!%00t>(\"v\")}"},
    });
}

// Places where writing the tree naively would not read back.
TEST(RoundTripEmitter, PropertiesAndAliasesStayWithTheirNode) {
    // Even with compact set, a tagged sequence item starts on the next line. The row expects "-
    // !t" followed by "  - x".
    YamlNode nested = tagged(seq({plain("x")}), "!t");
    nested.comments.compact = true;
    // An alias key takes a blank before its colon, "*a : 2", because ":" can be part of an alias
    // name. The same holds inside a flow mapping.
    check({
        {"anchored mapping item", seq({anchored(map({{plain("x"), plain("1")}}), "a"), alias("a")}),
         "- &a\n  x: 1\n- *a\n", "[{\"x\": 1}, {\"x\": 1}]"},
        {"tagged sequence item", seq({nested}), "- !t\n  - x\n", "[!t([\"x\"])]"},
        {"alias key", map({{anchored(plain("k"), "a"), plain("1")}, {alias("a"), plain("2")}}), "&a k: 1\n*a : 2\n",
         "{\"k\": 1, \"k\": 2}"},
        {"alias key in flow", map({{plain("x"), anchored(plain("k"), "a")}, {plain("y"), map({{alias("a"), plain("2")}}, Flow)}}),
         "x: &a k\ny: {*a : 2}\n", "{\"x\": \"k\", \"y\": {\"k\": 2}}"},
    });
}

// Directive lines come before an explicit "---", and a %TAG handle expands in the decoded tag.
// Nodes from another source are written as their tag and argument rather than their contents.
TEST(RoundTripEmitter, DirectivesAndDirectiveNodes) {
    // The root needs a "---" because it carries directive lines.
    YamlNode root = kv("k", tagged(plain("v"), "!e!x"));
    root.mutable_directives() = {"%YAML 1.2", "%TAG !e! tag:example.com,2000:"};
    root.explicit_start = true;
    // The included mapping's head, inline, and foot comments belong to a.yaml. The "include" row
    // expects none of them in this document, only "!include a.yaml".
    YamlNode include = from_source(with_foot(with_inline(with_head(kv("in", plain("file")), {"file head"}), "i"),
                                             {"file foot"}),
                                   "!include", "a.yaml", 1);
    // "my #1.yaml" is quoted because " #" would start a comment in a plain argument.
    check({
        {"directive lines", root, "%YAML 1.2\n%TAG !e! tag:example.com,2000:\n---\nk: !e!x v\n",
         "{\"k\": tag:example.com,2000:x(\"v\")}"},
        {"include", map({{plain("k"), include}, {plain("s"), with_inline(from_source(plain("pw"), "!secret", "db"), "c")}}),
         "k: !include a.yaml\ns: !secret db # c\n", "{\"k\": !include(\"a.yaml\"), \"s\": !secret(\"db\")}"},
        {"in flow and in items", seq({seq({from_source(plain("x"), "!env_var", "HOME")}, Flow),
                                      from_source(plain("y"), "!include", "my #1.yaml", 2)}),
         "- [!env_var HOME]\n- !include \"my #1.yaml\"\n", "[[!env_var(\"HOME\")], !include(\"my #1.yaml\")]"},
    });
}

// No comment is lost. Each one moves to where reading it back gives it to the same node, even if
// that changes the layout.
TEST(RoundTripEmitter, CommentsAreNeverDropped) {
    // A flow mapping with comments on its keys, its values, and a nested flow sequence. Those
    // comments force it over several lines, each entry indented four spaces from the key.
    YamlNode flow = with_inline(map({{with_head(plain("a"), {"first"}), with_inline(plain("1"), "one", 2)},
                                     {plain("b"), with_inline(seq({with_head(plain("x"), {"inner"})}, Flow), "two")}},
                                    Flow),
                                "after");
    // The first key's head comment "key" must stay below the mapping's own inline comment
    // "mapping" after both move under the dash.
    YamlNode item_mapping = with_inline(map({{with_head(plain("a"), {"key"}), null_node()}, {plain("b"), plain("2")}}),
                                        "mapping");
    // In "head of a value", the value's head comment forces it onto its own line below "a:",
    // indented two spaces.
    check({
        {"head of a value", kv("a", with_head(plain("x"), {"c"})), "a:\n  # c\n  x\n", "{\"a\": \"x\"}"},
        {"flow collection", kv("k", flow),
         // The comment of a collection over several lines ends its first
         // line: after its closing bracket it would be the next node's.
         "k: { # after\n    # first\n    a: 1, # one\n    b: [ # two\n      # inner\n      x\n    ]\n  }\n",
         "{\"k\": {\"a\": 1, \"b\": [\"x\"]}}"},
        // The first item's comments go below its dash: above it they would
        // be the sequence's.
        {"mapping item", seq({item_mapping}), "-\n  # mapping\n  # key\n  a:\n  b: 2\n", "[{\"a\": null, \"b\": 2}]"},
        // After "key:", where reading it back gives the collection its
        // inline comment again; an item's stands above its dash.
        {"block value", kv("k", with_inline(seq({plain("x")}), "v")), "k: # v\n- x\n", "{\"k\": [\"x\"]}"},
        {"block value with properties", kv("k", with_inline(anchored(kv("a", plain("1")), "m"), "v", 3)),
         "k: &m   # v\n  a: 1\n", "{\"k\": {\"a\": 1}}"},
        // A document's block collection ends no line: its comment goes on a
        // line above it, below its head comments.
        {"block root", with_inline(with_head(anchored(kv("a", plain("1")), "r"), {"head"}), "root"),
         "# head\n# root\n&r\na: 1\n", "{\"a\": 1}"},
    });
}

// render_file_text writes an included node as a whole file: it restores the leading byte-order
// mark and keeps the file's head and foot comments around the mapping.
TEST(IncludedFiles, RenderedAsFilesOfTheirOwn) {
    // A mapping whose value is an assigned null, carrying the head and foot comments that belong
    // to its own file.
    YamlNode file = with_foot(with_head(map({{plain("a"), synthetic_null()}}), {"head"}), {"foot"});
    file.leading_bom = true;
    YamlNode root = from_source(file, "!include", "a.yaml", 1);
    EXPECT_EQ(render_file_text(root), "\xEF\xBB\xBF# head\na: null\n# foot\n");
}

// The texts table is indexed by include number, with 0 for the root. Include 3 has no read text
// (nullopt), so collect_include_texts renders it. collect_modified_includes returns a file only
// after a change inside it.
TEST(IncludedFiles, CollectedWhenChanged) {
    YamlNode b = from_source(kv("b", plain("2")), "!include", "b.yaml", 2);
    YamlNode a = from_source(map({{plain("inner"), b}, {plain("x"), plain("1")}}), "!include", "a.yaml", 1);
    YamlNode root = map({{plain("first"), a}, {plain("again"), from_source(kv("b", plain("2")), "!include", "b.yaml", 3)},
                         {plain("secret"), from_source(plain("s"), "!secret", "k")}});
    // Each optional text is what was read for that include number. nullopt means nothing was read
    // for that number.
    const std::vector<std::optional<std::string>> texts{"root", "a as read", "b as read", std::nullopt};
    std::vector<IncludeText> changed;
    collect_modified_includes(root, texts, changed);
    // With no change marked anywhere, nothing needs writing back.
    EXPECT_TRUE(changed.empty());

    std::vector<IncludeText> all;
    collect_include_texts(root, texts, all);
    // Include 3 has no read text, so its entry is rendered from the tree as "b: 2\n", while 1 and
    // 2 keep their read texts.
    EXPECT_EQ(all, (std::vector<IncludeText>{{1, "a as read"}, {2, "b as read"}, {3, "b: 2\n"}}));

    // A change inside b.yaml belongs to b.yaml only.
    root.pairs()[0].value.pairs()[0].value.pairs()[0].value.changes.add(quillmere::roundtrip::Change::Value);
    // Marking the !secret node changed adds nothing to either list: only includes are collected.
    root.pairs()[2].value.changes.add(quillmere::roundtrip::Change::Value);
    collect_modified_includes(root, texts, changed);
    EXPECT_EQ(changed, (std::vector<IncludeText>{{2, "b: 2\n"}}));
    all.clear();
    collect_include_texts(root, texts, all);
    // Include 2 is now rendered from the tree, replacing its read text, while 1 keeps "a as read"
    // and 3 is rendered as before.
    EXPECT_EQ(all, (std::vector<IncludeText>{{1, "a as read"}, {2, "b: 2\n"}, {3, "b: 2\n"}}));
    // A change in a.yaml writes a.yaml with its include as a directive.
    root.pairs()[0].value.pairs()[1].value.changes.add(quillmere::roundtrip::Change::Value);
    changed.clear();
    collect_modified_includes(root, texts, changed);
    EXPECT_EQ(changed, (std::vector<IncludeText>{{1, "inner: !include b.yaml\nx: 1\n"}, {2, "b: 2\n"}}));
}

// An include holds the first document of its file; written back, the file
// keeps the others, with their comments.
TEST(IncludedFiles, KeepTheirOtherDocuments) {
    // Four documents: the second ends with "...". The expected output drops that "..." since the
    // following "---" already starts the next document.
    const std::string text = "# one\na: 1\n---\n# two\nb: 2\n...\n---\n- c\n# end\n";
    // Only the first document is in the tree, with a changed to 5. The others come from the read
    // text, comments included.
    YamlNode first = from_source(kv("a", modified(plain("5"))), "!include", "many.yaml", 1);
    // The stored head comment " one" becomes "# one".
    first.comments.mutable_head() = {" one"};
    EXPECT_EQ(render_file_text(first, text), "# one\na: 5\n---\n# two\nb: 2\n---\n- c\n# end\n");
    // Index 1 holds many.yaml's read text, matching the include number passed to from_source.
    const std::vector<std::optional<std::string>> texts{"root", text};
    std::vector<IncludeText> changed;
    collect_modified_includes(map({{plain("k"), first}}), texts, changed);
    ASSERT_EQ(changed.size(), 1u);
    // The collector writes the same text render_file_text gives, so the file keeps its other
    // documents when collected.
    EXPECT_EQ(changed[0].second, render_file_text(first, text));
}

// A mapping nested 100000 levels deep, alternating between flow and block styles. The test passes
// only if rendering returns.
TEST(RoundTripEmitter, DeepTreesAreWritten) {
    YamlNode tree = plain("x");
    for (int i = 0; i < 100000; ++i) {
        std::vector<NodePair> pairs;
        pairs.push_back(NodePair{plain("k"), std::move(tree)});
        // i % 2 makes odd levels Block and even levels Flow, so each style nests inside the other.
        tree = YamlNode::mapping(std::move(pairs), i % 2 ? Block : Flow);
    }
    std::string out;
    render_document(out, NullStyle::Empty, tree);
    // Each level adds at least a key, so the output is longer than the depth.
    EXPECT_GT(out.size(), 100000u);
}

}  // namespace
}  // namespace quillmere::roundtrip
