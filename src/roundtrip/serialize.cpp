#include "roundtrip/serialize.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/stack_guard.h"
#include "common/utf8.h"
#include "roundtrip/anchors.h"
#include "roundtrip/composer.h"
#include "roundtrip/emitter.h"
#include "roundtrip/queries.h"
#include "roundtrip/splice.h"

namespace quillmere::roundtrip {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether `line` (without its line break) holds nothing or only a comment.
bool is_blank_or_comment(std::string_view line) {
    for (char c : line) {
        if (c == '#') return true;
        if (!is_blank(c)) return false;
    }
    return true;
}

bool starts_with_directive(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line.substr(0, name.size()) == name && is_blank(line[name.size()]);
}

}  // namespace

bool document_modified(const YamlNode& node) {
    if (node.changes.any()) return true;
    if (node.is(NodeKind::Mapping)) {
        for (const NodePair& pair : node.pairs()) {
            if (with_stack_guard([&] { return document_modified(pair.key) || document_modified(pair.value); }))
                return true;
        }
    } else if (node.is(NodeKind::Sequence)) {
        for (const YamlNode& item : node.items()) {
            if (with_stack_guard([&] { return document_modified(item); })) return true;
        }
    }
    return false;
}

bool root_file_modified(const DocumentState& state) {
    for (const YamlNode& root : state.documents) {
        if (content_modified(root)) return true;
    }
    return false;
}

namespace {

// Whether a "%YAML" line stands after a document marker: the line of a
// later document.
bool has_later_version_line(std::string_view text) {
    bool after_marker = false;
    for (std::size_t line = 0; line < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", line), text.size());
        const std::string_view here = text.substr(line, end - line);
        if (here.starts_with("---") || here.starts_with("...")) after_marker = true;
        if (after_marker && here.starts_with("%YAML")) return true;
        line = end + 1;
    }
    return false;
}

}  // namespace

std::string serialize_document(const DocumentState& state) {
    std::string out;
    bool modified = !state.source_bytes;
    for (const YamlNode& root : state.documents) {
        if (modified) break;
        modified = with_stack_guard([&] { return document_modified(root); });
    }
    if (modified) {
        out.reserve(state.source_bytes ? state.source_bytes->size() + 256 : 256);
        // An upgraded stream of several documents is written whole: a later
        // document's own "%YAML" line goes with the upgrade of its values.
        const bool whole = !state.source_bytes || (state.upgraded && has_later_version_line(*state.source_bytes));
        if (whole || !splice_text(out, *state.source_bytes, 0, state.documents, state.null_style)) {
            render_documents(out, state.null_style, state.documents);
        }
    } else {
        out = *state.source_bytes;
    }
    // A stream without documents gets no header, which would make one.
    if (state.upgraded && !state.documents.empty()) apply_version_header(out);
    return out;
}

std::string serialize_node(const DocumentState& state, std::size_t root, const Path& path, const YamlNode& node) {
    const std::vector<std::string>* directives = nullptr;
    if (root < state.documents.size()) {
        const YamlNode* at = &state.documents[root];
        for (std::size_t i = 0; at != nullptr; ++i) {
            if (!at->directives().empty()) directives = &at->directives();
            if (i == path.size()) break;
            at = child_at(*at, path[i]);
        }
    }
    YamlNode copy = standalone_copy(node, state.documents);
    if (directives != nullptr && copy.directives().empty()) copy.mutable_directives() = *directives;
    std::string out;
    out.reserve(256);
    if (copy.leading_bom) out += kByteOrderMark;
    render_document(out, state.null_style, copy);
    return out;
}

void apply_version_header(std::string& text) {
    // The lines before the first document's content: blank lines, comments,
    // "..." lines (ending no document) and the document's directives. The
    // header goes in front; the "..." lines go, as after the header they
    // would end a document, and so does the first "%YAML" line.
    const std::size_t insert_at = std::string_view(text).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    std::vector<std::pair<std::size_t, std::size_t>> dropped;  // [begin, end), line breaks included
    bool version_dropped = false;
    bool explicit_start = false;
    for (std::size_t line_start = insert_at; line_start < text.size();) {
        // A line ends at a line feed, a carriage return or both.
        const std::size_t line_end = std::min(text.find_first_of("\r\n", line_start), text.size());
        // Byte-order marks opening a line of the prefix go: after the
        // header's "---" they would be text.
        std::size_t content = line_start;
        while (content < line_end && text.compare(content, kByteOrderMark.size(), kByteOrderMark) == 0)
            content += kByteOrderMark.size();
        if (content > line_start) dropped.emplace_back(line_start, content);
        const std::string_view line(text.data() + content, line_end - content);
        const bool has_break = line_end < text.size();
        const std::size_t next =
            line_end + (has_break ? 1 : 0) + (text.compare(line_end, 2, "\r\n") == 0 ? 1 : 0);
        if (starts_with_document_marker(line) && line[0] == '-') {
            explicit_start = true;
            break;
        }
        if (starts_with_document_marker(line) && line[0] == '.') {
            dropped.emplace_back(content, next);
        } else if (line.starts_with('%')) {
            // A "%YAML" line is dropped only with its line break.
            if (!version_dropped && has_break && starts_with_directive(line, "%YAML")) {
                dropped.emplace_back(content, next);
                version_dropped = true;
            }
        } else if (!is_blank_or_comment(line)) {
            break;
        }
        line_start = next;
    }
    for (auto range = dropped.rbegin(); range != dropped.rend(); ++range)
        text.erase(range->first, range->second - range->first);
    text.insert(insert_at, explicit_start ? "%YAML 1.2\n" : "%YAML 1.2\n---\n");
}

namespace {

bool is_include_root(const YamlNode& node) { return node.source() && node.source()->target_file_id; }

// The text of the file that `file`, an !include of `node`'s chain, names:
// the node's content for the chain's last include, else the directive the
// file holds (the next provenance of the chain, with the comments it has
// in that file). With `file_text`, the file as it was read, the file's
// documents after the first (which an include does not hold) follow.
std::string render_included_file(const YamlNode& node, const IncludeSource& file,
                                 std::optional<std::string_view> file_text) {
    std::string out;
    const std::uint32_t id = node.source() && node.source()->target_file_id ? *node.source()->target_file_id : 0;
    // The file as it was read, with the places that edits changed written
    // anew.
    if (file_text && node.span.file_id == id) {
        out.reserve(file_text->size() + 256);
        if (splice_text(out, *file_text, id, std::span(&node, 1), NullStyle::Keyword, &node)) return out;
    }
    out.reserve(256);
    if (file.inner) {
        // The directive alone: a node that is nothing but its provenance.
        YamlNode directive = YamlNode::null();
        directive.mutable_source() = *file.inner;
        directive.mutable_source()->inner.reset();
        if (!file.inner->target_file_id) directive.comments = node.comments;
        render_document(out, NullStyle::Keyword, directive);
    } else {
        if (node.leading_bom) out += "\xEF\xBB\xBF";
        render_file_content(out, NullStyle::Keyword, node);
    }
    // The include holds the file's first document; the others are read
    // again from the file as it was and written after it.
    if (!file_text) return out;
    auto composed = parse_source_documents(*file_text, file.target_file_id.value_or(0));
    if (!composed.ok()) return out;
    const std::vector<YamlNode>& documents = composed.value();
    for (std::size_t i = 1; i < documents.size(); ++i) {
        if (!documents[i].explicit_start && documents[i].directives().empty()) out += "---\n";
        render_document(out, NullStyle::Keyword, documents[i]);
    }
    return out;
}

std::optional<std::string_view> file_text(std::span<const std::optional<std::string>> file_texts, std::uint32_t id) {
    if (id >= file_texts.size() || !file_texts[id]) return std::nullopt;
    return std::string_view(*file_texts[id]);
}

template <class Append>
void visit_include_roots(const YamlNode& node, Append& append) {
    if (is_include_root(node)) append(node);
    if (node.is(NodeKind::Sequence)) {
        for (const YamlNode& item : node.items()) with_stack_guard([&] { visit_include_roots(item, append); });
    } else if (node.is(NodeKind::Mapping)) {
        for (const NodePair& pair : node.pairs()) {
            with_stack_guard([&] { visit_include_roots(pair.key, append); });
            with_stack_guard([&] { visit_include_roots(pair.value, append); });
        }
    }
}

}  // namespace

std::string render_file_text(const YamlNode& node, std::optional<std::string_view> file_text) {
    if (!is_include_root(node)) return render_included_file(node, IncludeSource{}, file_text);
    return render_included_file(node, last_include(*node.source()), file_text);
}

// An include root stands for one file per !include of its chain. Only the
// last one's can change: every file before it holds the next directive,
// which no edit reaches (the root's comments are those of the last file,
// the directive's those of the including text).
void collect_modified_includes(const YamlNode& node, std::span<const std::optional<std::string>> file_texts,
                               std::vector<IncludeText>& out) {
    auto append = [&](const YamlNode& root) {
        const IncludeSource& file = last_include(*root.source());
        const std::uint32_t id = *file.target_file_id;
        if (content_modified(root)) out.emplace_back(id, render_included_file(root, file, file_text(file_texts, id)));
    };
    visit_include_roots(node, append);
}

void collect_include_texts(const YamlNode& node, std::span<const std::optional<std::string>> file_texts,
                           std::vector<IncludeText>& out) {
    auto append = [&](const YamlNode& root) {
        const IncludeSource& last = last_include(*root.source());
        for (const IncludeSource* file = &*root.source(); file != nullptr && file->target_file_id;
             file = file->inner.get()) {
            const std::uint32_t id = *file->target_file_id;
            const std::optional<std::string_view> text = file_text(file_texts, id);
            if (text && (file != &last || !content_modified(root))) {
                out.emplace_back(id, std::string(*text));
            } else {
                out.emplace_back(id, render_included_file(root, *file, text));
            }
        }
    };
    visit_include_roots(node, append);
}

}  // namespace quillmere::roundtrip
