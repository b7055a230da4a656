// Applies sequences of edits to arbitrary texts through the engine's edit
// operations (roundtrip/edit.h), as the document API does: item
// assignment on a document and on a view, the node setters (value, anchor,
// comment, comment_before), make_alias and detach, with values of every
// kind (scalars of every resolved type, empty and multi-line strings,
// strings that need quotes, nested lists and dicts, None). After every
// edit:
//
// - a refused edit changed nothing: the data and the written text are
//   those before it;
// - the written text composes, and reads as the edited trees' data (with
//   anchors and tags); when the plain road read the input, it reads the
//   written text too;
// - when the edit was the first since the text was loaded, the written
//   text differs from the loaded one only inside the edited entry: the
//   mapping pair or sequence item that holds the edited node (from the end
//   of the entry before it, its rest of line included, to the start of the
//   line of the entry after it, or the end of the last entry's line);
// - writing again is a fixpoint: the written text loaded and serialised
//   unchanged is itself, and the same edit made on it changes no byte.
//
// The input is a text followed by the bytes that choose the edits and a
// last byte that counts them; seed corpora append these to YAML files.
// When the chosen bytes run out, a generator seeded by the input goes on.
//
// With QUILLMERE_FUZZ_EDIT_COUNTS set to a file, a process appends to it
// the edits it made and those accepted when it ends or fails.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "decode/decoder.h"
#include "roundtrip/anchors.h"
#include "roundtrip/composer.h"
#include "roundtrip/edit.h"
#include "roundtrip/queries.h"
#include "roundtrip/serialize.h"
#include "support/edit_values.h"
#include "support/tree_text.h"

using namespace quillmere;
using roundtrip::DocumentState;
using roundtrip::EditResult;
using roundtrip::NodeAddress;
using roundtrip::NodeKind;
using roundtrip::NodePair;
using roundtrip::Path;
using roundtrip::PathSegment;
using roundtrip::YamlNode;
using testing::NewValue;

namespace {

struct EditCounts {
    std::uint64_t made = 0;
    std::uint64_t accepted = 0;

    ~EditCounts() { record(); }

    void record() {
        const char* path = std::getenv("QUILLMERE_FUZZ_EDIT_COUNTS");
        if (path == nullptr || made == 0) return;
        if (std::FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%llu %llu\n", static_cast<unsigned long long>(made),
                         static_cast<unsigned long long>(accepted));
            std::fclose(file);
        }
        made = accepted = 0;
    }
};
EditCounts counts;

// The bytes that choose the edits, then a generator.
class Choices {
public:
    Choices(std::string_view bytes, std::uint64_t seed) : bytes_(bytes), state_(seed) {}

    std::uint64_t next() {
        if (at_ < bytes_.size()) return static_cast<unsigned char>(bytes_[at_++]);
        // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number below `bound` (which is not 0).
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    bool coin() { return next() % 2 == 0; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::uint64_t state_;
};

constexpr const char* kStrings[] = {
    "",        "x",          "a b",        "new\n",      "line\nbreak",     "two\n\n",     "\n",         " lead",
    "trail ",  "a: b",       "a #b",       "#c",         "- x",             "? x",         ": x",        "-",
    "123",     "0x1F",       "1e3",        "yes",        "no",              "null",        "~",          "true",
    "1_000",   "0644",       "2001-12-14", "1:30",       "<<",              "'q'",         "\"dq\"",     "it's",
    "tab\there", "[z]",      "{k: v}",     "a,b",        "*a",              "&a",          "!t",         "%p",
    "@x",      "`x",         "|",          ">",          "...",             "---",         "--- x",      "... x",
    "\xC2\x85nel", "\xE2\x80\xA8ls", "\xEF\xBB\xBF" "bom", "\x01" "ctl", "caf\xC3\xA9", "\t",   "  \n  x\n", "x\r\ny",
    "end\n\n\n", "a\n b\n  c", "é: ü",   "=",          "0o17",            ".inf",        "-.5",        "+1",
};

constexpr const char* kAnchorNames[] = {"a", "x", "n1", "a b", "", "x,y", "\xC3\xA9t\xC3\xA9", "[", "*x"};
constexpr const char* kComments[] = {"", "note", " spaced ", "#hash", "a\nb", "x\ry", "\xE2\x80\xA8", "ü", "\t"};

NewValue pick_scalar(Choices& choices) {
    switch (choices.below(8)) {
        case 0: return NewValue::none();
        case 1: return NewValue::flag(choices.coin());
        case 2: {
            constexpr std::int64_t kInts[] = {0, 1, -1, 31, 420, 493, 1000, std::numeric_limits<std::int64_t>::max(),
                                              std::numeric_limits<std::int64_t>::min()};
            return NewValue::integer_value(kInts[choices.below(std::size(kInts))]);
        }
        case 3: return NewValue::big(choices.coin() ? "123456789012345678901234567890" : "-99999999999999999999");
        case 4: {
            constexpr double kFloats[] = {0.5, -0.0, 1000.0, 1e300, 3.14159, std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN(), 1e-7};
            return NewValue::floating(kFloats[choices.below(std::size(kFloats))]);
        }
        default: return NewValue::str(kStrings[choices.below(std::size(kStrings))]);
    }
}

NewValue pick_value(Choices& choices, int depth) {
    const std::size_t kind = choices.below(depth < 3 ? 10 : 6);
    if (kind < 6) return pick_scalar(choices);
    std::vector<NewValue> items;
    std::vector<std::pair<NewValue, NewValue>> entries;
    const std::size_t size = choices.below(4);
    for (std::size_t i = 0; i < size; ++i) {
        if (kind < 8) {
            items.push_back(pick_value(choices, depth + 1));
        } else {
            NewValue key = choices.below(4) == 0 ? pick_scalar(choices)
                                                 : NewValue::str(kStrings[choices.below(std::size(kStrings))]);
            entries.emplace_back(std::move(key), pick_value(choices, depth + 1));
        }
    }
    return kind < 8 ? NewValue::list(std::move(items)) : testing::dict_of(std::move(entries));
}

// Every addressable node of the stream: (root, path, node), without
// recursion, at most `limit`.
struct Address {
    std::size_t root;
    Path path;
    const YamlNode* node;
};

std::vector<Address> addresses_of(const DocumentState& state, std::size_t limit) {
    std::vector<Address> found;
    for (std::size_t root = 0; root < state.documents.size(); ++root) {
        std::vector<Address> stack{{root, {}, &state.documents[root]}};
        while (!stack.empty() && found.size() < limit) {
            Address at = std::move(stack.back());
            stack.pop_back();
            const YamlNode& node = *at.node;
            if (node.is(NodeKind::Sequence)) {
                for (std::size_t i = node.items().size(); i-- > 0;) {
                    Path path = at.path;
                    path.push_back(PathSegment::index(i));
                    stack.push_back({root, std::move(path), &node.items()[i]});
                }
            } else if (node.is(NodeKind::Mapping)) {
                const std::vector<bool> addressable = roundtrip::addressable_entries(node.pairs());
                for (std::size_t i = node.pairs().size(); i-- > 0;) {
                    if (!addressable[i]) continue;
                    Path path = at.path;
                    path.push_back(PathSegment::key(node.pairs()[i].key.text()));
                    stack.push_back({root, std::move(path), &node.pairs()[i].value});
                }
            }
            found.push_back(std::move(at));
        }
    }
    return found;
}

// Every anchor name of the stream's addressable nodes.
std::vector<std::string> anchors_of(const DocumentState& state) {
    std::vector<std::string> names;
    for (const YamlNode& root : state.documents)
        for (auto& [name, path] : roundtrip::list_anchors(root)) names.push_back(std::move(name));
    return names;
}

enum class Operation : std::uint8_t {
    AssignDocument,
    AssignView,
    AppendKey,
    Value,
    Anchor,
    Comment,
    CommentBefore,
    MakeAlias,
    Detach,
};
constexpr const char* kOperationNames[] = {"doc[key] = value", "view[key] = value", "view[new key] = value",
                                           "node.value = value", "node.anchor = name", "node.comment = text",
                                           "node.comment_before = text", "node.make_alias(name)", "node.detach()"};

// A value as Python writes it: {'k': [1, None]}.
std::string python_form(const NewValue& value) {
    switch (value.kind) {
        case NewValue::Kind::None: return "None";
        case NewValue::Kind::Bool: return value.boolean ? "True" : "False";
        case NewValue::Kind::Int: return std::to_string(value.integer);
        case NewValue::Kind::BigInt: return value.text;
        case NewValue::Kind::Float: {
            if (std::isnan(value.number)) return "float('nan')";
            if (std::isinf(value.number)) return value.number > 0 ? "float('inf')" : "-float('inf')";
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", value.number);
            const bool whole = std::string_view(text).find_first_of(".en") == std::string_view::npos;
            return std::string(text) + (whole ? ".0" : "");
        }
        case NewValue::Kind::Str: {
            std::string out = "'";
            for (const char c : value.text) {
                if (c == '\\' || c == '\'') out += '\\';
                if (c == '\n') {
                    out += "\\n";
                } else if (c == '\r') {
                    out += "\\r";
                } else if (c == '\t') {
                    out += "\\t";
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned>(c));
                    out += code;
                } else {
                    out += c;
                }
            }
            return out + "'";
        }
        case NewValue::Kind::List: {
            std::string out = "[";
            for (std::size_t i = 0; i < value.items.size(); ++i) out += (i ? ", " : "") + python_form(value.items[i]);
            return out + "]";
        }
        case NewValue::Kind::Dict: {
            std::string out = "{";
            for (std::size_t i = 0; i + 1 < value.items.size(); i += 2)
                out += (i ? ", " : "") + python_form(value.items[i]) + ": " + python_form(value.items[i + 1]);
            return out + "}";
        }
    }
    return "?";
}

// One edit, chosen once and made as often as asked.
struct Edit {
    Operation operation = Operation::Value;
    std::size_t root = 0;
    Path path;  // the node, or the view's container
    std::optional<PathSegment> key;
    std::optional<std::string> text;  // a name or a comment; absent for None
    NewValue value;

    EditResult apply(DocumentState& state) const {
        const NodeAddress address{root, path};
        switch (operation) {
            case Operation::AssignDocument:
            case Operation::AssignView:
            case Operation::AppendKey: {
                testing::GivenKey given = key->is_index() ? testing::GivenKey::index_key(key->index())
                                                          : testing::GivenKey::text_key(key->key());
                testing::GivenValue made(value);
                if (operation == Operation::AssignDocument) return assign_document_item(state, given, made);
                return assign_view_item(state, address, given, made);
            }
            case Operation::Value: {
                testing::GivenValue made(value);
                return set_node_value(state, address, made);
            }
            case Operation::Anchor: return set_node_anchor(state, address, text);
            case Operation::Comment: return set_node_comment(state, address, text);
            case Operation::CommentBefore: return set_node_comment_before(state, address, text);
            case Operation::MakeAlias: return make_node_alias(state, address, *text);
            case Operation::Detach: return detach_node(state, address);
        }
        return Ok{};
    }

    // The path of the node the edit writes: the item or entry it assigns,
    // the container it appends to.
    // comment_before on a mapping value writes above its key, or above the
    // mapping for its first key: the mapping's entry holds both.
    Path written_path() const {
        Path at = path;
        if (operation == Operation::AssignView || operation == Operation::AssignDocument) at.push_back(*key);
        if (operation == Operation::CommentBefore && !at.empty() && at.back().is_key()) at.pop_back();
        return at;
    }

    std::string describe() const {
        std::string out = kOperationNames[static_cast<int>(operation)];
        out += " at root ";
        out += std::to_string(root);
        out += " path [";
        for (const PathSegment& step : path) {
            out += step.is_index() ? std::to_string(step.index()) : "'" + step.key() + "'";
            out += ", ";
        }
        out += "]";
        if (key) out += " key " + (key->is_index() ? std::to_string(key->index()) : "'" + key->key() + "'");
        if (operation == Operation::AssignDocument || operation == Operation::AssignView ||
            operation == Operation::AppendKey || operation == Operation::Value)
            out += " value " + python_form(value);
        if (operation == Operation::Anchor || operation == Operation::Comment ||
            operation == Operation::CommentBefore || operation == Operation::MakeAlias)
            out += text ? " text '" + *text + "'" : " text None";
        return out;
    }
};

// The text a Key step names the entry by; "k" for a key that is no scalar.
std::string key_text(const NodePair& pair) { return pair.key.is(NodeKind::Scalar) ? pair.key.text() : "k"; }

Edit choose_edit(const DocumentState& state, Choices& choices) {
    Edit edit;
    edit.operation = static_cast<Operation>(choices.below(std::size(kOperationNames)));
    const std::vector<Address> addresses = addresses_of(state, 4096);
    if (edit.operation == Operation::AssignDocument) {
        if (state.documents.size() == 1) {
            const YamlNode& root = state.documents[0];
            if (root.is(NodeKind::Mapping) && !root.pairs().empty() && choices.coin()) {
                edit.key = PathSegment::key(key_text(root.pairs()[choices.below(root.pairs().size())]));
            } else if (choices.coin()) {
                edit.key = PathSegment::key(kStrings[choices.below(std::size(kStrings))]);
            } else {
                edit.key = PathSegment::index(choices.below(4));
            }
        } else {
            edit.key = PathSegment::index(choices.below(state.documents.size() + 1));
        }
        edit.value = pick_value(choices, 0);
        return edit;
    }
    if (addresses.empty()) {
        edit.operation = Operation::AssignDocument;
        edit.key = PathSegment::index(0);
        edit.value = pick_value(choices, 0);
        return edit;
    }
    const Address& at = addresses[choices.below(addresses.size())];
    edit.root = at.root;
    edit.path = at.path;
    const YamlNode& node = *at.node;
    switch (edit.operation) {
        case Operation::AssignView:
        case Operation::AppendKey:
            if (node.is(NodeKind::Mapping) && !node.pairs().empty() && edit.operation == Operation::AssignView) {
                edit.key = PathSegment::key(key_text(node.pairs()[choices.below(node.pairs().size())]));
            } else if (node.is(NodeKind::Sequence) && !node.items().empty() && choices.below(4) != 0) {
                edit.key = PathSegment::index(choices.below(node.items().size() + 1));
            } else {
                edit.operation = Operation::AppendKey;
                edit.key = PathSegment::key(kStrings[choices.below(std::size(kStrings))]);
            }
            edit.value = pick_value(choices, 0);
            break;
        case Operation::Value:
            edit.value = pick_value(choices, 0);
            break;
        case Operation::Anchor:
            if (choices.below(4) != 0) edit.text = kAnchorNames[choices.below(std::size(kAnchorNames))];
            break;
        case Operation::Comment:
        case Operation::CommentBefore:
            if (choices.below(4) != 0) edit.text = kComments[choices.below(std::size(kComments))];
            break;
        case Operation::MakeAlias: {
            const std::vector<std::string> names = anchors_of(state);
            edit.text = names.empty() || choices.below(5) == 0 ? std::string("x") : names[choices.below(names.size())];
            break;
        }
        default:
            break;
    }
    return edit;
}

// The inline comment or the head comments of a node, as the comment
// getters read them.
std::string comments_of(const YamlNode& node, Operation operation) {
    if (operation == Operation::Comment) {
        const std::optional<std::string> comment = roundtrip::shown_inline_comment(node);
        return comment ? "#" + *comment : "-";
    }
    const roundtrip::Comments* comments = roundtrip::placed_comments(node);
    std::string out;
    if (comments == nullptr) return out;
    for (const std::string& line : comments->head()) out += "#" + line + "\n";
    return out;
}

// Every comment the documents hold, wherever it is attached, sorted: a
// written text loses or doubles none of them.
std::vector<std::string> all_comments(const DocumentState& state) {
    std::vector<std::string> out;
    std::vector<const YamlNode*> stack;
    for (const YamlNode& root : state.documents) stack.push_back(&root);
    while (!stack.empty()) {
        const YamlNode& node = *stack.back();
        stack.pop_back();
        if (const std::optional<std::string> comment = roundtrip::shown_inline_comment(node)) out.push_back(*comment);
        if (const roundtrip::Comments* comments = roundtrip::placed_comments(node)) {
            out.insert(out.end(), comments->head().begin(), comments->head().end());
            out.insert(out.end(), comments->foot().begin(), comments->foot().end());
        }
        if (node.is(NodeKind::Sequence)) {
            for (const YamlNode& item : node.items()) stack.push_back(&item);
        } else if (node.is(NodeKind::Mapping)) {
            for (const NodePair& pair : node.pairs()) {
                stack.push_back(&pair.key);
                stack.push_back(&pair.value);
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string joined(const std::vector<std::string>& comments) {
    std::string out;
    for (const std::string& comment : comments) out += "#" + comment + "\n";
    return out;
}

// A block collection, which ends no line of its own for a comment (a
// document's, or one that is a sequence item), takes a comment set after it
// on a line of its own above its content.
bool may_take_comment_above(const DocumentState& state, const Edit& edit) {
    if (edit.root >= state.documents.size()) return false;
    const YamlNode* node = roundtrip::follow_path(state.documents[edit.root], edit.path);
    if (node == nullptr) return false;
    return (node->is(NodeKind::Mapping) || node->is(NodeKind::Sequence)) && node->style() == CollectionStyle::Block;
}

// Whether the comment set on `set` reads back as the last of the comment
// lines above it: the node's own, or its key's (a mapping's, for the first
// key of a block mapping) when a line above the node is above its key.
bool head_read_above(const DocumentState& state, const DocumentState& again, const NodeAddress& address,
                     const YamlNode& set) {
    const std::string comment = comments_of(set, Operation::Comment) + "\n";
    const YamlNode* read = roundtrip::resolve_path(again, address.root, address.path);
    if (read != nullptr && comments_of(set, Operation::CommentBefore) + comment ==
                               comments_of(*read, Operation::CommentBefore))
        return true;
    const YamlNode* set_owner = roundtrip::head_comment_owner(state, address);
    const YamlNode* read_owner = roundtrip::head_comment_owner(again, address);
    return set_owner != nullptr && read_owner != nullptr &&
           comments_of(*set_owner, Operation::CommentBefore) + comment ==
               comments_of(*read_owner, Operation::CommentBefore);
}

// Whether a mapping on the edit's path holds the key it is entered by
// more than once.
bool key_twice_on_path(const DocumentState& state, const Edit& edit) {
    if (edit.root >= state.documents.size()) return false;
    for (std::size_t depth = 0; depth < edit.path.size(); ++depth) {
        const YamlNode* node =
            roundtrip::follow_path(state.documents[edit.root], Path(edit.path.begin(), edit.path.begin() + depth));
        if (node == nullptr || !node->is(NodeKind::Mapping) || !edit.path[depth].is_key()) continue;
        std::size_t count = 0;
        for (const NodePair& pair : node->pairs())
            count += pair.key.is(NodeKind::Scalar) && pair.key.text() == edit.path[depth].key();
        if (count > 1) return true;
    }
    return false;
}

// The comment lines that collections on the node's path write above their
// first line, which is the node's when it is their first entry.
std::string comments_above(const DocumentState& state, const Edit& edit) {
    if (edit.root >= state.documents.size()) return {};
    std::string out;
    for (std::size_t depth = 0; depth <= edit.path.size(); ++depth) {
        const YamlNode* node =
            roundtrip::follow_path(state.documents[edit.root], Path(edit.path.begin(), edit.path.begin() + depth));
        if (node == nullptr || !(node->is(NodeKind::Mapping) || node->is(NodeKind::Sequence))) continue;
        if (const std::optional<std::string> comment = roundtrip::shown_inline_comment(*node)) out += "#" + *comment + "\n";
    }
    return out;
}

std::string data_of(const DocumentState& state) { return testing::describe_documents(state.documents); }

bool any_modified(const DocumentState& state) {
    for (const YamlNode& root : state.documents)
        if (roundtrip::document_modified(root)) return true;
    return false;
}

std::optional<DocumentState> load(std::string_view text, const DocumentState& settings) {
    auto roots = roundtrip::parse_documents(text);
    if (!roots.ok()) return std::nullopt;
    DocumentState state;
    state.documents = std::move(roots).value();
    state.source_bytes = std::string(text);
    state.prefer_double_quotes = settings.prefer_double_quotes;
    state.mode = settings.mode;
    state.null_style = settings.null_style;
    return state;
}

bool plain_road_reads(std::string_view text) {
    decode::DecodeOptions options;
    return decode::decode_documents(text, options).ok();
}

// What the edited node is and where it stands, for telling findings apart:
// "literal scalar in block sequence", "block mapping at the root".
std::string shape(const YamlNode* node) {
    if (node == nullptr) return "nothing";
    static constexpr const char* kStyles[] = {"plain", "single", "double", "literal", "folded"};
    const char* layout = node->style() == CollectionStyle::Flow ? "flow" : "block";
    std::string out = node->anchor() || node->tag() ? "tagged/anchored " : "";
    switch (node->kind()) {
        case NodeKind::Scalar: return out + kStyles[static_cast<int>(node->scalar_style())] + " scalar";
        case NodeKind::Sequence: return out + (node->items().empty() ? "empty" : layout) + " sequence";
        case NodeKind::Mapping: return out + (node->pairs().empty() ? "empty" : layout) + " mapping";
        case NodeKind::Alias: return out + "alias";
        case NodeKind::Null: return out + "null";
    }
    return out;
}

std::string edit_shape;                // of the edit in progress
std::string_view loaded_text;          // the text the document was last loaded from
std::vector<std::string> edits_since;  // the edits made on it since, the failing one last

// Whether the environment variable `name`, a list of texts joined by "|",
// names one that `line` holds.
bool listed(const char* name, std::string_view line) {
    const char* value = std::getenv(name);
    if (value == nullptr) return false;
    const std::string_view list(value);
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find('|', start), list.size());
        if (end > start && line.find(list.substr(start, end - start)) != std::string_view::npos) return true;
        start = end + 1;
    }
    return false;
}

// Reports a finding and ends the process, unless the environment passes
// it by: QUILLMERE_FUZZ_EDIT_SKIP names findings to go on after (to look
// past a known one), QUILLMERE_FUZZ_EDIT_ONLY the only ones to report (to
// minimize one).
void fail(const char* what, std::string_view input, const Edit& edit, std::string_view output,
          std::string_view detail = {}) {
    const std::string line = std::string(what) + " | " + kOperationNames[static_cast<int>(edit.operation)] + " | " +
                             edit_shape;
    if (listed("QUILLMERE_FUZZ_EDIT_SKIP", line)) return;
    if (std::getenv("QUILLMERE_FUZZ_EDIT_ONLY") != nullptr && !listed("QUILLMERE_FUZZ_EDIT_ONLY", line)) return;
    counts.record();
    std::fprintf(stderr, "FINDING %s\n", line.c_str());
    if (input != loaded_text) {
        std::fprintf(stderr, "---- text loaded\n%.*s\n---- edits made on it\n", static_cast<int>(loaded_text.size()),
                     loaded_text.data());
        for (const std::string& made : edits_since) std::fprintf(stderr, "%s\n", made.c_str());
    }
    std::fprintf(stderr, "%s\n---- text before the edit\n%.*s\n---- edit\n%s\n---- written\n%.*s\n----\n%.*s\n", what,
                 static_cast<int>(input.size()), input.data(), edit.describe().c_str(),
                 static_cast<int>(output.size()), output.data(), static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// ------------------------------------------------------------ entry regions

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the node's text ends in its source.
std::uint64_t end_of(const YamlNode& node) {
    const std::optional<roundtrip::SourceRegion> place = node.place();
    return place ? place->end : node.end_offset;
}

// Past the rest of the line at `at` when it holds only blanks and a
// comment, else `at`.
std::uint64_t past_rest_of_line(std::string_view text, std::uint64_t at) {
    std::uint64_t i = at;
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && text[i] == '#') i = text.find_first_of("\r\n", i) == std::string_view::npos
                                                   ? text.size()
                                                   : text.find_first_of("\r\n", i);
    if (i == text.size()) return i;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
    if (text[i] == '\n' || text[i] == '\r') return i + 1;
    return at;
}

// Back to the start of the line at `at` when only blanks and indicators
// ("-", "?", ":") stand before it there.
std::uint64_t back_to_line_start(std::string_view text, std::uint64_t at) {
    std::uint64_t i = at;
    while (i > 0 && text[i - 1] != '\n' && text[i - 1] != '\r') {
        const char c = text[i - 1];
        if (!is_blank(c) && c != '-' && c != '?' && c != ':') return at;
        --i;
    }
    return i;
}

struct Region {
    std::uint64_t begin;
    std::uint64_t end;
};

// The source region of the entry holding the node at `path` (not empty)
// from `root`: none when it cannot be told.
constexpr std::uint64_t kEnd = std::numeric_limits<std::uint64_t>::max();

std::optional<Region> entry_region(const YamlNode& root, const Path& path, std::string_view text) {
    const YamlNode* parent = roundtrip::follow_path(root, Path(path.begin(), path.end() - 1));
    if (parent == nullptr || !parent->in_place()) return std::nullopt;
    std::size_t at = 0;
    std::size_t count = 0;
    // Where an entry's text begins; an entry of an empty key and value
    // ("?" or ":" alone) has no node there to tell.
    auto entry_begin = [&](std::size_t i) -> std::optional<std::uint64_t> {
        const YamlNode* node = nullptr;
        if (parent->is(NodeKind::Sequence)) {
            node = &parent->items()[i];
        } else {
            const NodePair& pair = parent->pairs()[i];
            node = pair.key.in_place() && pair.key.composed ? &pair.key : &pair.value;
        }
        if (!node->in_place() || !node->composed) return std::nullopt;
        return node->source_begin();
    };
    auto entry_end = [&](std::size_t i) {
        if (parent->is(NodeKind::Sequence)) return end_of(parent->items()[i]);
        return std::max(end_of(parent->pairs()[i].key), end_of(parent->pairs()[i].value));
    };
    if (parent->is(NodeKind::Sequence)) {
        if (!path.back().is_index()) return std::nullopt;
        at = path.back().index();
        count = parent->items().size();
    } else if (parent->is(NodeKind::Mapping)) {
        if (!path.back().is_key()) return std::nullopt;
        const auto position = roundtrip::entry_position(parent->pairs(), path.back().key());
        if (!position) return std::nullopt;
        at = *position;
        count = parent->pairs().size();
    } else {
        return std::nullopt;
    }
    if (at >= count) return std::nullopt;
    Region region{};
    if (at > 0) {
        region.begin = past_rest_of_line(text, entry_end(at - 1));
    } else {
        // The first entry's comments stand above the collection's first line.
        region.begin = back_to_line_start(text, std::min(parent->source_begin(), entry_begin(at).value_or(kEnd)));
        while (region.begin > 0) {
            std::uint64_t line = region.begin - 1;
            while (line > 0 && text[line - 1] != '\n') --line;
            std::uint64_t i = line;
            while (i < region.begin && is_blank(text[i])) ++i;
            if (i < region.begin && text[i] != '#' && text[i] != '\n' && text[i] != '\r') break;
            region.begin = line;
        }
    }
    std::optional<std::uint64_t> next;
    for (std::size_t i = at + 1; i < count && !next; ++i) next = entry_begin(i);
    if (next) {
        region.end = back_to_line_start(text, *next);
    } else {
        region.end = end_of(*parent);
        const std::size_t line_end = text.find('\n', region.end);
        region.end = line_end == std::string_view::npos ? text.size() : line_end + 1;
    }
    if (region.begin > region.end || region.end > text.size()) return std::nullopt;
    return region;
}

// Whether `written` is `text` with only [begin, end) replaced.
bool only_inside(std::string_view text, std::string_view written, Region region) {
    const std::size_t tail = text.size() - region.end;
    return written.size() >= region.begin + tail && written.substr(0, region.begin) == text.substr(0, region.begin) &&
           written.substr(written.size() - tail) == text.substr(region.end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return -1;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t choice_count = std::min<std::size_t>(static_cast<unsigned char>(all.back()), size - 1);
    const std::string_view input = all.substr(0, size - 1 - choice_count);
    if (!is_valid_utf8(input)) return -1;
    std::uint64_t seed = 1469598103934665603ull;
    for (char c : all) seed = (seed ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    Choices choices(all.substr(size - 1 - choice_count, choice_count), seed);

    DocumentState settings;
    const std::uint64_t setup = choices.next();
    settings.prefer_double_quotes = (setup & 1) == 0;
    if ((setup & 2) != 0) settings.mode = resolver::ResolveMode::Yaml11;
    settings.null_style = static_cast<roundtrip::NullStyle>((setup >> 2) % 3);
    std::optional<DocumentState> state = load(input, settings);
    if (!state) return 0;
    const bool plain_reads = plain_road_reads(input);
    std::string text(input);  // what the state was loaded from
    bool fresh = true;        // no edit accepted since
    loaded_text = text;
    edits_since.clear();
    const std::size_t edits = 1 + choices.below(8);
    for (std::size_t n = 0; n < edits; ++n) {
        if (!fresh && choices.below(3) == 0) {
            // Go on from the written text, loaded again.
            text = roundtrip::serialize_document(*state);
            state = load(text, settings);
            if (!state) return 0;
            fresh = true;
            loaded_text = text;
            edits_since.clear();
        }
        const Edit edit = choose_edit(*state, choices);
        {
            const YamlNode* root = edit.root < state->documents.size() ? &state->documents[edit.root] : nullptr;
            const YamlNode* node = root ? roundtrip::follow_path(*root, edit.path) : nullptr;
            const YamlNode* parent =
                root && !edit.path.empty() ? roundtrip::follow_path(*root, Path(edit.path.begin(), edit.path.end() - 1))
                                           : nullptr;
            edit_shape = shape(node) + (parent ? " in " + shape(parent) : " at the root");
        }
        const std::string before_data = data_of(*state);
        const std::string before_text = roundtrip::serialize_document(*state);
        const bool before_modified = any_modified(*state);
        std::optional<Region> region;
        const bool whole_document = edit.operation == Operation::AssignDocument && state->documents.size() != 1;
        if (fresh && !whole_document) {
            Path written = edit.written_path();
            // A comment inside a flow collection breaks it into lines: the
            // entry that holds the outermost one holds the edit.
            if ((edit.operation == Operation::Comment || edit.operation == Operation::CommentBefore) &&
                edit.root < state->documents.size()) {
                for (Path above = written; !above.empty();) {
                    above.pop_back();
                    const YamlNode* container = roundtrip::follow_path(state->documents[edit.root], above);
                    if (container != nullptr && !container->is(NodeKind::Scalar) &&
                        container->style() == CollectionStyle::Flow)
                        written = above;
                }
            }
            if (!written.empty() && edit.root < state->documents.size())
                region = entry_region(state->documents[edit.root], written, text);
        }
        const EditResult result = edit.apply(*state);
        ++counts.made;
        edits_since.push_back(edit.describe() + (result.ok() ? "" : " (refused: " + result.error().message + ")"));
        const std::string written = roundtrip::serialize_document(*state);
        if (!result.ok()) {
            if (data_of(*state) != before_data || written != before_text || any_modified(*state) != before_modified)
                fail("a refused edit changed the document", before_text, edit, written, result.error().message);
            continue;
        }
        ++counts.accepted;
        std::optional<DocumentState> again = load(written, settings);
        if (!again) {
            fail("the written text does not compose", before_text, edit, written);
            return 0;
        }
        const std::string edited = data_of(*state);
        if (data_of(*again) != edited)
            fail("the written text reads as other data", before_text, edit, written,
                 edited + "\n---- read back\n" + data_of(*again));
        if (const std::vector<std::string> held = all_comments(*state), read = all_comments(*again); held != read)
            fail("a comment is lost or doubled", before_text, edit, written, joined(held) + "---- read back\n" + joined(read));
        if (plain_reads && !plain_road_reads(written))
            fail("the plain road refuses the written text", before_text, edit, written);
        if (region && !only_inside(text, written, *region)) {
            char where[64];
            std::snprintf(where, sizeof where, "entry bytes %llu..%llu", static_cast<unsigned long long>(region->begin),
                          static_cast<unsigned long long>(region->end));
            fail("text outside the edited entry changed", before_text, edit, written, where);
        }
        if (roundtrip::serialize_document(*again) != written)
            fail("writing again changes the text", before_text, edit, written);
        // A comment set is written where it reads back (where a key on the
        // path stands twice, before or once read, as an assigned None key
        // beside a "null" one does, the path may name another node).
        bool read_as_line_above = false;
        if ((edit.operation == Operation::Comment || edit.operation == Operation::CommentBefore) &&
            !key_twice_on_path(*state, edit) && !key_twice_on_path(*again, edit)) {
            const NodeAddress address{edit.root, edit.path};
            const bool inline_comment = edit.operation == Operation::Comment;
            const YamlNode* set = inline_comment ? roundtrip::resolve_path(*state, edit.root, edit.path)
                                                 : roundtrip::head_comment_owner(*state, address);
            const YamlNode* read = inline_comment ? roundtrip::resolve_path(*again, edit.root, edit.path)
                                                  : roundtrip::head_comment_owner(*again, address);
            if (read == nullptr) {
                fail("the commented node is not where it was", before_text, edit, written);
            } else if (inline_comment && may_take_comment_above(*state, edit) &&
                       !roundtrip::shown_inline_comment(*read) && head_read_above(*state, *again, address, *set)) {
                // Written on a line of its own above the collection, it reads back as the line above.
                read_as_line_above = true;
            } else if (!inline_comment && comments_of(*set, edit.operation) + comments_above(*state, edit) ==
                                              comments_of(*read, edit.operation)) {
                // The comments of collections around that end no line stand
                // below the ones set, above the line.
                read_as_line_above = !comments_above(*state, edit).empty();
            } else if (!inline_comment && may_take_comment_above(*state, edit) && roundtrip::shown_inline_comment(*set) &&
                       !roundtrip::shown_inline_comment(*read) &&
                       comments_of(*set, edit.operation) + comments_of(*set, Operation::Comment) + "\n" ==
                           comments_of(*read, edit.operation)) {
                // Its inline comment, written as a line above it, follows them.
                read_as_line_above = true;
            } else if (comments_of(*set, edit.operation) != comments_of(*read, edit.operation))
                fail("the comment set is not read back", before_text, edit, written,
                     comments_of(*set, edit.operation) + " / " + comments_of(*read, edit.operation));
        }
        // The same edit again sets what is there: no byte changes. A comment
        // that reads back as the line above is not there to be set again.
        if (edit.operation != Operation::Detach && !read_as_line_above) {
            const EditResult repeated = edit.apply(*again);
            const std::string rewritten = roundtrip::serialize_document(*again);
            if (rewritten != written)
                fail("the same edit again changes the text", before_text, edit, written,
                     (repeated.ok() ? "" : repeated.error().message + "\n") + rewritten);
        }
        fresh = false;
    }
    return 0;
}
