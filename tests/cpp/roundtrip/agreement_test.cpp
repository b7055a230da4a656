// The composer and the decoder read the same grammar: for every conformance
// case and corpus file that the plain road loads, the composed trees,
// converted with the resolver's rules (tags expanded by the document's
// handles, custom tags kept, aliases copied, merge keys carried out), give
// exactly the decoder's documents, in both rule sets.
#include <gtest/gtest.h>

#include <map>

#include "corpus_files.h"
#include "decode/decoder.h"
#include "decode/merge.h"
#include "parse/directives.h"
#include "resolver/resolver.h"
#include "roundtrip/composer.h"
#include "support/suite.h"
#include "support/value_text.h"

namespace quillmere::testing {
namespace {

using roundtrip::NodeKind;
using roundtrip::YamlNode;

// Turns one composed document into a decoder Value inside the given arena. The anchor map and the
// tag handles live in the object, so one instance must convert one whole document in order;
// expect_agreement makes one per root.
class TreeToValue {
public:
    // Reads the root's directive lines into group_ so convert can expand tag handles. substr(1)
    // drops each line's leading '%' before read_directive sees it. A line that fails to read is
    // recorded as a test failure but does not stop the conversion.
    TreeToValue(Arena& arena, resolver::ResolveMode mode, const YamlNode& root) : arena_(arena), mode_(mode) {
        for (const std::string& line : root.directives())
            EXPECT_TRUE(parse::read_directive(std::string_view(line).substr(1), group_).ok());
    }

    // Recursive conversion in four steps. The tag is expanded first, then the node's kind picks
    // the Value form, then a custom tag wraps the result. Last, the anchor records that final,
    // wrapped value, so a later alias copies the tag with it.
    Value convert(const YamlNode& node) {
        std::optional<std::string_view> tag;
        if (node.tag()) {
            // The handle is replaced by its prefix from the directives, then joined to the suffix.
            // The joined text is copied into the arena so the string_view outlives the temporary
            // std::string.
            auto parts = parse::split_tag(*node.tag(), group_.handles);
            EXPECT_TRUE(parts.ok());
            tag = arena_.copy_text(std::string(parts.value().prefix) + std::string(parts.value().suffix));
        }
        Value value;
        switch (node.kind()) {
            case NodeKind::Null:
                // A tagged empty node is resolved as empty unquoted text, so its tag decides what
                // it becomes; an untagged one is null.
                value = tag ? resolved("", false, tag) : Value::null();
                break;
            case NodeKind::Scalar:
                // Every style other than plain counts as quoted.
                value = resolved(node.text(), node.scalar_style() != ScalarStyle::Plain, tag);
                break;
            case NodeKind::Alias:
                // std::map::at throws if the alias names no earlier anchor. The deep copy gives
                // each alias a Value of its own rather than a share of the anchored one.
                value = deep_copy(anchors_.at(node.text()), arena_);
                break;
            case NodeKind::Sequence: {
                Value* items = arena_.allocate_array<Value>(node.items().size());
                // Items and pairs are converted in document order, so an anchor set in an earlier
                // item is known to aliases in later ones.
                for (std::size_t i = 0; i < node.items().size(); ++i) items[i] = convert(node.items()[i]);
                value = Value::sequence(items, node.items().size());
                break;
            }
            case NodeKind::Mapping: {
                Pair* pairs = arena_.allocate_array<Pair>(node.pairs().size());
                for (std::size_t i = 0; i < node.pairs().size(); ++i)
                    pairs[i] = Pair(convert(node.pairs()[i].key), convert(node.pairs()[i].value));
                value = Value::mapping(pairs, node.pairs().size());
                break;
            }
        }
        if (tag && parse::is_custom_tag(*tag)) value = Value::tagged(*tag, value, arena_);
        // Assignment rather than insertion lets a reused anchor name point to its latest node.
        if (node.anchor()) anchors_[*node.anchor()] = value;
        return value;
    }

private:
    // A tagged scalar is read by its tag alone, quoted or not.
    Value resolved(std::string_view text, bool quoted, std::optional<std::string_view> tag) {
        const resolver::ResolvedScalar r = resolver::resolve_scalar(mode_, text, quoted && !tag, tag);
        switch (r.kind) {
            case resolver::ResolvedKind::Null: return Value::null();
            case resolver::ResolvedKind::Bool: return Value::boolean(r.boolean);
            case resolver::ResolvedKind::Int: return Value::integer(r.integer);
            // An integer too big for Value::integer is kept as text. big_integer_text is given a
            // local storage string, so its result is copied into the arena before storage goes out
            // of scope.
            case resolver::ResolvedKind::BigInt: {
                std::string storage;
                return Value::big_int(arena_.copy_text(resolver::big_integer_text(mode_, text, storage)), arena_);
            }
            case resolver::ResolvedKind::Float: return Value::floating(r.number);
            case resolver::ResolvedKind::Str: return Value::string(text, arena_);
            // This marker is what decode::resolve_merge_keys later carries out in
            // expect_agreement.
            case resolver::ResolvedKind::Merge: return make_merge_marker(arena_);
            // The composer's tree holds a scalar the resolver rejects, though the decoder loaded
            // the text. The case fails, and control falls out of the switch to return null.
            case resolver::ResolvedKind::Invalid: ADD_FAILURE() << "the decoder loaded " << text;
        }
        return Value::null();
    }

    Arena& arena_;
    resolver::ResolveMode mode_;
    parse::DirectiveGroup group_;
    // Maps each anchor name to the converted value of its latest node.
    std::map<std::string, Value, std::less<>> anchors_;
};

// Fails when the decoder loads `text` and the composer's trees say
// something else; a text the decoder refuses is passed over.
void expect_agreement(const std::string& name, std::string_view text, resolver::ResolveMode mode) {
    SCOPED_TRACE(name);
    const std::string decoded = decode_to_text(text, decode::DecodeOptions{.mode = mode});
    // A decoder error means the text is skipped in this mode only; the other mode in kModes still
    // runs.
    if (decoded.starts_with("error(")) return;
    auto roots = roundtrip::compose_text(text, roundtrip::ComposeOptions{0, true});
    // Whatever the decoder loaded, the composer must compose too. A failure ends this case with
    // the composer's message.
    ASSERT_TRUE(roots.ok()) << roots.error().message;
    Arena arena;
    std::string composed;
    for (const YamlNode& root : roots.value()) {
        // A fresh TreeToValue per root keeps anchors and tag handles from carrying across
        // documents. All roots share one arena, so every Value stays valid until composed is
        // built.
        Value value = TreeToValue(arena, mode, root).convert(root);
        // Merge keys are carried out on the whole converted document, after every alias has been
        // copied.
        decode::resolve_merge_keys(value, arena);
        // The documents are joined with " | " into one string, which is compared with decoded as a
        // whole.
        if (!composed.empty()) composed += " | ";
        composed += describe_value(value);
    }
    EXPECT_EQ(composed, decoded);
}

// Every input is checked under both rule sets, so one text can agree in one mode and be skipped in
// the other.
constexpr resolver::ResolveMode kModes[] = {resolver::ResolveMode::Core12, resolver::ResolveMode::Yaml11};

TEST(ComposerAgreement, ConformanceCases) {
    const std::vector<SuiteCase> cases = load_suite();
    // Without the conformance suite on disk the test is reported as skipped, not passed.
    if (cases.empty()) GTEST_SKIP() << "yaml-test-suite not found";
    for (const SuiteCase& c : cases)
        for (const resolver::ResolveMode mode : kModes) expect_agreement(c.id, c.input, mode);
}

TEST(ComposerAgreement, Corpus) {
    const std::vector<bench::CorpusFile> files = bench::read_corpus();
    // Without the corpus on disk the test is reported as skipped, not passed.
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    for (const bench::CorpusFile& file : files)
        for (const resolver::ResolveMode mode : kModes) expect_agreement(file.name, file.text, mode);
}

}  // namespace
}  // namespace quillmere::testing
