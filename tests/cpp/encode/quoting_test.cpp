// needs_quotes: which strings must be quoted to read back as themselves;
// plain_scans_back and needs_escapes: which texts a plain scalar, single
// quotes or a block scalar can carry.
#include <gtest/gtest.h>

#include <string>

#include "encode/quoting.h"

namespace quillmere::encode {
namespace {

// One expectation for needs_quotes: the text and whether it must be quoted. The text is a
// std::string, not a C string, so a case can hold an embedded NUL byte, as "a\0z"s below does.
struct Case {
    std::string text;
    bool quoted;
};

// gtest finds this overload by argument lookup and uses it to name a failing parameter. It prints
// only the text between single quotes, so control characters in it print raw.
void PrintTo(const Case& c, std::ostream* os) { *os << "'" << c.text << "'"; }

// A fixture with no state of its own. Each INSTANTIATE_TEST_SUITE_P below feeds it one list of
// Cases under its own prefix.
class NeedsQuotes : public ::testing::TestWithParam<Case> {};

// Runs once per Case. A failing name such as NeedsQuotesWords/NeedsQuotes.Decides/5 points to the
// sixth Case of that list.
TEST_P(NeedsQuotes, Decides) { EXPECT_EQ(needs_quotes(GetParam().text), GetParam().quoted); }

using namespace std::string_literals;

// Words that read as null, booleans, the merge key or special floats need quotes. Only the
// all-lower, capitalised and all-upper spellings count, so "yES" and ".nAn" stay plain. Near
// misses are ordinary strings: "nulls", or "inf" without its point. The empty text is quoted too,
// since as a plain scalar it would not read back as itself.
INSTANTIATE_TEST_SUITE_P(
    NeedsQuotesWords, NeedsQuotes,
    ::testing::Values(Case{"", true}, Case{"~", true}, Case{"yes", true}, Case{"No", true}, Case{"OFF", true},
                      Case{"null", true}, Case{"True", true}, Case{"FALSE", true}, Case{"<<", true},
                      Case{".inf", true}, Case{"-.Inf", true}, Case{"+.INF", true}, Case{".NaN", true},
                      // The one-letter booleans of the 1.1 rules.
                      Case{"y", true}, Case{"Y", true}, Case{"n", true}, Case{"N", true}, Case{"x", false},
                      Case{"yES", false}, Case{"nulls", false}, Case{"hello", false}, Case{"it's", false},
                      Case{".nAn", false}, Case{"inf", false}));

// Anything some reader could take for a number is quoted, even where the 1.2 core rules would not
// type it. Examples are "0123", "1_000" and "99999999999999999999", which is more than 64 bits but
// still a number. The false cases mark the edges: a digit outside the base ("0o8", "0b2"), an
// exponent without digits ("1e+"), or text after the number ("3 apples"). The 5000-character cases
// show that long runs of digits are still judged as numbers.
INSTANTIATE_TEST_SUITE_P(
    NeedsQuotesNumbers, NeedsQuotes,
    ::testing::Values(Case{"123", true}, Case{"1e5", true}, Case{"0123", true}, Case{"0o17", true},
                      Case{"0x1F", true}, Case{"0b101", true}, Case{"1_000", true}, Case{"1_000.5", true},
                      Case{"+5", true}, Case{".5", true}, Case{"1.", true}, Case{"99999999999999999999", true},
                      // Integers of the 1.1 pattern without a digit, which its
                      // readers cannot read; "=" is the 1.1 value key.
                      Case{"0b_", true}, Case{"+0x__", true}, Case{"=", true}, Case{"0b_1x", false},
                      Case{"0_x", false}, Case{"==", false},
                      // Sexagesimal numbers of the 1.1 rules, of any size.
                      Case{"1:30", true}, Case{"1:30.5", true}, Case{"12:00:00", true},
                      Case{"99999999999999999999:30", true}, Case{"1:3:0", true}, Case{"1_0:05.5_", true},
                      Case{"1:60", false}, Case{"1:30x", false}, Case{"1::30", false},
                      // What readers with looser patterns take for numbers:
                      // digits and underscores with leading zeros, prefixed
                      // integers, points followed by digits or underscores.
                      Case{"08", true}, Case{"008000", true}, Case{"01234567890123456789", true},
                      Case{"0o_7", true}, Case{"+_", true}, Case{"0x_fF", true}, Case{"._", true},
                      Case{"._5e+3", true}, Case{"0" + std::string(5000, '7'), true},
                      Case{"0x" + std::string(5000, 'f'), true}, Case{"1_0e5", true},
                      Case{"+1_.e-7", true}, Case{"0o8", false}, Case{"0b2", false}, Case{"._e", false},
                      Case{"1_0e", false}, Case{"1e+", false},
                      // Underscores go before the first digit too under the
                      // 1.1 rules.
                      Case{"_1", true}, Case{"__1.5", true}, Case{"_", false}, Case{"_x", false},
                      // Timestamps of the 1.1 rules.
                      Case{"2001-12-14", true}, Case{"2001-12-14t21:59:43.10-05:00", true},
                      Case{"2001-12-14 21:59:43.10 -5", true}, Case{"2001-1-4 1:59:43", true},
                      Case{"2001-12-14T21:59:43Z", true}, Case{"2002-12-14 21:59:43.10 Z", true},
                      Case{"2001-1-4", false}, Case{"2001-12-14x", false}, Case{"2001-12-14 21:59", false},
                      Case{"2001-12-14T21:59:43+123", false}, Case{"20011-12-14", false},
                      Case{"1.2.3", false}, Case{"1a", false}, Case{"+x", false}, Case{".x", false},
                      Case{"1 2", false}, Case{"3 apples", false}));

// A leading indicator character, space or tab forces quotes. The same characters later in the text
// leave it plain, as "a,b", "a[b]" and "a?" show.
INSTANTIATE_TEST_SUITE_P(
    NeedsQuotesIndicators, NeedsQuotes,
    ::testing::Values(Case{"-x", true}, Case{"-1", true}, Case{"---", true}, Case{"- a", true},
                      Case{":x", true}, Case{"?x", true}, Case{"!tag", true}, Case{"&a", true},
                      Case{"*a", true}, Case{"#c", true}, Case{"%x", true}, Case{"@x", true},
                      Case{"`x", true}, Case{"'x", true}, Case{"\"x", true}, Case{"|x", true},
                      Case{">x", true}, Case{"[a", true}, Case{"]a", true}, Case{"{a", true},
                      Case{"}a", true}, Case{",a", true}, Case{" x", true}, Case{"\tx", true},
                      Case{"a,b", false}, Case{"a[b]", false}, Case{"a{b}", false}, Case{"a-b", false},
                      Case{"a!b", false}, Case{"a*b", false}, Case{"a?", false}, Case{"a|b", false}));

INSTANTIATE_TEST_SUITE_P(
    NeedsQuotesInside, NeedsQuotes,
    ::testing::Values(Case{"a: b", true}, Case{"a:", true}, Case{"a #b", true}, Case{"x ", true},
                      Case{"x\t", true}, Case{"a:b", false}, Case{"a#b", false}, Case{"http://x.org/#a", false},
                      Case{"a :b", false}, Case{"a\tb", true}, Case{"a\nb", true}, Case{"a\rb", true},
                      Case{"a\x7f", true}, Case{"a\x01z", true}, Case{"a\0z"s, true}, Case{"\x7f", true},
                      Case{"\x1b[0m", true}, Case{"\n", true}, Case{"caf\u00e9", false},
                      Case{"\u00e9t\u00e9: x", true}, Case{"\u0080", true}, Case{"a\u009f", true},
                      Case{"a\u00a0b", false}, Case{"\xEF\xBF\xBEx", true},
                      Case{"x\xEF\xBF\xBF", true}, Case{"\U0010FFFF", false},
                      // What YAML 1.1 readers fold or drop.
                      Case{"a\u0085b", true}, Case{"a\u2028b", true}, Case{"a\u2029", true}, Case{"x\uFFFD\uFEFF", true},
                      Case{"a\u2027b", false}, Case{"a\u202Ab", false}));

// "..." alone, or followed by a blank or a line break, needs quotes, as does "--- x". Longer runs
// of points, and a marker joined to text, stay plain. The three-byte sequence in the first cases
// is quoted whether it stands alone, leads or ends the text.
INSTANTIATE_TEST_SUITE_P(
    NeedsQuotesMarkers, NeedsQuotes,
    ::testing::Values(Case{"\xEF\xBB\xBF", true}, Case{"\xEF\xBB\xBFx", true}, Case{"x\xEF\xBB\xBF", true},
                      Case{"...", true}, Case{"... x", true}, Case{"...\tx", true}, Case{"...\n", true},
                      Case{"....", false}, Case{"...x", false}, Case{"..", false}, Case{"--- x", true},
                      Case{"a ... b", false}));

// Whether a plain scalar scans back as its text: in block context, in a
// flow collection, and in one for readers of YAML 1.1 too.
TEST(PlainScansBack, ByPlace) {
    // Each row gives the expected answer in three places. In these rows the answers only narrow
    // from left to right: no row is true in a flow column where the column before it is false.
    const struct {
        const char* text;
        bool block;
        bool flow;         // for this library and YAML 1.2 readers
        bool every_flow;   // for readers of YAML 1.1 too
    } cases[] = {
        {"a b", true, true, true},
        {"", false, false, false},
        {" a", false, false, false},
        {"a\t", false, false, false},
        {"a\tb", true, true, true},
        {"a: b", false, false, false},
        {"a:b", true, true, false},
        {"a:,", true, false, false},
        {"a #b", false, false, false},
        {"a#b", true, true, true},
        {"a,b", true, false, false},
        {"a?b", true, true, false},
        {"-x", true, true, true},
        {"- x", false, false, false},
        {"-", false, false, false},
        {"-[", true, false, false},
        {":x", true, true, false},
        {"?", false, false, false},
        {"#x", false, false, false},
        {"*a", false, false, false},
        {"!t", false, false, false},
        {"'q", false, false, false},
        {"%x", false, false, false},
        {"--- x", false, false, false},
        {"---", false, false, false},
        {"...", false, false, false},
        {"---x", true, true, true},
        {"...x", true, true, true},
        {"a\nb", false, false, false},
        {"a\x01", false, false, false},
        {"a\u2028", false, false, false},
        {"caf\u00e9", true, true, true},
        {"123", true, true, true},
    };
    // Each row is checked in all three places. The text is streamed into the failure message so a
    // failing row can be found.
    for (const auto& c : cases) {
        // In block context "," and "[" are ordinary characters, so "a,b" and "-[" scan back here.
        EXPECT_EQ(plain_scans_back(c.text, {.in_flow = false}), c.block) << c.text;
        // Inside a flow collection "," ends the scalar, so "a,b" and "a:," fail. "a:b" and "a?b"
        // still scan back.
        EXPECT_EQ(plain_scans_back(c.text, {.in_flow = true, .every_reader = false}), c.flow) << c.text;
        // Only this column rejects "a:b", "a?b" and ":x": readers of YAML 1.1 treat ":" and "?"
        // more strictly inside flow.
        EXPECT_EQ(plain_scans_back(c.text, {.in_flow = true, .every_reader = true}), c.every_flow) << c.text;
    }
}

// The second argument of needs_escapes says whether line feeds may appear as they are.
TEST(NeedsEscapes, ControlsAndWhatReadersFoldOrDrop) {
    const struct {
        const char* text;
        bool without_line_feeds;
        bool with_line_feeds;
    } cases[] = {
        {"plain text\twith tab", false, false}, {"a\nb", true, false},    {"a\r\nb", true, true},
        {"\x7f", true, true},                    {"a\u0085", true, true}, {"a\u2029", true, true},
        {"\ufeffa", true, true},                 {"\u00e9\u20ac", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(needs_escapes(c.text, false), c.without_line_feeds) << c.text;
        EXPECT_EQ(needs_escapes(c.text, true), c.with_line_feeds) << c.text;
    }
}

}  // namespace
}  // namespace quillmere::encode
