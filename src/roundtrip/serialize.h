// Round-trip documents and their included files back to text: the one
// place that chooses how a text is written.
//
// - Copied: while no node of a text carries a change, the text is the one
//   it was loaded from, byte for byte (as UTF-8).
// - Spliced: a text that was loaded and edited is written as its source
//   with only the places edits changed written anew (splice.h); a place
//   that cannot be written where it stands is written anew with the
//   smallest entry that holds it, up to its document's content.
// - Rendered: documents built from Python have no source, and are written
//   by the round-trip emitter alone (emitter.h), as is a stream the
//   splicer gives up on whole.
//
//     a: 1   # one          loaded, nothing edited   -> the same bytes
//     ...                   doc[1]["b"] = 2         -> "a: 1   # one\n"
//     b: x                                             "...\n" "b: 2\n"
//
// Under the 1.1 upgrade a text that holds a document gets a "%YAML 1.2"
// line in front, in place of its own "%YAML" line, and a "---" when its
// first document had none, so that the header reads back with the same
// documents; a text without documents stays without.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "roundtrip/ast.h"
#include "roundtrip/document_state.h"
#include "roundtrip/path.h"

namespace quillmere::roundtrip {

// Whether `node` or any node below it, included content too, carries the
// modification mark, or the comments of its directive were edited.
// Stops at the first mark.
bool document_modified(const YamlNode& node);

// Whether the root file must be written again: an edit changed some
// document outside the content of its included files.
bool root_file_modified(const DocumentState& state);

// The stream's text: the stored input while nothing is marked, else every
// document re-emitted; under `upgraded` with the "%YAML 1.2" header when
// there is a document.
std::string serialize_document(const DocumentState& state);

// The text of `node`, the node at `path` from state.documents[root], as a
// document of its own that reads alone as the node reads in place: the
// directive lines its tags are read by (those of the nearest node on the
// path that has some, the document root's as a rule) before it, and each
// definition that an alias in it stands for and that lies outside it
// copied in at the first such alias (standalone_copy). Always rendered
// anew, with the document's null style.
std::string serialize_node(const DocumentState& state, std::size_t root, const Path& path, const YamlNode& node);

// Puts the "%YAML 1.2" header in front of the text of a stream that holds
// a document (after a byte order mark). Before the first document's
// content only blank lines, comments, "..." lines and the document's
// directive lines can stand; the first "%YAML" line and the "..." lines,
// which after the header would end a document, are dropped, and "---"
// follows the header when the first document did not start with one.
// Comments, "%TAG" lines and blank lines keep their places, so the text
// reads back as the same documents:
//
//     # about            %YAML 1.2
//     %YAML 1.1    ->    # about
//     %TAG ! !e-         %TAG ! !e-
//     ---                ---
void apply_version_header(std::string& text);

// `node` as the text of a file of its own: the content behind an include
// root rather than its directive, a byte order mark when the node has one,
// nulls written "null". For an include root whose chain goes on
// (IncludeSource::inner), the text of the chain's last included file: its
// content, or the directive that file's root is. With `file_text`, the
// file as it was read, the file's documents after the first (which an
// include does not hold) are written after it.
std::string render_file_text(const YamlNode& node, std::optional<std::string_view> file_text = std::nullopt);

// (file id, text) of an included file.
using IncludeText = std::pair<std::uint32_t, std::string>;

// Appends, in pre-order, the included files below `node` (itself
// included) whose content changed, each rendered anew. `file_texts` holds
// the texts as read, indexed by file id, for the files' other documents.
// Of an include chain only the last file can change: the others hold the
// next directive.
void collect_modified_includes(const YamlNode& node, std::span<const std::optional<std::string>> file_texts,
                               std::vector<IncludeText>& out);

// Appends, in pre-order, every included file below `node`, each file of
// an include chain too: the text as read (from `file_texts`) while its
// content is unchanged, else rendered anew.
void collect_include_texts(const YamlNode& node, std::span<const std::optional<std::string>> file_texts,
                           std::vector<IncludeText>& out);

}  // namespace quillmere::roundtrip
