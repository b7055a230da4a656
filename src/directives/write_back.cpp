/*
 * Turns the include texts of composed documents into whole-file writes, one per distinct file
 * path, ready for write_files.
 */
#include "directives/write_back.h"

#include <unordered_map>
#include <utility>

#include "common/hash.h"
#include "common/utf8.h"
#include "directives/paths.h"
#include "roundtrip/serialize.h"

namespace quillmere::directives {

Result<std::vector<FileWrite>, DirectiveError> collect_included_files(
    std::span<const roundtrip::YamlNode> documents, std::span<const std::string> file_paths,
    std::span<const std::optional<std::string>> file_texts, IncludedFiles which) {
    std::vector<roundtrip::IncludeText> pieces;
    for (const roundtrip::YamlNode& root : documents) {
        if (which == IncludedFiles::Changed) {
            roundtrip::collect_modified_includes(root, file_texts, pieces);
        } else {
            roundtrip::collect_include_texts(root, file_texts, pieces);
        }
    }
    std::vector<FileWrite> files;
    // Paths compare component by component: by their lexical normal form.
    std::unordered_map<std::string, std::size_t, SeededHash, TextEqual> by_path;
    for (auto& [file_id, text] : pieces) {
        // A piece whose file id has no path is skipped silently rather than reported.
        if (file_id >= file_paths.size()) continue;
        const std::string& path = file_paths[file_id];
        // The first piece for a path records its index in files, so "conf/./a.yaml" and
        // "conf/a.yaml" share one entry and one write.
        auto [found, added] = by_path.try_emplace(normalize_path_lexically(path), files.size());
        if (added) {
            // The write keeps the path as first named, and beneath stays false, so the write is
            // not confined to the include root.
            files.push_back({path, std::move(text)});
        } else if (files[found->second].bytes != text) {
            return make_err(directive_error(DirectiveErrorKind::Include,
                                            "'" + to_text_lossy(path) +
                                                "' is included more than once with conflicting edits; write-back "
                                                "cannot store two different versions of one file",
                                            path, {}));
        }
    }
    return files;
}

}  // namespace quillmere::directives
