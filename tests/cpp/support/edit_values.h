// The arguments of the engine's edits (roundtrip/edit.h) as the document
// API's Python caller gives them, for tests and fuzz targets.
//
//     dict_of({{NewValue::str("port"), NewValue::integer_value(81)}})   {"port": 81}
//     path_from("servers/[0]/port")      [Key servers, Index 0, Key port]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "roundtrip/edit.h"

namespace quillmere::testing {

// A Python value: what from_python turns into a new node.
struct NewValue {
    enum class Kind : std::uint8_t { None, Bool, Int, BigInt, Float, Str, List, Dict };
    Kind kind = Kind::None;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text{};  // Str, and BigInt's decimal digits
    std::vector<NewValue> items{};  // List; Dict: each key followed by its value

    static NewValue none() { return {}; }
    static NewValue flag(bool value);
    static NewValue integer_value(std::int64_t value);
    static NewValue big(std::string digits);
    static NewValue floating(double value);
    static NewValue str(std::string text);
    static NewValue list(std::vector<NewValue> items);
};

// A dict of the (key, value) entries, in order.
NewValue dict_of(std::vector<std::pair<NewValue, NewValue>> entries);

// The node from_python makes of `value` for a place written as `style`.
roundtrip::YamlNode new_value_node(const NewValue& value, const roundtrip::ValueStyle& style);

// A value argument; with `refused`, one whose conversion fails.
class GivenValue final : public roundtrip::ValueArgument {
public:
    explicit GivenValue(NewValue value, bool refused = false) : value_(std::move(value)), refused_(refused) {}
    std::optional<roundtrip::YamlNode> make(const roundtrip::ValueStyle& style) override;
    int calls = 0;

private:
    NewValue value_;
    bool refused_;
};

// A key argument: an int (which no str reads as), or a str (which no index
// reads as), or an object neither reads as.
class GivenKey final : public roundtrip::KeyArgument {
public:
    static GivenKey index_key(std::uint64_t index) { return GivenKey(index, std::nullopt); }
    static GivenKey text_key(std::string text) { return GivenKey(std::nullopt, std::move(text)); }
    static GivenKey other_key() { return GivenKey(std::nullopt, std::nullopt); }

    std::optional<std::uint64_t> index() override { return index_; }
    Text text() override;

private:
    GivenKey(std::optional<std::uint64_t> index, std::optional<std::string> text)
        : index_(index), text_(std::move(text)) {}
    std::optional<std::uint64_t> index_;
    std::optional<std::string> text_;
};

// A path written as steps joined by '/': "[N]" an index, anything else a
// key ("" is the empty path).
roundtrip::Path path_from(std::string_view text);

}  // namespace quillmere::testing
