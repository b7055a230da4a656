/*
 * Builds and reports the state of one load: errors located at a directive or without a position,
 * the include chain grown by one frame per followed directive, and the byte, node and file budgets
 * that shrink as files are read and composed. register_source appends in read order, so a file_id
 * is the index of its entry in both file_paths and file_texts. path_for, and so every located
 * error, falls back to the root for an id that names no source. into_source_table ends the load by
 * moving the table and the open root directory out of the context.
 */
#include "directives/context.h"

#include <string>
#include <utility>

#include "common/utf8.h"
#include "directives/paths.h"
#include "directives/platform.h"

namespace quillmere::directives {

DirectiveError directive_error(DirectiveErrorKind kind, std::string message, std::string path, IncludeChain chain) {
    return DirectiveError{std::nullopt, std::move(message), std::move(path), std::move(chain), kind};
}

DirectiveError error_at(DirectiveErrorKind kind, std::string message, const IncludeContext& context, const Span& at,
                        IncludeChain chain) {
    // The path comes from path_for, so an error whose span names no registered source still names
    // the include root.
    return DirectiveError{at, std::move(message), path_for(context, at.file_id), std::move(chain), kind};
}

IncludeChain extend_chain(const IncludeChain& chain, const IncludeContext& context, const Span& at,
                          const std::string& target) {
    IncludeChain inner;
    // A fresh copy is built, so the caller's chain stays as it was and sibling directives reading
    // the same parent chain are unaffected.
    inner.reserve(chain.size() + 1);
    inner.insert(inner.end(), chain.begin(), chain.end());
    inner.push_back(IncludeFrame{path_for(context, at.file_id), at.line, target});
    return inner;
}

Result<std::string, std::string> read_load_file(IncludeContext& context, const std::string& path, bool& exceeded) {
    // Reset first, so a true left by an earlier call cannot outlive this one; it becomes true only
    // when the read's error text equals kTooLargeText.
    exceeded = false;
    Result<std::string, std::string> text =
        read_text_file(context.root_directory, path, context.included_bytes_left);
    if (!text.ok()) {
        exceeded = text.error() == kTooLargeText;
        return text;
    }
    // Only a successful read is charged: with 100 bytes left and a 30-byte file, 70 remain for the
    // rest of the load, while a failed read leaves the budget untouched.
    context.included_bytes_left -= text.value().size();
    return text;
}

std::string bytes_bound_message() {
    return "includes exceed the maximum of " + std::to_string(kMaxIncludedBytes) + " bytes read by one load";
}

DirectiveError bytes_bound_error(std::string path, IncludeChain chain) {
    return directive_error(DirectiveErrorKind::Include, bytes_bound_message(), std::move(path), std::move(chain));
}

bool count_included_nodes(IncludeContext& context, std::span<const roundtrip::YamlNode> documents) {
    std::uint64_t count = 0;
    // An explicit stack instead of recursion, so a deeply nested tree costs no call depth; every
    // document, item, key and value counts as one node.
    std::vector<const roundtrip::YamlNode*> pending;
    for (const roundtrip::YamlNode& document : documents) pending.push_back(&document);
    while (!pending.empty()) {
        const roundtrip::YamlNode* node = pending.back();
        pending.pop_back();
        // The check fires as soon as the running count passes what is left, before the rest of the
        // tree is visited.
        if (++count > context.included_nodes_left) return false;
        if (node->is(roundtrip::NodeKind::Sequence)) {
            for (const roundtrip::YamlNode& item : node->items()) pending.push_back(&item);
        } else if (node->is(roundtrip::NodeKind::Mapping)) {
            for (const roundtrip::NodePair& pair : node->pairs()) {
                pending.push_back(&pair.key);
                pending.push_back(&pair.value);
            }
        }
    }
    // Charged only after the whole walk passed, so a file that fails leaves included_nodes_left as
    // it was; a mapping with one scalar pair costs 3 (mapping, key, value).
    context.included_nodes_left -= count;
    return true;
}

std::string files_bound_message() {
    return "includes exceed the maximum of " + std::to_string(kMaxIncludedFiles) + " files read by one load";
}

std::string nodes_bound_message() {
    return "includes exceed the maximum of " + std::to_string(kMaxIncludedNodes) + " nodes composed by one load";
}

IncludeContext new_include_context(std::string root, bool includes, bool secrets, bool env_vars) {
    IncludeContext context;
    // Opened from root before root is moved into the context below; the other order would open a
    // moved-from string.
    context.root_directory = open_root_directory(root);
    context.root = std::move(root);
    context.includes = includes;
    context.secrets = secrets;
    context.env_vars = env_vars;
    return context;
}

std::uint32_t register_source(IncludeContext& context, std::string path, std::optional<std::string> text) {
    // The new id is the current size, so both vectors grow together and stay aligned by index.
    const auto file_id = static_cast<std::uint32_t>(context.sources.file_paths.size());
    context.sources.file_paths.push_back(std::move(path));
    context.sources.file_texts.push_back(std::move(text));
    return file_id;
}

const std::string& path_for(const IncludeContext& context, std::uint32_t file_id) {
    const std::vector<std::string>& paths = context.sources.file_paths;
    return file_id < paths.size() ? paths[file_id] : context.root;
}

SourceTable into_source_table(IncludeContext&& context) {
    SourceTable sources = std::move(context.sources);
    sources.root_directory = std::move(context.root_directory);
    // context.root is still intact here, since only sources and root_directory were moved out.
    sources.root_as_named = absolute_path(context.root);
    return sources;
}

std::string describe_directive_error(const DirectiveError& error) {
    std::string out = error.message + " in " + to_text_lossy(error.path);
    if (error.position) {
        out += ", line ";
        out += std::to_string(static_cast<std::uint64_t>(error.position->line) + 1);
        out += ", column ";
        out += std::to_string(static_cast<std::uint64_t>(error.position->column) + 1);
    }
    for (const IncludeFrame& frame : error.chain) {
        out += "\n  included from ";
        out += to_text_lossy(frame.path);
        out += ", line ";
        out += std::to_string(static_cast<std::uint64_t>(frame.line) + 1);
    }
    return out;
}

}  // namespace quillmere::directives
