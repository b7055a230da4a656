/*
 * Builds the engine's edit arguments from test-side descriptions of Python values. The NewValue
 * factories and dict_of make the values, and new_value_node turns one into a round-trip YamlNode
 * shaped for the style of the place it goes. GivenValue, GivenKey and path_from hand those values,
 * keys and paths to the edit code through its argument interfaces. GivenValue counts each make
 * call, so a test can check whether an edit asked for the value at all; when refused it returns
 * nothing and builds no node.
 */
#include "support/edit_values.h"

#include "encode/quoting.h"
#include "encode/scalar_text.h"

namespace quillmere::testing {

using roundtrip::NodePair;
using roundtrip::YamlNode;

// Each factory sets kind and the one field its kind reads; every other field keeps its default
// from the struct.
NewValue NewValue::flag(bool value) { return {.kind = Kind::Bool, .boolean = value}; }
NewValue NewValue::integer_value(std::int64_t value) { return {.kind = Kind::Int, .integer = value}; }
NewValue NewValue::big(std::string digits) { return {.kind = Kind::BigInt, .text = std::move(digits)}; }
NewValue NewValue::floating(double value) { return {.kind = Kind::Float, .number = value}; }
NewValue NewValue::str(std::string text) { return {.kind = Kind::Str, .text = std::move(text)}; }
NewValue NewValue::list(std::vector<NewValue> items) { return {.kind = Kind::List, .items = std::move(items)}; }

// Flattens the entries into items as key, value, key, value, so {{a, 1}, {b, 2}} gives items [a,
// 1, b, 2], which new_value_node reads back two at a time; duplicate keys are kept as given.
NewValue dict_of(std::vector<std::pair<NewValue, NewValue>> entries) {
    NewValue made;
    made.kind = NewValue::Kind::Dict;
    for (auto& [key, value] : entries) {
        made.items.push_back(std::move(key));
        made.items.push_back(std::move(value));
    }
    return made;
}

YamlNode new_value_node(const NewValue& value, const roundtrip::ValueStyle& style) {
    switch (value.kind) {
        // None gives a null node marked synthetic, the only kind here that sets the flag.
        case NewValue::Kind::None: {
            YamlNode null = YamlNode::null();
            null.synthetic = true;
            return null;
        }
        case NewValue::Kind::Bool:
            return YamlNode::scalar(value.boolean ? "true" : "false", ScalarStyle::Plain);
        case NewValue::Kind::Int:
            return YamlNode::scalar(std::to_string(value.integer), ScalarStyle::Plain);
        case NewValue::Kind::BigInt:
            return YamlNode::scalar(value.text, ScalarStyle::Plain);
        case NewValue::Kind::Float:
            return YamlNode::scalar(encode::format_float(value.number), ScalarStyle::Plain);
        case NewValue::Kind::Str:
            // Only strings choose a quoting style, from their text and the place's
            // prefer_double_quotes and yaml11 settings; Bool, Int, BigInt and Float are always
            // plain.
            return YamlNode::scalar(value.text,
                                    encode::choose_string_style(value.text, style.prefer_double_quotes, style.yaml11));
        case NewValue::Kind::List: {
            std::vector<YamlNode> items;
            // Children are built with the parent's style, and new lists and dicts are both written
            // in block style.
            for (const NewValue& item : value.items) items.push_back(new_value_node(item, style));
            return YamlNode::sequence(std::move(items), CollectionStyle::Block);
        }
        case NewValue::Kind::Dict: {
            std::vector<NodePair> pairs;
            // The i + 1 < size test walks whole pairs only, so an odd trailing key with no value
            // is dropped, and an empty Dict gives an empty mapping.
            for (std::size_t i = 0; i + 1 < value.items.size(); i += 2)
                pairs.emplace_back(new_value_node(value.items[i], style), new_value_node(value.items[i + 1], style));
            return YamlNode::mapping(std::move(pairs), CollectionStyle::Block);
        }
    }
    // Reached only for a kind value outside the enumerators, since every case above returns.
    return YamlNode::null();
}

std::optional<YamlNode> GivenValue::make(const roundtrip::ValueStyle& style) {
    // Counted before the refusal check, so refused calls are counted too.
    ++calls;
    if (refused_) return std::nullopt;
    return new_value_node(value_, style);
}

GivenKey::Text GivenKey::text() {
    // A key built without text reports NotText, which covers both index keys and other_key.
    if (!text_) return {Text::Status::NotText, {}};
    return {Text::Status::Text, *text_};
}

roundtrip::Path path_from(std::string_view text) {
    roundtrip::Path path;
    // Only truly empty text is the empty path; a lone "/" gives two empty keys, one on each side
    // of the slash.
    if (text.empty()) return path;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('/', start);
        const std::string_view step = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // The size > 2 test needs at least one character between the brackets, so "[]" is a key
        // named "[]" while "[3]" gives index 3; stoull throws on contents that are not a number,
        // such as "[x]".
        if (step.size() > 2 && step.front() == '[' && step.back() == ']') {
            path.push_back(roundtrip::PathSegment::index(std::stoull(std::string(step.substr(1, step.size() - 2)))));
        } else {
            path.push_back(roundtrip::PathSegment::key(std::string(step)));
        }
        // The last step has no '/' after it, so the loop stops once that step is pushed; a
        // trailing '/' adds one empty key.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return path;
}

}  // namespace quillmere::testing
