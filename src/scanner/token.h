// The records the scanner produces.
//
// A Token is one scanner output record: its kind, its payload (the text of
// scalars, anchors, aliases, tags and directives, a scalar's style, a
// collection's style), where it starts and where it ends. Tokens are small
// and trivially copyable; their text is a view either into the input or
// into the scanner's text arena, which the caller keeps alive for as long as
// it reads the tokens. A Span is where something starts: file, line, column
// (in characters) and byte offset, all 0-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/span.h"
#include "model/styles.h"

namespace quillmere {

enum class TokenKind : std::uint8_t {
    StreamStart,
    StreamEnd,
    DocumentStart,
    DocumentEnd,
    MappingStart,
    MappingEnd,
    SequenceStart,
    SequenceEnd,
    BlockEnd,
    MappingKey,
    MappingValue,
    BlockEntry,
    FlowEntry,
    Scalar,
    Anchor,
    Alias,
    Tag,
    Directive,
};

// Kinds as the scanner queues them; mapped to TokenKind on output.
enum class RawTokenKind : std::uint8_t {
    StreamStart,
    StreamEnd,
    DocumentStart,
    DocumentEnd,
    Directive,
    BlockMappingStart,
    BlockSequenceStart,
    BlockEnd,
    BlockEntry,
    FlowMappingStart,
    FlowMappingEnd,
    FlowSequenceStart,
    FlowSequenceEnd,
    FlowEntry,
    MappingKey,
    MappingValue,
    Scalar,
    Anchor,
    Alias,
    Tag,
};

// A token is 16 bytes: its start offset, its kind and style, a few flags,
// and `extent`, which says where its text and its end are:
//
//     Scalar, text in the input      extent = end offset - offset; the text
//                                    is the whole extent (plain) or the
//                                    extent less its two quotes (quoted)
//     Anchor, Alias, Directive       the text's length; the text follows the
//                                    "&", "*" or "%" in the input
//     Tag                            the text's length; the text starts at
//                                    the "!"
//     kOwnedText set                 the index of the token's entry in the
//                                    scanner's table of texts, which holds
//                                    the text (built by the scanner or a
//                                    view into the input) and the end offset
//     kKeyMark set (the MappingStart and MappingKey inserted before a key
//     that begins with a property, an alias or a flow collection, once its
//     ":" is found; they start where the key starts)
//                                    end offset - offset: they end at the ":"
//
// Lines and columns are not kept: the scanner works them out from offsets
// when asked (Scanner::span_of). The end offset of every other kind is its
// start offset.
struct Token {
    std::uint64_t offset = 0;
    std::uint32_t extent = 0;
    TokenKind kind = TokenKind::StreamStart;
    // ScalarStyle for Scalar, CollectionStyle for MappingStart and
    // SequenceStart, 0 otherwise.
    std::uint8_t style = 0;
    std::uint8_t flags = 0;
    std::uint8_t reserved = 0;

    // Scalar: the scanner saw that the text is ASCII (unset: not known).
    static constexpr std::uint8_t kAscii = 1;
    static constexpr std::uint8_t kOwnedText = 2;
    static constexpr std::uint8_t kKeyMark = 4;

    ScalarStyle scalar_style() const { return static_cast<ScalarStyle>(style); }
    CollectionStyle collection_style() const { return static_cast<CollectionStyle>(style); }
    bool ascii() const { return (flags & kAscii) != 0; }
};
static_assert(sizeof(Token) == 16);
static_assert(std::is_trivially_copyable_v<Token>);

// An entry of the scanner's table of texts.
struct TokenText {
    std::string_view text;
    std::uint64_t end_offset = 0;
};

struct ScannedComment {
    std::string text;
    Span span;
};

struct ScanError {
    std::string message;
    Span span;
};

const char* token_kind_name(TokenKind kind);

}  // namespace quillmere
