/*
 * Resolves the include directives: one file's first document, or a directory's files as a sequence
 * of documents, as a mapping by file stem, or as either of those flattened one level. Every form
 * begins with include_target, which takes the argument, checks the depth, joins it to the
 * directory of the file holding the directive and confines it. load_include_file then charges the
 * file, byte and node budgets, registers the text as a new source and composes it. Documents are
 * resolved in place with the chain extended by the directive, and the chain is what the depth
 * check and the single-file cycle check read. Each result carries the directive's provenance.
 */
#include "directives/includes.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "common/utf8.h"
#include "directives/confine.h"
#include "directives/listing.h"
#include "directives/loader.h"
#include "directives/nodes.h"
#include "directives/paths.h"
#include "directives/platform.h"
#include "roundtrip/composer.h"

namespace quillmere::directives {

using roundtrip::NodeKind;
using roundtrip::NodePair;
using roundtrip::YamlNode;

namespace {

// Resolves a document of an included file within the file's chain.
Result<void, DirectiveError> resolve_included(YamlNode& document, const IncludedFile& file, IncludeContext& context,
                                              const IncludeChain& inner) {
    // The flag comes from may_hold_directives on the raw text in load_include_file; a file judged
    // free of directives is returned as composed, without the resolver walk.
    if (!file.may_hold_directives) return Ok{};
    return resolve_directives_in_place(document, context, inner);
}

YamlNode empty_mapping_at(const YamlNode& directive) {
    return node_at(directive, YamlNode::mapping({}, CollectionStyle::Block));
}

// What every include form starts with: its argument, the depth check, and
// the argument's path, confined.
struct Target {
    std::string argument;
    std::string path;
};

Result<Target, DirectiveError> include_target(const YamlNode& node, const IncludeContext& context,
                                              const IncludeChain& chain) {
    // The directive's own tag names the form in the message, e.g. "!include needs an argument".
    QM_TRY_ASSIGN(std::string argument, directive_argument(node, *node.tag(), context, chain));
    // The depth is checked before any path work, so a chain already holding kMaxIncludeDepth
    // frames fails without touching the file system.
    QM_TRY(check_include_depth(context, node.tag_span(), chain));
    // A relative argument is taken from the directory of the file holding the directive, or from
    // the root when its file_id names no source.
    const std::string joined = join_path(directive_base(context, node.span.file_id), argument);
    // The joined path is what gets confined, while messages quote the argument as written.
    QM_TRY_ASSIGN(std::string path, confine_path(context, joined, argument, node.tag_span(), chain));
    return Target{std::move(argument), std::move(path)};
}

// The first document of an included file, resolved within `inner`, or an
// empty mapping at the directive for a file without documents; the later
// documents are dropped unread.
Result<YamlNode, DirectiveError> first_document(IncludedFile& file, const YamlNode& directive,
                                                IncludeContext& context, const IncludeChain& inner) {
    // A file with no documents gives an empty block mapping made from the directive node.
    if (file.documents.empty()) return empty_mapping_at(directive);
    // Only the first document is moved out and resolved; directives in later documents are never
    // resolved, so they cannot fail the load.
    YamlNode root = std::move(file.documents.front());
    QM_TRY(resolve_included(root, file, context, inner));
    return root;
}

// Reads, in listing order, every file of the directory that a directory
// form names, and hands each to `use` (entry, file, the chain of its
// documents) before the next is read. Returns the directive's argument;
// a path that names no directory lists nothing.
template <class Use>
Result<std::string, DirectiveError> read_listed_files(const YamlNode& node, IncludeContext& context,
                                                      const IncludeChain& chain, Use&& use) {
    QM_TRY_ASSIGN(Target target, include_target(node, context, chain));
    // A path that is missing or names a plain file lists nothing: the directory forms then return
    // an empty collection instead of an error.
    if (file_type_beneath(context.root_directory, target.path) != FileType::Directory)
        return std::move(target.argument);
    QM_TRY_ASSIGN(std::vector<ListingEntry> entries, list_include_dir(context, target.path, node.tag_span(), chain));
    for (const ListingEntry& entry : entries) {
        // Each entry's path is both read and quoted, and each entry counts against the same file,
        // byte and node budgets as a single include; the first entry that fails ends the whole
        // form.
        QM_TRY_ASSIGN(IncludedFile file, load_include_file(context, entry.path, entry.path, node.tag_span(), chain));
        // The callback runs before the next file is read, with a chain ending in this entry, so an
        // error inside it is reported through this directive and stops the listing.
        QM_TRY(use(entry, file, extend_chain(chain, context, node.tag_span(), entry.path)));
    }
    return std::move(target.argument);
}

}  // namespace

Result<IncludedFile, DirectiveError> load_include_file(IncludeContext& context, const std::string& path,
                                                       std::string_view shown, const Span& at,
                                                       const IncludeChain& chain) {
    auto fail_at_directive = [&](DirectiveErrorKind kind, std::string message) {
        return make_err(error_at(kind, std::move(message), context, at, chain));
    };
    // Checked before the increment, so the load reads at most kMaxIncludedFiles files; a file is
    // counted even when its read then fails.
    if (context.included_files_read >= kMaxIncludedFiles)
        return fail_at_directive(DirectiveErrorKind::Include, files_bound_message());
    ++context.included_files_read;
    bool exceeded = false;
    Result<std::string, std::string> text = read_load_file(context, path, exceeded);
    // Tested before ok(), because a read over the byte budget also comes back as an error and must
    // be reported as the bound, not as an unreadable file.
    if (exceeded) return fail_at_directive(DirectiveErrorKind::Include, bytes_bound_message());
    if (!text.ok()) {
        return fail_at_directive(DirectiveErrorKind::IncludeNotFound,
                                 "cannot read included file '" + to_text_lossy(shown) + "': " + text.error());
    }
    IncludedFile file;
    // Registered before composing, so a parse error already has a file_id to locate it, and the
    // spans refer to the text kept in the table.
    file.file_id = register_source(context, path, std::move(text).value());
    auto composed = roundtrip::parse_source_documents(*context.sources.file_texts[file.file_id], file.file_id);
    if (!composed.ok()) {
        // Located in the included file, reached through this directive.
        ScanError error = std::move(composed).error();
        // Unlike the other failures, a parse error is located in the included file itself, with
        // the chain already extended by this directive to show how the file was reached.
        return make_err(DirectiveError{error.span, std::move(error.message), path,
                                       extend_chain(chain, context, at, path), DirectiveErrorKind::IncludeParse});
    }
    file.documents = std::move(composed).value();
    // Counted after composition but before any resolution; nodes from files included in turn are
    // charged when those files load.
    if (!count_included_nodes(context, file.documents))
        return fail_at_directive(DirectiveErrorKind::Include, nodes_bound_message());
    file.may_hold_directives = may_hold_directives(*context.sources.file_texts[file.file_id], context);
    return file;
}

Result<YamlNode, DirectiveError> resolve_include(const YamlNode& node, IncludeContext& context,
                                                 const IncludeChain& chain) {
    QM_TRY_ASSIGN(Target target, include_target(node, context, chain));
    // Only the single-file form checks for cycles: a target that same_path finds equal to a file
    // already entered anywhere up the chain fails before it is read, and the directory forms are
    // bounded by the depth check alone.
    for (const IncludeFrame& frame : chain) {
        if (same_path(frame.target, target.path)) {
            return make_err(error_at(DirectiveErrorKind::CircularInclude,
                                     "circular include detected: '" + target.argument + "'", context, node.tag_span(),
                                     chain));
        }
    }
    QM_TRY_ASSIGN(IncludedFile file, load_include_file(context, target.path, target.argument, node.tag_span(), chain));
    const IncludeChain inner = extend_chain(chain, context, node.tag_span(), target.path);

    QM_TRY_ASSIGN(YamlNode result, first_document(file, node, context, inner));
    // A file whose root is itself a directive keeps that provenance below
    // this one: the file holds the directive, and what it produced is not
    // this file's content.
    roundtrip::IncludeSource source = provenance(node, std::move(target.argument), file.file_id);
    // If a.yaml's root is itself "!include b.yaml", the result first carries the provenance of
    // that directive, which moves into inner while this directive becomes the outer source.
    if (result.source())
        source.inner = std::make_shared<const roundtrip::IncludeSource>(std::move(*result.mutable_source()));
    result.mutable_source() = std::move(source);
    return result;
}

Result<YamlNode, DirectiveError> resolve_include_dir_list(const YamlNode& node, IncludeContext& context,
                                                          const IncludeChain& chain) {
    std::vector<YamlNode> items;
    auto add_documents = [&](const ListingEntry&, IncludedFile& file,
                             const IncludeChain& inner) -> Result<void, DirectiveError> {
        // Every document of every file is kept as its own item, in file order within listing
        // order.
        for (YamlNode& document : file.documents) {
            QM_TRY(resolve_included(document, file, context, inner));
            items.push_back(std::move(document));
        }
        return Ok{};
    };
    QM_TRY_ASSIGN(std::string argument, read_listed_files(node, context, chain, add_documents));
    YamlNode result = node_at(node, YamlNode::sequence(std::move(items), CollectionStyle::Block));
    result.mutable_source() = provenance(node, std::move(argument));
    return result;
}

Result<YamlNode, DirectiveError> resolve_include_dir_named(const YamlNode& node, IncludeContext& context,
                                                           const IncludeChain& chain) {
    std::vector<NodePair> pairs;
    auto add_pair = [&](const ListingEntry& entry, IncludedFile& file,
                        const IncludeChain& inner) -> Result<void, DirectiveError> {
        // Keys are entry stems, appended in listing order with no check for a repeated key.
        YamlNode key = YamlNode::scalar(entry.stem, ScalarStyle::Plain);
        key.span = Span{file.file_id, 0, 0, 0};  // the start of the file
        QM_TRY_ASSIGN(YamlNode value, first_document(file, node, context, inner));
        pairs.push_back(NodePair{std::move(key), std::move(value)});
        return Ok{};
    };
    QM_TRY_ASSIGN(std::string argument, read_listed_files(node, context, chain, add_pair));
    YamlNode result = node_at(node, YamlNode::mapping(std::move(pairs), CollectionStyle::Block));
    result.mutable_source() = provenance(node, std::move(argument));
    return result;
}

Result<YamlNode, DirectiveError> resolve_include_dir_merge_list(const YamlNode& node, IncludeContext& context,
                                                                const IncludeChain& chain) {
    QM_TRY_ASSIGN(YamlNode result, resolve_include_dir_list(node, context, chain));
    std::vector<YamlNode> items;
    // A sequence document is spliced in item by item and any other document stays one item: files
    // holding [a, b] and c give [a, b, c].
    for (YamlNode& document : result.items()) {
        if (document.is(NodeKind::Sequence)) {
            std::move(document.items().begin(), document.items().end(), std::back_inserter(items));
        } else {
            items.push_back(std::move(document));
        }
    }
    // The list form's node and provenance are kept; only its items are replaced.
    result.items() = std::move(items);
    return result;
}

Result<YamlNode, DirectiveError> resolve_include_dir_merge_named(const YamlNode& node, IncludeContext& context,
                                                                 const IncludeChain& chain) {
    QM_TRY_ASSIGN(YamlNode result, resolve_include_dir_named(node, context, chain));
    std::vector<NodePair> pairs;
    for (NodePair& file : result.pairs()) {
        // Values that are not mappings are dropped; the others' pairs are concatenated in listing
        // order without merging, so {x: 1} and {x: 2} give two pairs keyed x.
        if (!file.value.is(NodeKind::Mapping)) continue;
        std::move(file.value.pairs().begin(), file.value.pairs().end(), std::back_inserter(pairs));
    }
    // The stem keys of the named form are discarded; only the files' own pairs remain.
    result.pairs() = std::move(pairs);
    return result;
}

}  // namespace quillmere::directives
