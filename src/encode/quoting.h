// Whether a text written plain, or in quotes of one kind, reads back as
// itself, for every writer of YAML text (dumps, the round-trip emitter,
// the edits that keep a scalar's style).
//
// plain_scans_back: the text as a plain scalar on one line scans back as
// the same text in its place, whatever type it then reads as:
//
//     a b  x:y  it's  -x  a,b (block)               -> scans back
//     a: b  a #b  "x "  --- x  - x  a,b (in flow)    -> does not
//
// plain_string_reads_back: the string written plain reads back as the
// same string, by the YAML 1.2 and 1.1 rules and the looser readers of
// both: it scans back and none of them reads it as another type.
//
// needs_quotes: a new string is quoted: it does not read back plain, or
// starts with an indicator or holds a tab, which some readers mistake:
//
//     yes  y  123  1e5  008  1:30  2001-12-14  -x  "a: b"  "a #b"  "x "
//     "... x"  =  a<U+009F>  a<U+2028>                     -> quoted
//     it's  a,b (block context)  1.2.3  x:y                 -> plain
#pragma once

#include <string_view>

#include "model/styles.h"

namespace quillmere::encode {

// Where a plain scalar is written: inside brackets or braces or not, and
// whether readers of YAML 1.1 must scan it too, which take no ":" and no
// "?" in a plain scalar inside brackets (a new text is held to that; a
// text read from a source may keep the plain style it was read in).
struct PlainPlace {
    bool in_flow = false;
    bool every_reader = true;
};

bool plain_scans_back(std::string_view text, PlainPlace place);

// Whether `text` holds a character that only a double-quoted escape
// writes: a control character other than tab (and line feed, where
// `line_feed` allows it), or one of escaped_only_length. Single quotes
// carry a text without one and without a line feed; a block scalar, one
// without one.
bool needs_escapes(std::string_view text, bool line_feed);

bool plain_string_reads_back(std::string_view text);
bool needs_quotes(std::string_view text);

// The style of a new string scalar: Plain unless the text needs quotes;
// then DoubleQuoted when preferred, or when the text holds a single quote
// or a line break; SingleQuoted otherwise. With `yaml11`, a text the YAML
// 1.1 rules read as anything but a string ("y", "1:20") needs quotes too.
ScalarStyle choose_string_style(std::string_view text, bool prefer_double_quotes, bool yaml11 = false);

// Whether the text matches the YAML 1.1 timestamp pattern, which readers
// of that type repository read as a date or a date and time: 2001-12-14,
// 2001-12-14T21:59:43.10-05:00, 2001-12-14 21:59:43.10 -5.
bool reads_as_timestamp(std::string_view text);

}  // namespace quillmere::encode
