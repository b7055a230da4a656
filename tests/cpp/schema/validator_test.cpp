// JSON Schema validation on hand-built trees: each keyword's messages,
// paths and positions, the order of violations, alias copies and merge
// keys. Schemas are written as YAML flow text and decoded.
#include <gtest/gtest.h>

#include <memory>

#include "decode/decoder.h"
#include "schema/instance.h"
#include "schema/validator.h"
#include "support/node_builder.h"

namespace quillmere::testing {
namespace {

using resolver::ResolveMode;
using schema::SchemaViolation;

// Keeps the schema text and its decoded documents together for one check. The text sits behind a
// unique_ptr so its characters stay at one heap address even if the Schema is moved. A plain
// string member could carry short text inside the object, where a move would leave the decoded
// views pointing at the old copy.
class Schema {
public:
    // Decoding is checked with EXPECT rather than ASSERT, because a constructor cannot return
    // early from the test. On failure, documents_ is left default-constructed, so value() may only
    // be called after a successful decode.
    explicit Schema(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {
        auto decoded = decode::decode_documents(*text_, {});
        EXPECT_TRUE(decoded.ok()) << *text_;
        // Moving out of the result hands over the documents, and the views they hold into *text_,
        // without copying them.
        if (decoded.ok()) documents_ = std::move(decoded).value();
    }
    // The schema is the first document of the text. Every schema in this file is a single flow
    // node, so there is exactly one.
    const Value& value() const { return documents_.documents.front(); }

private:
    std::unique_ptr<std::string> text_;  // the decoded values may view it
    decode::Documents documents_;
};

// Violations carry zero-based line and column, and the expected strings are one-based. For
// example, a node built at {3, 6} shows as "4:7".
std::string show(const SchemaViolation& v) {
    return v.message + " @ " + v.path + " " + std::to_string(v.line + 1) + ":" + std::to_string(v.column + 1);
}

// Maps each outcome to one string so that a case can be a single EXPECT_EQ. TooLarge keeps the
// violation's message and position behind a "too large: " prefix. Every other outcome, Valid
// included, reads "ok".
std::string first_violation(const YamlNode& tree, const char* schema_text, ResolveMode mode = ResolveMode::Core12) {
    const Schema schema(schema_text);
    const schema::SchemaCheck check = schema::validate_document(tree, schema.value(), mode);
    switch (check.outcome) {
        case schema::SchemaCheck::Outcome::Violation: return show(check.violation);
        case schema::SchemaCheck::Outcome::TooLarge: return "too large: " + show(check.violation);
        default: return "ok";
    }
}

// Calls validate_node directly so that every violation is collected, not just the first, in the
// order the validator produced them. The path string is built in place: the validator extends it
// while descending and must trim it back, which the check that it is still "$" afterwards
// enforces.
std::vector<std::string> all_violations(const YamlNode& tree, const char* schema_text) {
    const Schema schema(schema_text);
    schema::Violations violations;
    std::string path = "$";
    schema::validate_node(tree, schema.value(), path, ResolveMode::Core12, violations);
    EXPECT_EQ(path, "$");
    std::vector<std::string> shown;
    for (const SchemaViolation& v : violations.list()) shown.push_back(show(v));
    return shown;
}

// One row of a table test. The mode defaults to Core12, so only the rows that depend on how
// another resolve mode reads a scalar name one.
struct Case {
    const char* schema;
    YamlNode tree;
    const char* expected;
    ResolveMode mode = ResolveMode::Core12;
};

// The schema text is traced for each row, so a failing expectation says which row it came from.
// Rows keep running after a failure.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        EXPECT_EQ(first_violation(c.tree, c.schema, c.mode), c.expected);
    }
}

// Type names come from how the given mode resolves each scalar. Quoted scalars are strings, and
// plain "5.0" is a number but not an integer. Entries in a type list that are not strings are
// skipped. A "type" that is not a known name or a list checks nothing, and an empty list fails
// every value.
TEST(SchemaValidation, Types) {
    // Positioned at {2, 0}, so a violation on the whole mapping shows "3:1".
    const YamlNode mapping = map({{scalar("a", {2, 0}), scalar("1", {2, 3})}}, {2, 0});
    // The rows include an unresolvable alias meeting type 'null', and a tagged empty node read by
    // its tag as the empty string.
    run_cases({
        {"{type: integer}", scalar("5", {1, 4}), "ok"},
        {"{type: number}", scalar("5"), "ok"},
        {"{type: integer}", quoted("5", {1, 4}), "expected type integer, found string @ $ 2:5"},
        {"{type: string}", quoted("5"), "ok"},
        {"{type: integer}", scalar("5.0"), "expected type integer, found number @ $ 1:1"},
        {"{type: number}", scalar("5.0"), "ok"},
        {"{type: integer}", scalar("123456789012345678901234567890"), "ok"},
        {"{type: [string, 'null']}", mapping, "expected type string | null, found object @ $ 3:1"},
        {"{type: [string, 5, 'null']}", null_node(), "ok"},
        {"{type: []}", scalar("x"), "expected type , found string @ $ 1:1"},
        {"{type: 5}", scalar("x"), "ok"},
        {"{type: fraction}", scalar("x"), "ok"},
        {"{type: array}", seq({}), "ok"},
        {"{type: object}", seq({}), "expected type object, found array @ $ 1:1"},
        {"{type: 'null'}", scalar("~"), "ok"},
        {"{type: 'null'}", alias("nowhere", {0, 3}), "ok"},
        {"{type: boolean}", scalar("true"), "ok"},
        // The load's own resolve mode reads the scalars.
        {"{type: boolean}", scalar("yes"), "expected type boolean, found string @ $ 1:1"},
        {"{type: boolean}", scalar("yes"), "ok", ResolveMode::Yaml11},
        {"{type: boolean}", scalar("y"), "ok", ResolveMode::Yaml11},
        {"{type: boolean}", scalar("y"), "expected type boolean, found string @ $ 1:1", ResolveMode::Yaml11Compat},
        {"{type: boolean}", scalar("yes"), "ok", ResolveMode::Yaml11Compat},
        {"{type: integer}", scalar("010"), "expected type integer, found string @ $ 1:1"},
        {"{type: integer}", scalar("010"), "ok", ResolveMode::Yaml11},
        {"{type: integer}", tagged("!!int", quoted("42")), "ok"},
        {"{type: string}", tagged("!!str", scalar("42")), "ok"},
        {"{type: string}", tagged("!custom", scalar("42")), "ok"},
        // An empty node under a tag is the empty text read by its tag.
        {"{type: string}", tagged("!!str", null_node()), "ok"},
        {"{type: string}", scalar("<<"), "ok"},
    });
}

// A tag as the composer records one whose spelling does not say what it
// names.
YamlNode expanded(std::string tag, std::string expansion, YamlNode node) {
    // Sets the tag's spelling and its expansion separately. The validator's reading follows the
    // expansion, so a tag can be spelled like a core tag while naming something else, or the
    // reverse.
    node = tagged(std::move(tag), std::move(node));
    node.mutable_tag_expansion() = std::move(expansion);
    return node;
}

TEST(SchemaValidation, TagsActByWhatTheyName) {
    // The handle spelling "!e!" is not a core shorthand, yet the expansion names the core int tag,
    // so "1" is read as an integer.
    const YamlNode core = expanded("!e!int", "tag:yaml.org,2002:int", scalar("1"));
    // Spelled like the core shorthand, but the expansion names a tag outside the core schema, so
    // the scalar is not read as an integer and counts as a string.
    const YamlNode custom = expanded("!!int", "tag:example.com,2000:int", scalar("1"));
    run_cases({
        {"{type: string}", core, "expected type string, found integer @ $ 1:1"},
        {"{type: integer}", custom, "expected type integer, found string @ $ 1:1"},
        {"{type: string}", expanded("!<tag:yaml.org,2002:str>", "tag:yaml.org,2002:str", scalar("1")), "ok"},
        // Through an alias, the copy of the definition keeps it.
        {"{items: {type: string}}", seq({anchored("a", core), alias("a", {1, 0})}),
         "expected type string, found integer @ $[0] 1:1"},
    });
}

// Enum and const compare resolved values, not text. 1 equals 1.0 and 0.0 equals -0.0, while false
// differs from 0, true from 1, '1' from 1, and .nan from itself. Mappings compare as key sets
// regardless of order, so an extra key breaks equality. An "enum" that is not a list constrains
// nothing.
TEST(SchemaValidation, EnumAndConst) {
    // A two-item sequence compared against const lists with integer or float second items.
    const YamlNode pair = seq({scalar("a"), scalar("1")});
    run_cases({
        {"{enum: [1, 2]}", scalar("1.0"), "ok"},
        {"{enum: [1.0, 2]}", scalar("1"), "ok"},
        {"{enum: [1, 2]}", scalar("3", {0, 2}), "value is not one of the allowed enum values @ $ 1:3"},
        {"{enum: []}", scalar("3"), "value is not one of the allowed enum values @ $ 1:1"},
        {"{enum: 3}", scalar("4"), "ok"},
        {"{enum: [~, x]}", null_node(), "ok"},
        {"{enum: [false]}", scalar("0"), "value is not one of the allowed enum values @ $ 1:1"},
        {"{enum: [1]}", scalar("true"), "value is not one of the allowed enum values @ $ 1:1"},
        {"{enum: ['1']}", scalar("1"), "value is not one of the allowed enum values @ $ 1:1"},
        {"{const: [a, 1]}", pair, "ok"},
        {"{const: [a, 1]}", seq({}), "value does not equal the required const @ $ 1:1"},
        {"{const: [a, 1.0]}", pair, "ok"},
        {"{const: {b: 2, a: 1}}", map({{scalar("a"), scalar("1")}, {scalar("b"), scalar("2")}}), "ok"},
        {"{const: {a: 1}}", map({{scalar("a"), scalar("2")}}), "value does not equal the required const @ $ 1:1"},
        {"{const: {a: 1}}", map({{scalar("a"), scalar("1")}, {scalar("b"), scalar("1")}}),
         "value does not equal the required const @ $ 1:1"},
        {"{const: .nan}", scalar(".nan"), "value does not equal the required const @ $ 1:1"},
        {"{const: 0.0}", scalar("-0.0"), "ok"},
        {"{const: ~}", scalar("null"), "ok"},
        // Integers compare by value, whatever their size or spelling.
        {"{const: 100000000000000000000}", scalar("+100000000000000000000"), "ok"},
        {"{const: 100000000000000000000}", scalar("1e20"), "ok"},
        {"{const: -9223372036854775808}", scalar("-9223372036854775808"), "ok"},
        {"{const: 1000000000000000000000}", scalar("1_000_000_000_000_000_000_000"), "ok", ResolveMode::Yaml11},
        {"{const: 604462909807314587353087}", tagged("!!int", scalar("0x7FFFFFFFFFFFFFFFFFFF")), "ok"},
    });
}

// Limits compare numerically, and messages print both numbers as shortest round-trip digits in
// plain decimal. For example, -2.5e-7 prints as -0.00000025. A limit that is NaN or a string, and
// an instance that is quoted, non-numeric or NaN, produce no violation.
TEST(SchemaValidation, Numbers) {
    run_cases({
        {"{minimum: 10}", scalar("5", {3, 6}), "value 5 is less than minimum 10 @ $ 4:7"},
        {"{minimum: 5}", scalar("5"), "ok"},
        {"{maximum: 4.5}", scalar("5"), "value 5 is greater than maximum 4.5 @ $ 1:1"},
        {"{exclusiveMinimum: 5}", scalar("5"), "value 5 is not greater than 5 @ $ 1:1"},
        {"{exclusiveMaximum: 5}", scalar("5"), "value 5 is not less than 5 @ $ 1:1"},
        {"{exclusiveMaximum: 5}", scalar("4.99"), "ok"},
        {"{exclusiveMinimum: 0.5}", scalar("0.0001"), "value 0.0001 is not greater than 0.5 @ $ 1:1"},
        {"{minimum: 0}", scalar("-2.5e-7"), "value -0.00000025 is less than minimum 0 @ $ 1:1"},
        // Shortest digits in plain decimal: never an exponent, nor the
        // exact binary expansion of the double.
        {"{maximum: 1e20}", scalar("1e23"),
         "value 100000000000000000000000 is greater than maximum 100000000000000000000 @ $ 1:1"},
        {"{maximum: 0.1}", scalar("0.30000000000000004"),
         "value 0.30000000000000004 is greater than maximum 0.1 @ $ 1:1"},
        // Big integers: read as floats, a leading '+' or the 1.1
        // underscores included.
        {"{maximum: 10}", scalar("+100000000000000000000"),
         "value 100000000000000000000 is greater than maximum 10 @ $ 1:1"},
        {"{maximum: 10}", scalar("1_000_000_000_000_000_000_000"),
         "value 1000000000000000000000 is greater than maximum 10 @ $ 1:1", ResolveMode::Yaml11},
        {"{minimum: 100000000000000000000}", scalar("5"), "value 5 is less than minimum 100000000000000000000 @ $ 1:1"},
        {"{minimum: 0}", scalar("-.inf"), "value -inf is less than minimum 0 @ $ 1:1"},
        {"{minimum: 0, maximum: 0}", scalar(".nan"), "ok"},
        {"{minimum: .nan}", scalar("5"), "ok"},
        {"{minimum: '10'}", scalar("5"), "ok"},
        {"{minimum: 10}", quoted("5"), "ok"},
        {"{minimum: 10}", scalar("x"), "ok"},
    });
}

// String lengths count code points rather than bytes. Length limits only need to be numbers with
// integral values: 2.0 acts as 2, 2.5 is skipped, and -1 makes even the empty string too long.
// Length keywords do not apply to numbers, and item counts do not apply to mappings.
TEST(SchemaValidation, Lengths) {
    run_cases({
        // Five code points, six bytes.
        {"{maxLength: 3}", quoted("h\xC3\xA9llo", {0, 5}), "string is longer than maxLength 3 @ $ 1:6"},
        {"{maxLength: 5}", quoted("h\xC3\xA9llo"), "ok"},
        {"{minLength: 2.0}", quoted("a"), "string is shorter than minLength 2 @ $ 1:1"},
        {"{minLength: 2.5}", quoted("a"), "ok"},
        {"{minLength: 2}", scalar("5"), "ok"},
        {"{minLength: 1}", quoted(""), "string is shorter than minLength 1 @ $ 1:1"},
        {"{maxLength: -1}", quoted(""), "string is longer than maxLength -1 @ $ 1:1"},
        {"{maxLength: 1e300}", quoted("abc"), "ok"},
        {"{minItems: 2}", seq({scalar("1")}), "array has fewer than minItems 2 @ $ 1:1"},
        {"{maxItems: 0}", seq({scalar("1")}), "array has more than maxItems 0 @ $ 1:1"},
        {"{maxItems: 1}", map({{scalar("a"), scalar("1")}, {scalar("b"), scalar("1")}}), "ok"},
    });
}

// Shows where each kind of violation is reported. "required" points at the mapping, an additional
// property at its key, and a type failure at the value. Paths join mapping keys with "." and
// sequence indices with brackets.
TEST(SchemaValidation, ObjectsAndArrays) {
    // a: 1            (line 1)
    // c: x            (line 2)
    const YamlNode ac = map({{scalar("a", {0, 0}), scalar("1", {0, 3})}, {scalar("c", {1, 0}), scalar("x", {1, 3})}},
                            {0, 0});
    // items: [a, b, 3]
    const YamlNode items = map(
        {{scalar("items", {0, 0}), seq({scalar("a", {0, 8}), scalar("b", {0, 11}), scalar("3", {0, 14})}, {0, 7})}});
    // The "items" rows also show that an "items" list (the tuple form) leaves the sequence
    // unchecked here, while "items: false" rejects any element at that element's position.
    run_cases({
        {"{required: [a, b]}", ac, "missing required property 'b' @ $ 1:1"},
        {"{required: [a, 5, c]}", ac, "ok"},
        {"{required: [b]}", seq({}), "ok"},
        {"{properties: {a: {type: integer}}, additionalProperties: false}", ac,
         "additional property 'c' is not allowed @ $.c 2:1"},
        {"{properties: {a: {type: string}}}", ac, "expected type string, found integer @ $.a 1:4"},
        {"{additionalProperties: {type: integer}}", ac, "expected type integer, found string @ $.c 2:4"},
        {"{additionalProperties: true}", ac, "ok"},
        {"{properties: {c: false}}", ac, "value is not allowed (schema is false) @ $.c 2:4"},
        {"{properties: 5, additionalProperties: false}", ac, "additional property 'a' is not allowed @ $.a 1:1"},
        {"{properties: {items: {items: {type: string}}}}", items, "expected type string, found integer @ $.items[2] 1:15"},
        {"{items: [{type: string}]}", seq({scalar("1")}), "ok"},
        {"{items: false}", seq({}), "ok"},
        {"{items: false}", seq({scalar("1", {0, 1})}), "value is not allowed (schema is false) @ $[0] 1:2"},
        // Keys are inserted in paths as written; pairs with keys that are
        // not scalars are not checked.
        {"{additionalProperties: false}", map({{seq({}), scalar("1")}, {null_node(), scalar("1")}}), "ok"},
        {"{additionalProperties: false}", map({{quoted("a.b [0]", {0, 2}), scalar("1", {0, 9})}}),
         "additional property 'a.b [0]' is not allowed @ $.a.b [0] 1:3"},
        // A value left empty has no position of its own: its key's is used.
        {"{properties: {name: {type: string}}}", map({{scalar("name", {4, 2}), null_node()}}, {4, 2}),
         "expected type string, found null @ $.name 5:3"},
        {"{additionalProperties: false}", map({{scalar("name", {4, 2}), null_node()}}, {4, 2}),
         "additional property 'name' is not allowed @ $.name 5:3"},
        {"{additionalProperties: {allOf: [{not: {}}]}}", map({{scalar("name", {4, 2}), null_node()}}, {4, 2}),
         "value must not match the 'not' schema @ $.name 5:3"},
    });
}

// Combinators report at the instance itself, except allOf, which passes its first failing
// subschema's own violation through. Empty lists behave as the counts imply: allOf passes, while
// anyOf and oneOf (which matches 0) fail. A non-object operand of "not", and a top-level schema
// that is a list or has unknown keys, act as accepting everything.
TEST(SchemaValidation, Combinations) {
    run_cases({
        {"{allOf: [{type: integer}, {minimum: 10}]}", scalar("5"), "value 5 is less than minimum 10 @ $ 1:1"},
        {"{allOf: []}", scalar("5"), "ok"},
        {"{anyOf: [{type: string}, {minimum: 10}]}", scalar("5"), "value does not match any of the anyOf schemas @ $ 1:1"},
        {"{anyOf: [{type: string}, {minimum: 1}]}", scalar("5"), "ok"},
        {"{anyOf: []}", scalar("5"), "value does not match any of the anyOf schemas @ $ 1:1"},
        {"{oneOf: [{type: integer}, {minimum: 1}]}", scalar("5"),
         "value matches 2 of the oneOf schemas (exactly one required) @ $ 1:1"},
        {"{oneOf: [{type: integer}, {minimum: 10}]}", scalar("5"), "ok"},
        {"{oneOf: []}", scalar("5"), "value matches 0 of the oneOf schemas (exactly one required) @ $ 1:1"},
        {"{not: {type: integer}}", scalar("5"), "value must not match the 'not' schema @ $ 1:1"},
        {"{not: {type: string}}", scalar("5"), "ok"},
        {"{not: 5}", scalar("5"), "value must not match the 'not' schema @ $ 1:1"},
        {"false", scalar("5"), "value is not allowed (schema is false) @ $ 1:1"},
        {"true", scalar("5"), "ok"},
        {"{}", scalar("5"), "ok"},
        {"[{type: string}]", scalar("5"), "ok"},
        {"{x: {type: string}, 5: 1}", scalar("5"), "ok"},
    });
}

// A keyword that is not checked never fails a value; where it could have,
// the subschema only may match, and "anyOf", "oneOf" and "not" decide on
// that only what it settles.
TEST(SchemaValidation, KeywordsThatAreNotCheckedOnlyLoosen) {
    // A bare integer for rows about references and combinators.
    const YamlNode five = scalar("5");
    // Key at column 0 and value at column 5, so a violation on the value shows "1:6".
    const YamlNode one_key = map({{scalar("x-a", {0, 0}), scalar("1", {0, 5})}});
    // Key "a" at column 0 and value at column 3.
    const YamlNode a_one = map({{scalar("a", {0, 0}), scalar("1", {0, 3})}});
    // Items at columns 2 and 5. The quoted "x" at index 1 is where an integer check fails, shown
    // as "$[1] 1:6".
    const YamlNode list = seq({scalar("1", {0, 2}), quoted("x", {0, 5})});
    // These rows show that a subschema whose outcome rests on an unchecked keyword counts as
    // possibly matching. Under oneOf, possible matches do not add to the count, and under "not"
    // they do not make the operand match. Definite failures beside such keywords still count.
    run_cases({
        // "additionalProperties" beside patterns judges no key ...
        {"{patternProperties: {'^x-': {}}, additionalProperties: false}", one_key, "ok"},
        {"{patternProperties: {'^y-': {}}, additionalProperties: {type: string}}", one_key, "ok"},
        {"{patternProperties: {'^x-': {}}, properties: {x-a: {type: string}}, additionalProperties: false}", one_key,
         "expected type string, found integer @ $.x-a 1:6"},
        {"{oneOf: [{patternProperties: {'^x': {type: string}}}, {type: object}]}", one_key, "ok"},
        {"{oneOf: [{patternProperties: {'^x': {type: string}}}, {type: object}]}", map({}),
         "value matches 2 of the oneOf schemas (exactly one required) @ $ 1:1"},
        // ... unless there are none.
        {"{patternProperties: {}, additionalProperties: false}", one_key,
         "additional property 'x-a' is not allowed @ $.x-a 1:1"},
        // References: two branches that may match do not make two matches.
        {"{oneOf: [{$ref: '#/a'}, {$ref: '#/b'}]}", five, "ok"},
        {"{oneOf: [{$dynamicRef: '#a'}, {type: integer}]}", five, "ok"},
        {"{oneOf: [{$recursiveRef: '#'}, {$ref: '#/b', type: string}]}", five, "ok"},
        // What is checked beside a reference still fails.
        {"{oneOf: [{$ref: '#/a', type: string}, {$ref: '#/b', type: array}]}", five,
         "value matches 0 of the oneOf schemas (exactly one required) @ $ 1:1"},
        {"{oneOf: [{type: integer}, {minimum: 1}, {$ref: '#/c'}]}", five,
         "value matches 2 of the oneOf schemas (exactly one required) @ $ 1:1"},
        {"{oneOf: [{type: integer, description: d, title: t, default: 1}, {minimum: 1}]}", five,
         "value matches 2 of the oneOf schemas (exactly one required) @ $ 1:1"},
        {"{anyOf: [{type: string, format: email}, {type: integer, pattern: x}]}", five, "ok"},
        {"{anyOf: [{type: string, format: email}, {type: boolean, $ref: '#/a'}]}", five,
         "value does not match any of the anyOf schemas @ $ 1:1"},
        {"{not: {$ref: '#/a'}}", five, "ok"},
        {"{not: {type: integer, multipleOf: 2}}", five, "ok"},
        {"{not: {type: string, multipleOf: 2}}", five, "ok"},
        {"{not: {anyOf: [{uniqueItems: true}]}}", five, "ok"},
        {"{not: {oneOf: [{type: integer}, {if: {}, then: false}]}}", five, "ok"},
        {"{not: {not: {not: {$ref: '#/a'}}}}", five, "ok"},
        // A reference where the value does not go decides nothing.
        {"{not: {items: {$ref: '#/a'}}}", five, "value must not match the 'not' schema @ $ 1:1"},
        {"{not: {properties: {a: {$ref: '#/a'}}}}", a_one, "ok"},
        {"{not: {properties: {b: {$ref: '#/a'}}}}", a_one, "value must not match the 'not' schema @ $ 1:1"},
        // "items" beside "prefixItems" judges the items after the prefix.
        {"{prefixItems: [{type: integer}], items: {type: string}}", list, "ok"},
        {"{prefixItems: [{}], items: {type: integer}}", list, "expected type integer, found string @ $[1] 1:6"},
        {"{prefixItems: [{}, {}], items: false}", list, "ok"},
        {"{oneOf: [{prefixItems: [{type: string}]}, {type: array}]}", list, "ok"},
        {"{oneOf: [{items: [{type: string}]}, {type: array}]}", list, "ok"},
        {"{oneOf: [{unevaluatedItems: false}, {type: array}]}", list, "ok"},
        {"{oneOf: [{unevaluatedProperties: false}, {dependentSchemas: {a: false}}, {type: object}]}", a_one, "ok"},
        // An older draft's boolean exclusive limit, and a schema among types.
        {"{oneOf: [{maximum: 5, exclusiveMaximum: true}, {minimum: 5}]}", five, "ok"},
        {"{oneOf: [{maximum: 5, exclusiveMaximum: false}, {minimum: 5}]}", five,
         "value matches 2 of the oneOf schemas (exactly one required) @ $ 1:1"},
        {"{oneOf: [{type: [string, {}]}, {type: integer}]}", five, "ok"},
        {"{type: [string, {}]}", five, "ok"},
    });
}

// The order of violations follows keyword kind, not the order in which keys are written in the
// schema. Type comes first, then enum, const, required, and properties (taken in the instance's
// key order, each value giving type before enum), then allOf, anyOf and not.
TEST(SchemaValidation, ViolationsComeInAFixedOrder) {
    // {b: x, c: y} against a schema whose keys are written in reverse order.
    const YamlNode tree = map({{scalar("b", {0, 1}), scalar("x", {0, 4})}, {scalar("c", {0, 7}), scalar("y", {0, 10})}});
    // Here allOf yields one entry: maxLength does not apply to a mapping, and its second subschema
    // reports only the type mismatch. anyOf: [false] fails outright, and not: {} fails every
    // value.
    EXPECT_EQ(all_violations(tree, "{not: {}, anyOf: [false], allOf: [{maxLength: 0}, {minProperties: 9, type: array}],"
                                   " properties: {b: {type: integer}, c: {enum: [z], type: boolean}},"
                                   " required: [a], type: [array], const: 1, enum: [1]}"),
              (std::vector<std::string>{
                  "expected type array, found object @ $ 1:1",
                  "value is not one of the allowed enum values @ $ 1:1",
                  "value does not equal the required const @ $ 1:1",
                  "missing required property 'a' @ $ 1:1",
                  "expected type integer, found string @ $.b 1:5",
                  "expected type boolean, found string @ $.c 1:11",
                  "value is not one of the allowed enum values @ $.c 1:11",
                  "expected type array, found object @ $ 1:1",
                  "value does not match any of the anyOf schemas @ $ 1:1",
                  "value must not match the 'not' schema @ $ 1:1",
              }));
    // A keyword given twice counts once: the first.
    EXPECT_EQ(all_violations(scalar("5"), "{type: integer, type: string}"), std::vector<std::string>{});
}

// An alias is validated as a copy of the node its anchor was attached to. A violation about the
// alias as a whole is placed at the alias, while violations inside the copy keep the definition's
// positions.
TEST(SchemaValidation, AliasesAreCheckedAsTheirAnchoredNodes) {
    // base: &b {port: x}      (line 1)
    // use: *b                 (line 2)
    const YamlNode tree =
        map({{scalar("base", {0, 0}), anchored("b", map({{scalar("port", {0, 10}), scalar("x", {0, 16})}}, {0, 9}))},
             {scalar("use", {1, 0}), alias("b", {1, 5})}});
    // The alias stands at {1, 5}, so the mapping-level type failure shows "2:6".
    EXPECT_EQ(first_violation(tree, "{properties: {use: {type: array}}}"),
              "expected type array, found object @ $.use 2:6");
    EXPECT_EQ(first_violation(tree, "{properties: {use: {required: [host]}}}"),
              "missing required property 'host' @ $.use 2:6");
    // The failing "x" belongs to the definition at {0, 16}, hence "1:17", even though the path
    // runs through "use".
    EXPECT_EQ(first_violation(tree, "{properties: {use: {properties: {port: {type: integer}}}}}"),
              "expected type integer, found string @ $.use.port 1:17");
    // A resolvable alias is its target, not a null. This differs from the alias to an unknown
    // anchor in the Types rows, which met type 'null'.
    EXPECT_EQ(first_violation(tree, "{properties: {use: {type: 'null'}}}"),
              "expected type null, found object @ $.use 2:6");
}

// Anchors may be redefined. Each alias resolves to the latest anchor of that name written before
// it, judged at the alias's own place in the text.
TEST(SchemaValidation, AnAliasNamesTheLastDefinitionBeforeIt) {
    // - &a 1          - *a    - &a x     - *a     - &b [*a]   - &a y    - *b
    const YamlNode tree = seq({anchored("a", scalar("1")), alias("a", {1, 2}), anchored("a", quoted("x")),
                               alias("a", {3, 2}), anchored("b", seq({alias("a")})), anchored("a", quoted("y")),
                               alias("b", {6, 2})});
    // Index 2 is the first string (&a x). Nodes built without a position sit at the builder's
    // default, shown as 1:1.
    EXPECT_EQ(first_violation(tree, "{items: {type: [integer, array]}}"),
              "expected type integer | array, found string @ $[2] 1:1");
    // *b is [x]: the *a inside &b named x where it was written.
    EXPECT_EQ(first_violation(tree, "{items: {anyOf: [{type: integer}, {const: x}, {const: y}, {const: [x]}]}}"), "ok");
    // Without const y, item 5 (&a y) matches nothing. The earlier items pass, which confirms that
    // *b expanded to [x], not [y].
    EXPECT_EQ(first_violation(tree, "{items: {anyOf: [{type: integer}, {const: x}, {const: [x]}]}}"),
              "value does not match any of the anyOf schemas @ $[5] 1:1");
    // An alias inside its own anchored node names nothing yet.
    const YamlNode self = anchored("a", seq({alias("a", {0, 5})}));
    // The inner alias has no earlier definition to name, so it is treated as null and meets type
    // 'null'.
    EXPECT_EQ(first_violation(self, "{items: {type: 'null'}}"), "ok");
}

// Merge keys are resolved before validation. A "<<" whose value is an alias of a mapping
// contributes that mapping's pairs, and its key disappears. The second "<<", whose value is the
// scalar 5, merges nothing and stays an ordinary key.
TEST(SchemaValidation, MergeKeysAreAppliedFirst) {
    // base: &b {host: h}                       (line 1)
    // srv: {<<: *b, port: 1, <<: 5}            (line 2)
    const YamlNode tree = map(
        {{scalar("base", {0, 0}), anchored("b", map({{scalar("host", {0, 10}), scalar("h", {0, 16})}}, {0, 9}))},
         {scalar("srv", {1, 0}), map({{scalar("<<", {1, 6}), alias("b", {1, 10})},
                                      {scalar("port", {1, 14}), scalar("1", {1, 20})},
                                      {scalar("<<", {1, 23}), scalar("5", {1, 27})}},
                                     {1, 5})}});
    // Demands both host and port and forbids other keys, so the merged host is the first thing to
    // fail, on its type.
    const char* closed = "{properties: {srv: {required: [host, port],"
                         " properties: {host: {type: integer}, port: {}}, additionalProperties: false}}}";
    // The merged host keeps the position of its definition.
    EXPECT_EQ(first_violation(tree, closed), "expected type integer, found string @ $.srv.host 1:17");
    // Only the second "<<", at {1, 23}, is left as a key, so it is the additional property at
    // "2:24".
    EXPECT_EQ(first_violation(tree, "{properties: {srv: {properties: {host: {}, port: {}}, additionalProperties: false}}}"),
              "additional property '<<' is not allowed @ $.srv.<< 2:24");
    // host is satisfied through the merge, and the remaining "<<" key is declared, so nothing
    // fails.
    EXPECT_EQ(first_violation(tree, "{properties: {srv: {required: [host], properties: {'<<': {}}}}}"), "ok");
}

// Builds the nesting one level per loop pass, moving the previous node into a fresh one-item block
// sequence. Constructing 300000 levels therefore does not itself recurse.
YamlNode nested_lists(std::size_t depth) {
    YamlNode node = scalar("x");
    for (std::size_t i = 0; i < depth; ++i) {
        std::vector<YamlNode> items;
        items.push_back(std::move(node));
        node = YamlNode::sequence(std::move(items), CollectionStyle::Block);
    }
    return node;
}

// Validating this tree must not recurse once per level of the instance. The schema here reaches
// only three levels, where the item is still a sequence, not an integer.
TEST(SchemaValidation, DeepDocumentsStayOnTheStack) {
    // Still 300000 levels deep when the tree is destroyed at the end of the test.
    const YamlNode tree = nested_lists(300000);
    EXPECT_EQ(first_violation(tree, "{items: {items: {items: {type: integer}}}}"),
              "expected type integer, found array @ $[0][0][0] 1:1");
    // A schema as deep as the decoder allows, checked level by level.
    std::string deep;
    // Together with the two loops below, these build 990 nested "items" around a type check. The
    // violation path then holds 990 indices, so only its prefix is compared.
    for (int i = 0; i < 990; ++i) deep += "{items: ";
    deep += "{type: integer}";
    for (int i = 0; i < 990; ++i) deep += "}";
    EXPECT_NE(first_violation(tree, deep.c_str()).find("expected type integer, found array @ $[0][0]"),
              std::string::npos);
}

// Recurses through the expanded copy only. Its depth is a dozen levels here, far below the nesting
// of the deep-document test.
std::uint64_t count_nodes(const YamlNode& node) {
    std::uint64_t count = 1;
    if (node.is(roundtrip::NodeKind::Sequence))
        for (const YamlNode& item : node.items()) count += count_nodes(item);
    if (node.is(roundtrip::NodeKind::Mapping))
        for (const roundtrip::NodePair& pair : node.pairs()) count += count_nodes(pair.key) + count_nodes(pair.value);
    return count;
}

// The fully expanded tree would hold about 10^10 nodes. Expansion must stop at the node budget and
// record both the kind of cut and the first alias it cut.
TEST(SchemaInstance, AliasBombsAreCutAtTheBudget) {
    // a0: &a0 [x, x, x, x, x, x, x, x, x, x]
    // a1: &a1 [*a0 ten times] ... a9: &a9 [*a8 ten times]: 10^10 nodes.
    // The aliases of line n + 1 stand at columns 1, 2, ...
    std::vector<std::pair<YamlNode, YamlNode>> pairs;
    // a0 holds ten quoted leaves, so a0's sequence plus its leaves is 11 nodes.
    std::vector<YamlNode> leaves(10, quoted("x"));
    pairs.emplace_back(scalar("a0"), anchored("a0", seq(leaves)));
    for (int level = 1; level < 10; ++level) {
        std::vector<YamlNode> aliases;
        // Each alias of level n is placed at zero-based line n, column i, so the eighth alias of
        // a5 stands at {5, 7}.
        for (std::uint32_t i = 0; i < 10; ++i)
            aliases.push_back(alias("a" + std::to_string(level - 1), {static_cast<std::uint32_t>(level), i}));
        pairs.emplace_back(scalar("a" + std::to_string(level)), anchored("a" + std::to_string(level), seq(aliases)));
    }
    const YamlNode tree = map(std::move(pairs));
    // Alias targets are gathered over the single root, with expansion starting at depth 0 and a
    // fresh budget.
    const roundtrip::AliasTargets targets(std::span(&tree, 1), roundtrip::AliasTargets::Unpreceded::Nothing);
    schema::AliasBudget budget;
    const YamlNode copy = schema::expand_aliases_for_schema(tree, targets, 0, budget);
    // The node allowance counts down, and reaching 0 means it was spent completely.
    EXPECT_EQ(budget.nodes, 0u);
    // The copy stays near the 1000000-node allowance instead of approaching 10^10, because cut
    // aliases stand in as small nodes.
    EXPECT_LT(count_nodes(copy), 1'100'000u);
    // The aliases of a1 to a4 take 123,440 nodes, each *a4 111,111: the 8th
    // alias of a5 is the first that the budget cuts.
    EXPECT_EQ(budget.cut, schema::AliasBudget::Cut::Nodes);
    ASSERT_NE(budget.cut_alias, nullptr);
    // Zero-based {5, 7}, which the violation below shows one-based as "6:8".
    EXPECT_EQ(budget.cut_alias->span.line, 5u);
    EXPECT_EQ(budget.cut_alias->span.column, 7u);
    // What was cut is not judged: the document is refused whatever the
    // schema, even one that the nulls standing for the cut would meet.
    for (const char* schema_text : {"{}", "{properties: {a9: {items: {type: 'null'}}}}", "false"})
        EXPECT_EQ(first_violation(tree, schema_text),
                  "too large: its aliases expand to more than 1000000 nodes @ $ 6:8");
}

// Measures how many alias hops expansion follows before it stops. A chain of n links puts n + 1
// aliases between the last item and the scalar at &l0.
TEST(SchemaInstance, AliasChainsStopAfterAHundredSteps) {
    // &l0 x, &l1 [*l0], ..., &lN [*lN-1], *lN: the copy of *lN reaches the
    // scalar only through N aliases; the 101st becomes a null.
    auto chain = [](int n) {
        // The final alias is placed at {9, 0}, so a cut there shows as "10:1".
        std::vector<YamlNode> items;
        items.push_back(anchored("l0", quoted("x")));
        for (int i = 1; i <= n; ++i)
            items.push_back(anchored("l" + std::to_string(i), seq({alias("l" + std::to_string(i - 1))})));
        items.push_back(alias("l" + std::to_string(n), {9, 0}));
        return seq(std::move(items));
    };
    const YamlNode tree = chain(120);
    const roundtrip::AliasTargets targets(std::span(&tree, 1), roundtrip::AliasTargets::Unpreceded::Nothing);
    schema::AliasBudget budget;
    // Takes the expanded copy of the last item, the *l120 that heads the chain.
    YamlNode node = schema::expand_aliases_for_schema(tree, targets, 0, budget).items().back();
    int steps = 0;
    while (node.is(roundtrip::NodeKind::Sequence)) {
        // The child is moved out into a local before node is reassigned, because assigning node
        // directly from its own child would destroy the source during the move.
        YamlNode inner = std::move(node.items().front());
        node = std::move(inner);
        ++steps;
    }
    // Exactly 100 sequence levels are unwrapped before the null that stands for the cut.
    EXPECT_EQ(steps, 100);
    EXPECT_TRUE(node.is(roundtrip::NodeKind::Null));
    // The cut is recorded as depth rather than node count, since the chain copies only a few
    // hundred nodes.
    EXPECT_EQ(budget.cut, schema::AliasBudget::Cut::Depth);
    // The first alias of the document that the limit cut is *l100 inside
    // &l101, at the builder's default position. The last alias of chain(99)
    // follows 100 aliases in all, within the limit; that of chain(100), 101.
    EXPECT_EQ(first_violation(tree, "{}"), "too large: its aliases nest more than 100 deep @ $ 1:1");
    // With 99 links every alias stays within the limit, so no item is a null, and "not null" holds
    // for each item.
    EXPECT_EQ(first_violation(chain(99), "{items: {not: {type: 'null'}}}"), "ok");
    // With 100 links the inner aliases still fit, and only the final *l100, at {9, 0}, goes past
    // the limit.
    EXPECT_EQ(first_violation(chain(100), "{items: {not: {type: 'null'}}}"),
              "too large: its aliases nest more than 100 deep @ $ 10:1");
}

}  // namespace
}  // namespace quillmere::testing
