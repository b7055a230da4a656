/*
 * Checks a YAML instance, either a parsed tree or a decoded document, against a JSON Schema held
 * as a decoded Value. validate_document first builds a TreeInstance, an alias-free copy with
 * merges applied, and refuses it when the alias budget cut the copy. validate_at then reads one
 * schema object's keywords and runs a Checker, which recurses into children and subschemas through
 * descend and judge. A Walk shared by every level carries the path and index steps of the current
 * node. It also carries a flag for a check that needs key text a decoded value lost, and one for
 * keywords that are not checked. The steps let locate_violation find the reported node again in a
 * tree.
 */
#include "schema/validator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "common/stack_guard.h"
#include "encode/scalar_text.h"
#include "roundtrip/node_scalar.h"
#include "roundtrip/tree_merge.h"
#include "schema/instance.h"

namespace quillmere::schema {

namespace {

using resolver::ResolvedKind;
using resolver::ResolveMode;
using roundtrip::NodeKind;
using roundtrip::NodePair;

// ---------------------------------------------------------------- keywords

enum Keyword : std::uint8_t {
    // The values index Keywords::values; every enumerator before kKeywordCount gets a slot.
    kType,
    kEnum,
    kConst,
    kMinimum,
    kMaximum,
    kExclusiveMinimum,
    kExclusiveMaximum,
    kMinLength,
    kMaxLength,
    kRequired,
    kProperties,
    kAdditionalProperties,
    kMinItems,
    kMaxItems,
    kItems,
    kAllOf,
    kAnyOf,
    kOneOf,
    kNot,
    // Not checked, but they change what a checked keyword judges.
    kPatternProperties,
    kPrefixItems,
    // kUnfollowed shares this value, so it has no slot: read_keywords only raises a flag for it.
    kKeywordCount,
    // Not checked, and able to fail a value that every checked keyword
    // accepts: a schema that has one can only be said to "may match".
    kUnfollowed = kKeywordCount,
};

struct KeywordName {
    std::string_view name;
    Keyword keyword;
};

// Every keyword of the JSON Schema drafts that can fail a value, sorted by
// name for a binary search. Annotations ("title", "default", ...) and keys
// of no draft assert nothing and are left out.
constexpr std::array kKeywordTable = {
    KeywordName{"$dynamicRef", kUnfollowed},
    KeywordName{"$recursiveRef", kUnfollowed},
    KeywordName{"$ref", kUnfollowed},
    KeywordName{"additionalItems", kUnfollowed},
    KeywordName{"additionalProperties", kAdditionalProperties},
    KeywordName{"allOf", kAllOf},
    KeywordName{"anyOf", kAnyOf},
    KeywordName{"const", kConst},
    KeywordName{"contains", kUnfollowed},
    KeywordName{"contentEncoding", kUnfollowed},
    KeywordName{"contentMediaType", kUnfollowed},
    KeywordName{"contentSchema", kUnfollowed},
    KeywordName{"dependencies", kUnfollowed},
    KeywordName{"dependentRequired", kUnfollowed},
    KeywordName{"dependentSchemas", kUnfollowed},
    KeywordName{"disallow", kUnfollowed},
    KeywordName{"divisibleBy", kUnfollowed},
    KeywordName{"enum", kEnum},
    KeywordName{"exclusiveMaximum", kExclusiveMaximum},
    KeywordName{"exclusiveMinimum", kExclusiveMinimum},
    KeywordName{"extends", kUnfollowed},
    KeywordName{"format", kUnfollowed},
    KeywordName{"if", kUnfollowed},
    KeywordName{"items", kItems},
    KeywordName{"maxContains", kUnfollowed},
    KeywordName{"maxItems", kMaxItems},
    KeywordName{"maxLength", kMaxLength},
    KeywordName{"maxProperties", kUnfollowed},
    KeywordName{"maximum", kMaximum},
    KeywordName{"minContains", kUnfollowed},
    KeywordName{"minItems", kMinItems},
    KeywordName{"minLength", kMinLength},
    KeywordName{"minProperties", kUnfollowed},
    KeywordName{"minimum", kMinimum},
    KeywordName{"multipleOf", kUnfollowed},
    KeywordName{"not", kNot},
    KeywordName{"oneOf", kOneOf},
    KeywordName{"pattern", kUnfollowed},
    KeywordName{"patternProperties", kPatternProperties},
    KeywordName{"prefixItems", kPrefixItems},
    KeywordName{"properties", kProperties},
    KeywordName{"propertyNames", kUnfollowed},
    KeywordName{"required", kRequired},
    KeywordName{"type", kType},
    KeywordName{"unevaluatedItems", kUnfollowed},
    KeywordName{"unevaluatedProperties", kUnfollowed},
    KeywordName{"uniqueItems", kUnfollowed},
};

// find_keyword's lower_bound needs this order; the strict comparison also rejects duplicate names,
// and the static_assert turns a misplaced new entry into a build error.
constexpr bool table_is_sorted() {
    for (std::size_t i = 1; i < kKeywordTable.size(); ++i)
        if (!(kKeywordTable[i - 1].name < kKeywordTable[i].name)) return false;
    return true;
}
static_assert(table_is_sorted());

std::optional<Keyword> find_keyword(std::string_view name) {
    const auto* found = std::lower_bound(kKeywordTable.begin(), kKeywordTable.end(), name,
                                         [](const KeywordName& entry, std::string_view key) { return entry.name < key; });
    // Names match exactly and case-sensitively, so "Minimum" is no keyword and is ignored.
    if (found == kKeywordTable.end() || found->name != name) return std::nullopt;
    return found->keyword;
}

// The value of each keyword of a schema object: the first entry whose key
// is that String; entries with other keys are ignored. `unfollowed`: the
// object has a keyword that is not checked and could fail a value.
struct Keywords {
    // One slot per keyword below kKeywordCount, null when the schema object does not have it.
    std::array<const Value*, kKeywordCount> values{};
    bool unfollowed = false;
    const Value* operator[](Keyword k) const { return values[k]; }
};

Keywords read_keywords(const Value& schema) {
    Keywords keywords;
    for (const Pair& entry : schema.pairs()) {
        if (!entry.key.is(ValueKind::String)) continue;
        const std::optional<Keyword> keyword = find_keyword(entry.key.text());
        if (!keyword) continue;
        // Unchecked keywords keep no value; any one of them marks the whole object.
        if (*keyword == kUnfollowed) keywords.unfollowed = true;
        else if (!keywords.values[*keyword]) keywords.values[*keyword] = &entry.value;
    }
    return keywords;
}

const Value& untagged(const Value& value) {
    const Value* v = &value;
    while (v->is(ValueKind::Tagged)) v = &v->tagged_value().inner;
    return *v;
}

// ---------------------------------------------------------------- numbers

std::optional<double> parse_double(std::string_view digits) {
    double d = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    // The whole text must read, and from_chars reports digits beyond the double range as out of
    // range, so such a big integer has no number and the numeric checks pass it by.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return d;
}

// The instance as a float, for the numeric checks.
std::optional<double> instance_number(const InstanceValue& value) {
    switch (value.kind) {
        // Integers beyond 2^53 round to the nearest double here.
        case InstanceKind::Int: return static_cast<double>(value.integer);
        case InstanceKind::BigInt: return parse_double(value.digits);
        case InstanceKind::Float: return value.number;
        // Null, Bool, String, Array and Object instances have no number.
        default: return std::nullopt;
    }
}

// A numeric limit: an int, a big int that reads as a float, or a float.
std::optional<double> limit_number(const Value* limit) {
    if (!limit) return std::nullopt;
    switch (limit->kind()) {
        case ValueKind::Int: return static_cast<double>(limit->as_int());
        // A big integer limit is read as the nearest double; digits beyond the double range give
        // nothing, and that check is skipped.
        case ValueKind::BigInt: return parse_double(limit->text());
        case ValueKind::Float: return limit->as_float();
        default: return std::nullopt;
    }
}

// A length or count limit: an int, or a finite integral float (saturating).
std::optional<std::int64_t> limit_count(const Value* limit) {
    if (!limit) return std::nullopt;
    // A big integer limit gives nothing here, so its length or count check is skipped.
    if (limit->is(ValueKind::Int)) return limit->as_int();
    if (!limit->is(ValueKind::Float)) return std::nullopt;
    const double d = limit->as_float();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // 9223372036854775808.0 is 2^63, the first double past the int64 range: a maxLength of 1e19
    // becomes INT64_MAX, while 2.5 already gave nothing above.
    if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// The shortest digits that read back as the same double, in plain decimal
// notation: 5, 2.5, 0.0001, 100000000000000000000 for 1e20.
void append_number(std::string& out, double value) {
    if (std::isnan(value)) {
        // NaN and the infinities are written as words and never passed to append_float.
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    encode::append_float(out, value, encode::FloatLayout::Json);  // positional, ".0" on whole numbers
    // Only the number just appended can end the string, so this strips its ".0": 5.0 prints "5"
    // and 2.5 stays "2.5".
    if (out.ends_with(".0")) out.resize(out.size() - 2);
}

std::string number_message(std::string_view before, double value, std::string_view middle, double limit) {
    std::string message(before);
    // E.g. ("value ", 3, " is less than minimum ", 5) gives "value 3 is less than minimum 5".
    append_number(message, value);
    message += middle;
    append_number(message, limit);
    return message;
}

void append_integer(std::string& out, std::int64_t value) {
    char buffer[24];
    // 24 bytes hold any int64 in decimal, sign included, which takes at most 20 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::uint64_t code_points(std::string_view text) {
    std::uint64_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// ---------------------------------------------------------------- instance

// A node of the instance: a node of an alias-free tree, or a decoded value
// (a tagged value stands for the value inside it).
class InstanceNode {
public:
    // Exactly one of tree_ and value_ is set; a decoded value loses its tags here, and so does
    // each child wrapped by item, key or value.
    explicit InstanceNode(const YamlNode& node) : tree_(&node) {}
    explicit InstanceNode(const Value& value) : value_(&untagged(value)) {}

    // The tree node, or null for a decoded value.
    const YamlNode* tree() const { return tree_; }
    bool is_mapping() const { return tree_ ? tree_->is(NodeKind::Mapping) : value_->is(ValueKind::Mapping); }
    bool is_sequence() const { return tree_ ? tree_->is(NodeKind::Sequence) : value_->is(ValueKind::Sequence); }
    // Items of a sequence, pairs of a mapping.
    std::size_t size() const {
        if (tree_) return is_mapping() ? tree_->pairs().size() : tree_->items().size();
        return is_mapping() ? value_->pairs().size() : value_->items().size();
    }
    // i must be below size(); children are wrapped without bounds checks.
    InstanceNode item(std::size_t i) const {
        return tree_ ? InstanceNode(tree_->items()[i]) : InstanceNode(value_->items()[i]);
    }
    InstanceNode key(std::size_t i) const {
        return tree_ ? InstanceNode(tree_->pairs()[i].key) : InstanceNode(value_->pairs()[i].key);
    }
    InstanceNode value(std::size_t i) const {
        return tree_ ? InstanceNode(tree_->pairs()[i].value) : InstanceNode(value_->pairs()[i].value);
    }
    // Collections read as Array or Object only; their contents are reached through item, key and
    // value.
    InstanceValue read(ResolveMode mode) const { return tree_ ? instance_value(*tree_, mode) : instance_value(*value_); }

    // How the key of pair `i` takes part in "required", "properties" and
    // paths: a scalar key by its text as written; other keys not at all.
    enum class KeyText : std::uint8_t { Text, Skipped, Unknown };
    // text is set only when the result is Text.
    KeyText key_text(std::size_t i, std::string_view& text) const {
        if (tree_) {
            const YamlNode& key = tree_->pairs()[i].key;
            // In a tree, a key that is not a scalar, a collection or an empty null, is skipped.
            if (!key.is(NodeKind::Scalar)) return KeyText::Skipped;
            text = key.text();
            return KeyText::Text;
        }
        const Value& key = untagged(value_->pairs()[i].key);
        switch (key.kind()) {
            case ValueKind::String: text = key.text(); return KeyText::Text;
            case ValueKind::Sequence:
            case ValueKind::Mapping: return KeyText::Skipped;
            // A decoded number, bool or null no longer shows how it was written, so check_object
            // leaves the node undecided.
            default: return KeyText::Unknown;  // its text as written is gone
        }
    }

private:
    const YamlNode* tree_ = nullptr;
    const Value* value_ = nullptr;
};

// Where a mapping value is reported: a value left empty in the text
// ("key:" with nothing after it) is a null without a position of its own,
// so it is reported at its key.
const YamlNode& position_of(const NodePair& pair) {
    const YamlNode& value = pair.value;
    // An empty value's null has a default Span and end offset 0; a null written out, such as "~",
    // has a real span and keeps its own position.
    const bool placeholder = value.is(NodeKind::Null) && value.span == Span{} && value.end_offset == 0;
    return placeholder ? pair.key : value;
}

// ---------------------------------------------------------------- equality

bool integer_text_equals(std::int64_t integer, std::string_view digits) {
    std::string text;
    // Compares decimal spellings: 42 matches the digits "42" but not "0042".
    append_integer(text, integer);
    return text == digits;
}

bool instance_equals(const InstanceNode& node, const InstanceValue& value, const Value& schema_value,
                     ResolveMode mode);

bool node_equals(const InstanceNode& node, const Value& schema_value, ResolveMode mode) {
    return instance_equals(node, node.read(mode), schema_value, mode);
}

// Integers and floats meet as floats: an integer equals a float when,
// converted to a float, it compares equal. Integers compare by value.
bool number_equals(const InstanceValue& value, const Value& other) {
    switch (other.kind()) {
        case ValueKind::Int:
            if (value.kind == InstanceKind::Int) return value.integer == other.as_int();
            if (value.kind == InstanceKind::BigInt) return integer_text_equals(other.as_int(), value.digits);
            // A float instance against an int compares as doubles: 1.0 equals 1.
            return value.number == static_cast<double>(other.as_int());
        case ValueKind::BigInt:
            if (value.kind == InstanceKind::BigInt) return value.digits == other.text();
            if (value.kind == InstanceKind::Int) return integer_text_equals(value.integer, other.text());
            // A big integer outside the double range parses to nothing and equals no float.
            return parse_double(other.text()) == value.number;
        case ValueKind::Float:
            if (value.kind == InstanceKind::Float) return value.number == other.as_float();
            // An Int or BigInt instance against a float: 3 equals 3.0, and a big integer that does
            // not parse equals nothing.
            return instance_number(value) == other.as_float();
        default:
            return false;
    }
}

bool instance_equals(const InstanceNode& node, const InstanceValue& value, const Value& schema_value,
                     ResolveMode mode) {
    // Tags on the schema side are ignored, as InstanceNode ignores them on the instance side.
    const Value& other = untagged(schema_value);
    switch (value.kind) {
        case InstanceKind::Null: return other.is(ValueKind::Null);
        case InstanceKind::Bool: return other.is(ValueKind::Bool) && other.as_bool() == value.boolean;
        case InstanceKind::Int:
        case InstanceKind::BigInt:
        case InstanceKind::Float: return number_equals(value, other);
        case InstanceKind::String: return other.is(ValueKind::String) && other.text() == value.text;
        case InstanceKind::Array: {
            // Arrays match in length and item by item, in order.
            if (!other.is(ValueKind::Sequence) || other.items().size() != node.size()) return false;
            for (std::size_t i = 0; i < node.size(); ++i)
                if (!with_stack_guard([&] { return node_equals(node.item(i), other.items()[i], mode); })) return false;
            return true;
        }
        case InstanceKind::Object: {
            // Objects match when the pair counts agree and each instance pair finds a schema entry
            // whose key and value both equal it. Keys compare by resolved value, so a key written
            // 1 matches the schema key 1 but not the string "1".
            if (!other.is(ValueKind::Mapping) || other.pairs().size() != node.size()) return false;
            for (std::size_t i = 0; i < node.size(); ++i) {
                const InstanceNode key = node.key(i);
                const InstanceValue key_value = key.read(mode);
                bool found = false;
                for (const Pair& entry : other.pairs()) {
                    found = with_stack_guard([&] {
                        return instance_equals(key, key_value, entry.key, mode) &&
                               node_equals(node.value(i), entry.value, mode);
                    });
                    if (found) break;
                }
                if (!found) return false;
            }
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- checks

// What one validation shares from level to level: the instance path and
// the steps of the node being checked (extended for children and restored),
// whether the check cannot be decided on a decoded document, and whether
// a part of the schema that is not checked met the node, so that a check
// without violations means only that the node may match.
struct Walk {
    // path is the caller's string, extended in place and cut back after each child, so a child's
    // path costs no copy.
    Walk(std::string& path_, ResolveMode mode_) : path(path_), mode(mode_) {}
    std::string& path;
    ResolveMode mode;
    // The index of each child taken from the root: an item's index in a sequence, a pair's index
    // in a mapping.
    std::vector<std::uint64_t> steps;
    // Set when a decoded key's text is needed; every check stops once it is.
    bool undecided = false;
    // Raised by unchecked keywords and open verdicts; judge saves and restores it around each
    // subschema.
    bool unfollowed = false;
};

// What a subschema of "anyOf", "oneOf" or "not" makes of a node.
enum class Verdict : std::uint8_t { Fails, Matches, MayMatch };

// A violation of the node being checked, at `at` (null: no position).
SchemaViolation violation_at(const YamlNode* at, const Walk& walk, std::string message) {
    SchemaViolation violation;
    // Without a tree node the violation keeps only its message and path; steps are copied either
    // way, for locate_violation.
    if (at) violation = push_schema_violation(*at, walk.path, std::move(message));
    else {
        violation.message = std::move(message);
        violation.path = walk.path;
    }
    violation.steps = walk.steps;
    return violation;
}

void validate_at(const InstanceNode& node, const YamlNode* at, const Value& schema, Walk& walk, Violations& out);

// The checks of one schema object on one node, reported at `at` (a tree
// node: the node itself, or the key of an empty value; null for a decoded
// value, which has no position).
class Checker {
public:
    Checker(const InstanceNode& node, const YamlNode* at, const Keywords& keywords, Walk& walk, Violations& out)
        : node_(node), at_(at), keywords_(keywords), walk_(walk), out_(out), value_(node.read(walk.mode)) {}

    void run() {
        // Failures are pushed in this order and dropped once out is full, so a full out keeps
        // those of the earlier checks.
        check_type();
        check_enum();
        check_const();
        check_numbers();
        check_string();
        if (node_.is_mapping()) check_object();
        if (node_.is_sequence()) check_array();
        check_combinations();
    }

private:
    // Tree keys are never Unknown, so only a walk over a decoded value can become undecided.
    bool stopped() const { return out_.full() || walk_.undecided; }
    // A failure is placed at the node itself, or nowhere for a decoded value.
    void fail(std::string message) { fail_at(at_, std::move(message)); }
    void fail_at(const YamlNode* at, std::string message) {
        if (!stopped()) out_.push(violation_at(at, walk_, std::move(message)));
    }
    // A violation of a mapping value that is placed at its key.
    void fail_at_key(const YamlNode* key, std::string message) {
        if (stopped()) return;
        SchemaViolation violation = violation_at(key, walk_, std::move(message));
        // at_key lets locate_violation point at the key again.
        violation.at_key = true;
        out_.push(std::move(violation));
    }

    void check_type() {
        const Value* type = keywords_[kType];
        if (!type) return;
        if (type->is(ValueKind::String)) {
            // A single name fails with a message such as "expected type string, found integer".
            if (!schema_type_matches(type->text(), value_))
                fail("expected type " + std::string(type->text()) + ", found " + std::string(schema_type_name(value_)));
            return;
        }
        if (!type->is(ValueKind::Sequence)) {
            if (type->is(ValueKind::Mapping)) walk_.unfollowed = true;  // an old draft's schema as a type
            return;
        }
        bool other = false;
        for (const Value& name : type->items()) {
            // A name that matches ends the check at once; a non-name element is only remembered.
            if (!name.is(ValueKind::String)) other = true;
            else if (schema_type_matches(name.text(), value_)) return;
        }
        // No name matched, but a non-name element could still accept the value, so the node may
        // only match instead of failing.
        if (other) {
            walk_.unfollowed = true;  // the elements that are not names might accept it
            return;
        }
        std::string listed;
        bool first = true;
        for (const Value& name : type->items()) {
            if (!name.is(ValueKind::String)) continue;
            if (!first) listed += " | ";
            first = false;
            listed += name.text();
        }
        // E.g. [string, integer] on true fails with "expected type string | integer, found
        // boolean".
        fail("expected type " + listed + ", found " + std::string(schema_type_name(value_)));
    }

    void check_enum() {
        const Value* allowed = keywords_[kEnum];
        // A non-sequence enum is ignored; an empty one accepts nothing.
        if (!allowed || !allowed->is(ValueKind::Sequence)) return;
        for (const Value& candidate : allowed->items())
            if (instance_equals(node_, value_, candidate, walk_.mode)) return;
        fail("value is not one of the allowed enum values");
    }

    void check_const() {
        const Value* required = keywords_[kConst];
        if (required && !instance_equals(node_, value_, *required, walk_.mode))
            fail("value does not equal the required const");
    }

    void check_numbers() {
        const std::optional<double> number = instance_number(value_);
        // Only Int, BigInt and Float instances are limited; a quoted "5" resolves to a string and
        // is not.
        if (!number) return;
        const double x = *number;
        // Each limit is tested on its own, so one value can break several; a limit that is not a
        // number, such as a boolean, is skipped.
        if (const auto limit = limit_number(keywords_[kMinimum]); limit && x < *limit)
            fail(number_message("value ", x, " is less than minimum ", *limit));
        if (const auto limit = limit_number(keywords_[kMaximum]); limit && x > *limit)
            fail(number_message("value ", x, " is greater than maximum ", *limit));
        if (const auto limit = limit_number(keywords_[kExclusiveMinimum]); limit && x <= *limit)
            fail(number_message("value ", x, " is not greater than ", *limit));
        if (const auto limit = limit_number(keywords_[kExclusiveMaximum]); limit && x >= *limit)
            fail(number_message("value ", x, " is not less than ", *limit));
        // An older draft's boolean that makes "minimum" or "maximum" exclusive.
        for (const Keyword k : {kExclusiveMinimum, kExclusiveMaximum}) {
            // With minimum 5 and exclusiveMinimum true, 5 passes the inclusive test above though
            // that draft would fail it, so the node may only match.
            const Value* exclusive = keywords_[k];
            if (exclusive && exclusive->is(ValueKind::Bool) && exclusive->as_bool()) walk_.unfollowed = true;
        }
    }

    void check_string() {
        if (value_.kind != InstanceKind::String) return;
        // Length is in code points: "héllo" has length 5 and fails a minLength of 6.
        const auto length = static_cast<std::int64_t>(code_points(value_.text));
        if (const auto limit = limit_count(keywords_[kMinLength]); limit && length < *limit)
            fail(count_message("string is shorter than minLength ", *limit));
        if (const auto limit = limit_count(keywords_[kMaxLength]); limit && length > *limit)
            fail(count_message("string is longer than maxLength ", *limit));
    }

    void check_object() {
        const std::size_t count = node_.size();
        // A decoded key without its text cannot be judged here.
        std::string_view key;
        // All keys are screened before required, properties or additionalProperties is judged, so
        // an undecided object gets none of their violations.
        for (std::size_t i = 0; i < count; ++i) {
            if (node_.key_text(i, key) == InstanceNode::KeyText::Unknown) {
                walk_.undecided = true;
                return;
            }
        }
        if (const Value* required = keywords_[kRequired]; required && required->is(ValueKind::Sequence)) {
            for (const Value& name : required->items()) {
                // Names that are not strings are ignored; each missing name is a violation of its
                // own.
                if (!name.is(ValueKind::String) || has_key(name.text())) continue;
                fail("missing required property '" + std::string(name.text()) + "'");
            }
        }
        const Value* properties = keywords_[kProperties];
        if (properties && !properties->is(ValueKind::Mapping)) properties = nullptr;
        const Value* additional = keywords_[kAdditionalProperties];
        // The patterns are not checked, and which keys "additionalProperties"
        // judges depends on them: it judges none.
        if (const Value* patterns = keywords_[kPatternProperties];
            patterns && patterns->is(ValueKind::Mapping) && !patterns->pairs().empty()) {
            additional = nullptr;
            if (count > 0) walk_.unfollowed = true;
        }
        if (!properties && !additional) return;
        // The loop stops early once out is full or the walk is undecided.
        for (std::size_t i = 0; i < count && !stopped(); ++i) {
            // Keys that are not text, collections and empty keys, are judged by neither properties
            // nor additionalProperties.
            if (node_.key_text(i, key) != InstanceNode::KeyText::Text) continue;
            const YamlNode* tree = node_.tree();
            // In a tree the child is reported at position_of, so an empty value points at its key;
            // a decoded child has no position.
            const YamlNode* at = tree ? &position_of(tree->pairs()[i]) : nullptr;
            const std::size_t length = walk_.path.size();
            // The path grows by ".key": "$" becomes "$.name" for the key name.
            walk_.path += '.';
            walk_.path += key;
            walk_.steps.push_back(i);
            // A matching "properties" entry wins over additionalProperties; additionalProperties
            // true, or of any kind other than a mapping or false, accepts the value.
            if (const Value* schema = properties ? property_schema(*properties, key) : nullptr) {
                descend(node_.value(i), at, *schema);
            } else if (additional && additional->is(ValueKind::Mapping)) {
                descend(node_.value(i), at, *additional);
            } else if (additional && additional->is(ValueKind::Bool) && !additional->as_bool()) {
                // The mistake is the key: the violation points at it.
                fail_at_key(tree ? &tree->pairs()[i].key : nullptr,
                            "additional property '" + std::string(key) + "' is not allowed");
            }
            // Steps and path are restored, so the next key starts from this node's own.
            walk_.steps.pop_back();
            walk_.path.resize(length);
        }
    }

    void check_array() {
        const std::size_t count = node_.size();
        // Counts compare as int64: a minItems of 2.0 works like 2, and a negative limit never
        // fails.
        if (const auto limit = limit_count(keywords_[kMinItems]); limit && static_cast<std::int64_t>(count) < *limit)
            fail(count_message("array has fewer than minItems ", *limit));
        if (const auto limit = limit_count(keywords_[kMaxItems]); limit && static_cast<std::int64_t>(count) > *limit)
            fail(count_message("array has more than maxItems ", *limit));
        const Value* items = keywords_[kItems];
        // The items that "prefixItems" judges are not checked; "items"
        // judges those after them.
        std::size_t first = 0;
        if (const Value* prefix = keywords_[kPrefixItems]; prefix && prefix->is(ValueKind::Sequence)) {
            first = prefix->items().size();
            if (first > 0 && count > 0) walk_.unfollowed = true;
        }
        if (!items) return;
        if (items->is(ValueKind::Sequence)) {
            // An older draft's list of schemas, item by item: not checked.
            if (count > 0) walk_.unfollowed = true;
            return;
        }
        // E.g. prefixItems of two schemas and items {type: string} on [1, 2, "a"] check only index
        // 2, at path "$[2]".
        for (std::size_t i = first; i < count && !stopped(); ++i) {
            const InstanceNode item = node_.item(i);
            const std::size_t length = walk_.path.size();
            walk_.path += '[';
            append_integer(walk_.path, static_cast<std::int64_t>(i));
            walk_.path += ']';
            walk_.steps.push_back(i);
            // An item is reported at its own tree node; an items schema of false fails each item
            // checked.
            descend(item, item.tree(), *items);
            walk_.steps.pop_back();
            walk_.path.resize(length);
        }
    }

    // A subschema whose verdict is only "may match" decides nothing: "anyOf"
    // passes when a subschema can match; "oneOf" fails when none can, or
    // when two match for certain; "not" fails when its subschema matches
    // for certain. Where a verdict is left open, so is this node's.
    void check_combinations() {
        if (const Value* all = keywords_[kAllOf]; all && all->is(ValueKind::Sequence)) {
            // allOf's subschemas report straight into out, at this node's position.
            for (const Value& schema : all->items()) descend(node_, at_, schema);
        }
        if (const Value* any = keywords_[kAnyOf]; any && any->is(ValueKind::Sequence)) {
            Verdict best = Verdict::Fails;
            for (const Value& schema : any->items()) {
                // A Matches ends the search; a MayMatch is kept even when later subschemas fail.
                const Verdict verdict = judge(schema);
                if (verdict == Verdict::Fails) continue;
                best = verdict;
                if (verdict == Verdict::Matches) break;
            }
            if (best == Verdict::Fails) fail("value does not match any of the anyOf schemas");
            if (best == Verdict::MayMatch) walk_.unfollowed = true;
        }
        if (const Value* one = keywords_[kOneOf]; one && one->is(ValueKind::Sequence)) {
            std::int64_t matched = 0;
            std::int64_t may_match = 0;
            for (const Value& schema : one->items()) {
                const Verdict verdict = judge(schema);
                if (verdict == Verdict::Matches) ++matched;
                if (verdict == Verdict::MayMatch) ++may_match;
                if (stopped()) break;
            }
            // E.g. one certain match and one may-match neither fail nor pass for certain, since
            // the second might or might not match; the message counts certain matches only.
            if (matched > 1 || matched + may_match == 0) {
                std::string message = "value matches ";
                append_integer(message, matched);
                message += " of the oneOf schemas (exactly one required)";
                fail(std::move(message));
            } else if (may_match > 0) {
                walk_.unfollowed = true;
            }
        }
        if (const Value* negated = keywords_[kNot]) {
            // judge keeps the subschema's own failures out of the report; only its verdict counts
            // here.
            const Verdict verdict = judge(*negated);
            if (verdict == Verdict::Matches) fail("value must not match the 'not' schema");
            if (verdict == Verdict::MayMatch) walk_.unfollowed = true;
        }
    }

    static std::string count_message(std::string_view text, std::int64_t limit) {
        std::string message(text);
        append_integer(message, limit);
        return message;
    }

    bool has_key(std::string_view name) const {
        std::string_view key;
        for (std::size_t i = 0; i < node_.size(); ++i)
            if (node_.key_text(i, key) == InstanceNode::KeyText::Text && key == name) return true;
        return false;
    }

    static const Value* property_schema(const Value& properties, std::string_view key) {
        // The first entry with that string key wins.
        for (const Pair& entry : properties.pairs())
            if (entry.key.is(ValueKind::String) && entry.key.text() == key) return &entry.value;
        return nullptr;
    }

    void descend(const InstanceNode& node, const YamlNode* at, const Value& schema) {
        // Checked again because allOf and the child loops reach this after earlier failures.
        if (stopped()) return;
        with_stack_guard([&] { validate_at(node, at, schema, walk_, out_); });
    }

    // What `schema` makes of the node; what it fails on is not kept.
    Verdict judge(const Value& schema) {
        // trial collects the subschema's failures apart from out, so none of them is reported; any
        // failure at all makes it Fails.
        Violations trial(1);
        // Clearing the flag isolates the subschema: a MayMatch must come from it, not from
        // keywords met earlier on this node.
        const bool unfollowed = std::exchange(walk_.unfollowed, false);
        with_stack_guard([&] { validate_at(node_, at_, schema, walk_, trial); });
        const Verdict verdict = !trial.empty()      ? Verdict::Fails
                                : walk_.unfollowed ? Verdict::MayMatch
                                                   : Verdict::Matches;
        // Restores the flag; an undecided walk is left as set, so it still stops the caller.
        walk_.unfollowed = unfollowed;
        return verdict;
    }

    const InstanceNode& node_;
    const YamlNode* at_;
    const Keywords& keywords_;
    Walk& walk_;
    Violations& out_;
    const InstanceValue value_;
};

bool has_merge_keys(const YamlNode& node, ResolveMode mode) {
    // Whether any mapping below has a merge key under mode, so TreeInstance makes a copy even
    // without aliases.
    if (node.is(NodeKind::Sequence)) {
        for (const YamlNode& item : node.items())
            if (with_stack_guard([&] { return has_merge_keys(item, mode); })) return true;
    } else if (node.is(NodeKind::Mapping)) {
        for (const NodePair& pair : node.pairs()) {
            // Keys are tested for being the merge key but not searched further; values are
            // searched at any depth.
            if (roundtrip::is_merge_key(pair.key, mode)) return true;
            if (with_stack_guard([&] { return has_merge_keys(pair.value, mode); })) return true;
        }
    }
    return false;
}

void validate_at(const InstanceNode& node, const YamlNode* at, const Value& schema, Walk& walk, Violations& out) {
    // Nothing more is checked once out is full or the walk is undecided; this guards the entry
    // points as well as descend and judge.
    if (out.full() || walk.undecided) return;
    if (schema.is(ValueKind::Bool)) {
        // A boolean schema: true accepts every node, false rejects every node, a null included.
        if (!schema.as_bool()) out.push(violation_at(at, walk, "value is not allowed (schema is false)"));
        return;
    }
    // Any other schema, such as a number or a string, asserts nothing.
    if (!schema.is(ValueKind::Mapping)) return;
    // Keywords are read again for each node the schema object meets; nothing is cached.
    const Keywords keywords = read_keywords(schema);
    // Raised before the checks, so the node may only match even when every checked keyword passes.
    if (keywords.unfollowed) walk.unfollowed = true;
    Checker(node, at, keywords, walk, out).run();
}

// The instance a tree stands for: the tree itself, or its alias-free copy
// with merges applied when it has aliases to expand or merges to apply (an
// alias that names nothing reads as null either way). `budget` tells
// whether the copy was cut short.
struct TreeInstance {
    TreeInstance(const YamlNode& root, ResolveMode mode) : root_(root) {
        // Anchors are looked up over this document only, and an alias with no earlier anchor
        // stands for nothing, reading as null.
        const AliasTargets targets(std::span(&root, 1), AliasTargets::Unpreceded::Nothing);
        // With no alias targets and no merge keys, no copy is made and root() is the caller's
        // tree, which must outlive this object.
        if (targets.empty() && !has_merge_keys(root, mode)) return;
        copy_ = expand_aliases_for_schema(root, targets, 0, budget);
        // Merges are applied to the copy, never to the caller's tree.
        roundtrip::resolve_tree_merge_keys(*copy_, mode);
    }
    const YamlNode& root() const { return copy_ ? *copy_ : root_; }

    // Public, so validate_document can see whether and where the copy was cut.
    AliasBudget budget;

private:
    const YamlNode& root_;
    // Empty when the caller's tree is used as is.
    std::optional<YamlNode> copy_;
};

// Why a copy cut short cannot be validated, at the alias whose copy was cut.
SchemaViolation too_large(const AliasBudget& budget) {
    std::string message = "its aliases ";
    // Depth is named when that limit cut first; otherwise the node budget did.
    if (budget.cut == AliasBudget::Cut::Depth) {
        message += "nest more than ";
        append_integer(message, kMaxAliasDepth);
        message += " deep";
    } else {
        message += "expand to more than ";
        append_integer(message, static_cast<std::int64_t>(kAliasCopyBudget));
        message += " nodes";
    }
    // Reported at the top-level alias with path "$", e.g. "its aliases nest more than 100 deep".
    return push_schema_violation(*budget.cut_alias, "$", std::move(message));
}


// A big integer's text as written or as decoded, without '+' and '_'.
InstanceValue big_integer_value(std::string_view text) {
    InstanceValue value{.kind = InstanceKind::BigInt};
    for (char c : text)
        if (c != '+' && c != '_') value.digits += c;
    return value;
}

}  // namespace

InstanceValue instance_value(const YamlNode& node, ResolveMode mode) {
    switch (node.kind()) {
        case NodeKind::Sequence: return InstanceValue{.kind = InstanceKind::Array};
        case NodeKind::Mapping: return InstanceValue{.kind = InstanceKind::Object};
        // An alias reads as null, the same value as a resolved null.
        case NodeKind::Alias: return InstanceValue{};
        case NodeKind::Scalar:
        case NodeKind::Null: break;
    }
    // Scalars and empty nulls take the kind their text resolves to under mode.
    const resolver::ResolvedScalar r = roundtrip::resolve_node_scalar(node, mode);
    switch (r.kind) {
        case ResolvedKind::Null: return InstanceValue{};
        case ResolvedKind::Bool: return InstanceValue{.kind = InstanceKind::Bool, .boolean = r.boolean};
        case ResolvedKind::Int: return InstanceValue{.kind = InstanceKind::Int, .integer = r.integer};
        case ResolvedKind::Float: return InstanceValue{.kind = InstanceKind::Float, .number = r.number};
        case ResolvedKind::BigInt: {
            std::string storage;
            return big_integer_value(roundtrip::node_big_integer_text(node, mode, storage));
        }
        // A merge key "<<" taken as a value reads as the string "<<".
        case ResolvedKind::Merge: return InstanceValue{.kind = InstanceKind::String, .text = "<<"};
        case ResolvedKind::Str:
        case ResolvedKind::Invalid: break;
    }
    // Plain strings and unresolvable scalars keep their text as written; a null node that reaches
    // here gives empty text.
    const std::string_view text = node.is(NodeKind::Scalar) ? std::string_view(node.text()) : std::string_view{};
    return InstanceValue{.kind = InstanceKind::String, .text = text};
}

std::string_view schema_type_name(const InstanceValue& value) {
    switch (value.kind) {
        case InstanceKind::Null: return "null";
        case InstanceKind::Bool: return "boolean";
        case InstanceKind::Int:
        case InstanceKind::BigInt: return "integer";
        case InstanceKind::Float: return "number";
        case InstanceKind::String: return "string";
        case InstanceKind::Array: return "array";
        case InstanceKind::Object: return "object";
    }
    return "null";
}

bool schema_type_matches(std::string_view type, const InstanceValue& value) {
    const InstanceKind k = value.kind;
    if (type == "null") return k == InstanceKind::Null;
    if (type == "boolean") return k == InstanceKind::Bool;
    // Big integers are still integers, but any float, even 2.0, is only a "number", so type
    // integer rejects 2.0.
    if (type == "integer") return k == InstanceKind::Int || k == InstanceKind::BigInt;
    if (type == "number") return k == InstanceKind::Int || k == InstanceKind::BigInt || k == InstanceKind::Float;
    if (type == "string") return k == InstanceKind::String;
    if (type == "array") return k == InstanceKind::Array;
    if (type == "object") return k == InstanceKind::Object;
    // Any name other than the seven above matches every value, so a misspelt type accepts
    // everything.
    return true;
}

SchemaViolation push_schema_violation(const YamlNode& node, std::string_view path, std::string message) {
    SchemaViolation violation;
    violation.message = std::move(message);
    violation.path = path;
    // Only the start of the node's span is recorded.
    violation.offset = node.span.offset;
    violation.file_id = node.span.file_id;
    violation.line = node.span.line;
    violation.column = node.span.column;
    return violation;
}

void validate_node(const YamlNode& node, const Value& schema, std::string& path, ResolveMode mode, Violations& out) {
    // A fresh Walk: its undecided and unfollowed flags end with this call.
    Walk walk{path, mode};
    // The node is its own position, and the path starts as the caller left it.
    validate_at(InstanceNode(node), &node, schema, walk, out);
}

SchemaCheck validate_document(const YamlNode& root, const Value& schema, ResolveMode mode) {
    const TreeInstance instance(root, mode);
    // A cut copy yields TooLarge before any keyword is checked.
    if (instance.budget.cut != AliasBudget::Cut::None)
        return SchemaCheck{SchemaCheck::Outcome::TooLarge, too_large(instance.budget)};
    // Only the first violation is returned; with none, a default SchemaCheck comes back.
    Violations violations(1);
    std::string path = "$";
    validate_node(instance.root(), schema, path, mode, violations);
    if (violations.empty()) return SchemaCheck{};
    return SchemaCheck{SchemaCheck::Outcome::Violation, violations.list().front()};
}

SchemaCheck validate_decoded(const Value& document, const Value& schema, ResolveMode mode) {
    Violations violations(1);
    std::string path = "$";
    Walk walk{path, mode};
    // A decoded document has no positions, so its violation carries only path, message and steps.
    validate_at(InstanceNode(document), nullptr, schema, walk, violations);
    SchemaCheck check;
    // Undecided wins over a violation found before the walk became undecided.
    if (walk.undecided) {
        check.outcome = SchemaCheck::Outcome::Undecided;
    } else if (!violations.empty()) {
        check.outcome = SchemaCheck::Outcome::Violation;
        check.violation = violations.list().front();
    }
    return check;
}

void locate_violation(const YamlNode& root, ResolveMode mode, SchemaViolation& violation) {
    const TreeInstance instance(root, mode);
    // Rebuilt from root the way validate_document builds it, so the steps of a tree check index
    // the same copy.
    const YamlNode* node = &instance.root();
    const YamlNode* at = node;
    // Empty steps leave the violation at the root.
    for (std::size_t i = 0; i < violation.steps.size(); ++i) {
        const std::uint64_t step = violation.steps[i];
        if (node->is(NodeKind::Sequence) && step < node->items().size()) {
            node = &node->items()[step];
            at = node;
        } else if (node->is(NodeKind::Mapping) && step < node->pairs().size()) {
            const NodePair& pair = node->pairs()[step];
            node = &pair.value;
            // The key is used only for the last step of an at_key violation, such as an additional
            // property; other mapping steps use position_of.
            const bool key = violation.at_key && i + 1 == violation.steps.size();
            at = key ? &pair.key : &position_of(pair);
        } else {
            break;  // cut short by the alias budget
        }
    }
    // Only the start of the chosen node is copied into the violation.
    violation.offset = at->span.offset;
    violation.file_id = at->span.file_id;
    violation.line = at->span.line;
    violation.column = at->span.column;
}

InstanceValue instance_value(const Value& value) {
    const Value& v = untagged(value);
    switch (v.kind()) {
        case ValueKind::Null:
        // Tagged cannot remain after untagged; it and Null both fall through to the null value.
        case ValueKind::Tagged: break;
        case ValueKind::Bool: return InstanceValue{.kind = InstanceKind::Bool, .boolean = v.as_bool()};
        case ValueKind::Int: return InstanceValue{.kind = InstanceKind::Int, .integer = v.as_int()};
        case ValueKind::BigInt: return big_integer_value(v.text());
        case ValueKind::Float: return InstanceValue{.kind = InstanceKind::Float, .number = v.as_float()};
        case ValueKind::String: return InstanceValue{.kind = InstanceKind::String, .text = v.text()};
        case ValueKind::Sequence: return InstanceValue{.kind = InstanceKind::Array};
        case ValueKind::Mapping: return InstanceValue{.kind = InstanceKind::Object};
    }
    return InstanceValue{};
}

}  // namespace quillmere::schema
