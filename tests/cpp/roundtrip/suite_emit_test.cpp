// Round trips of every conformance case and every corpus file: compose,
// mark leaves modified without changing them, write the documents back,
// and compose the text again. The second trees must hold the same data,
// anchors and tags, the text the same comments in the same order, and a
// second cycle must give the same bytes.
//
// Two cycles run per input: one with the middle leaf marked (unchanged
// block scalars are written from their source text), one with every leaf
// marked (block scalars are written from their text).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "roundtrip/composer.h"
#include "roundtrip/emitter.h"
#include "support/suite.h"
#include "support/token_text.h"
#include "support/tree_text.h"

namespace quillmere::testing {
namespace {

using roundtrip::YamlNode;

std::string emit(const std::vector<YamlNode>& roots) {
    std::string out;
    roundtrip::render_documents(out, roundtrip::NullStyle::Empty, roots);
    return out;
}

enum class Marks { MiddleLeaf, EveryLeaf };

void mark(std::vector<YamlNode>& roots, Marks marks) {
    const std::vector<YamlNode*> leaves = leaves_of(roots);
    if (leaves.empty()) return;
    if (marks == Marks::MiddleLeaf) {
        leaves[leaves.size() / 2]->changes.add(quillmere::roundtrip::Change::Value);
    } else {
        for (YamlNode* leaf : leaves) leaf->changes.add(quillmere::roundtrip::Change::Value);
    }
}

// The reason a round trip of `input` fails, or "" when it holds. Inputs
// that do not compose are not round-tripped ("skip").
std::string round_trip(const std::string& input, Marks marks) {
    auto first = roundtrip::parse_documents(input);
    if (!first.ok()) return "skip";
    std::vector<YamlNode> roots = std::move(first).value();
    mark(roots, marks);
    const std::string text = emit(roots);
    auto second = roundtrip::parse_documents(text);
    if (!second.ok()) return "the text does not compose: " + second.error().message + "\n" + text;
    std::vector<YamlNode> again = std::move(second).value();
    if (describe_documents(roots) != describe_documents(again))
        return "the data differs:\n" + describe_documents(roots) + "\n" + describe_documents(again) + "\n" + text;
    if (!roots.empty() && comments_of(input) != comments_of(text)) return "the comments differ:\n" + text;
    mark(again, marks);
    const std::string text2 = emit(again);
    if (text2 != text) return "a second cycle writes other bytes:\n" + text + "----\n" + text2;
    return "";
}

// Conformance cases whose round trip does not hold, each with the reason.
// The test checks that each listed case really fails, so the list stays
// exact.
const std::map<std::string, std::string> kDeviations = {};

// Cases that are not round-tripped because they do not compose, each with
// the reason; the test checks that each really does not compose.
const std::map<std::string, std::string> kNotComposed = {
    {"DK95/00", "a tab after the indentation spaces, before content, is rejected as indentation (as the decoder does)"},
};

TEST(SuiteRoundTrip, EveryCaseReadsBackAsWritten) {
    const std::vector<SuiteCase> cases = load_suite();
    if (cases.empty()) GTEST_SKIP() << "conformance data not found";
    std::size_t tried = 0;
    std::size_t passed = 0;
    for (const SuiteCase& c : cases) {
        if (c.is_error) continue;
        std::string failure;
        bool composed = false;
        for (Marks marks : {Marks::MiddleLeaf, Marks::EveryLeaf}) {
            const std::string reason = round_trip(c.input, marks);
            composed = reason != "skip";
            if (!reason.empty() && composed && failure.empty()) failure = reason;
        }
        EXPECT_EQ(composed, kNotComposed.count(c.id) == 0) << c.id << (composed ? " composes" : " does not compose");
        if (!composed) continue;
        ++tried;
        const bool listed = kDeviations.count(c.id) != 0;
        if (failure.empty()) {
            ++passed;
            EXPECT_FALSE(listed) << c.id << " is listed as a deviation but round-trips";
        } else {
            EXPECT_TRUE(listed) << c.id << ": " << failure << "\n---- input:\n" << c.input;
        }
    }
    RecordProperty("cases", static_cast<int>(tried));
    RecordProperty("round_trips", static_cast<int>(passed));
    EXPECT_GE(passed * 100, tried * 95) << passed << " of " << tried;
}

TEST(SuiteRoundTrip, EveryCorpusFileReadsBackAsWritten) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(shared_dir()) / "corpus" / "files";
    std::error_code ec;
    if (shared_dir().empty() || !fs::is_directory(root, ec)) GTEST_SKIP() << "corpus not found";
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".yaml" && ext != ".yml")) continue;
        ++files;
        const std::string input = read_file(entry.path().string());
        for (Marks marks : {Marks::MiddleLeaf, Marks::EveryLeaf}) {
            const std::string reason = round_trip(input, marks);
            // A file that does not compose must be one that the plain road
            // rejects too (otel-demo/compose.yaml closes a flow sequence at
            // its key's indentation).
            if (reason == "skip") {
                EXPECT_FALSE(decode::decode_documents(input, decode::DecodeOptions{}).ok()) << entry.path();
                continue;
            }
            EXPECT_TRUE(reason.empty()) << entry.path() << ": " << reason.substr(0, 4000);
        }
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace quillmere::testing
