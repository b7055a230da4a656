// Loading texts with directives in the tests; the trees that come back are
// shown by describe_node.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directives/loader.h"
#include "roundtrip/ast.h"
#include "support/node_text.h"

namespace quillmere::directives::testing {

// Each field sets one part of the IncludeContext that load builds. By default includes, secrets
// and environment variables are on, recursive directory listing and collecting missing values are
// off, and the byte and node budgets start at the library maxima.
struct LoadOptions {
    bool includes = true;
    bool secrets = true;
    bool env_vars = true;
    bool recursive = false;
    // This one flag sets both collect_missing_secrets and collect_missing_env_vars, so a test
    // cannot collect one kind of missing value while failing on the other.
    bool collect_missing = false;
    std::uint64_t max_bytes = kMaxIncludedBytes;
    std::uint64_t max_nodes = kMaxIncludedNodes;
};

// Keeps the context beside the outcome, so a test can still inspect sources read, warnings and
// collected missing values after the load has failed.
struct Loaded {
    IncludeContext context;
    std::vector<roundtrip::YamlNode> documents;
    std::optional<DirectiveError> error;

    // The first document shown, or the error's message.
    std::string first() const {
        if (error) return "error: " + error->message;
        return documents.empty() ? "(none)" : quillmere::testing::describe_node(documents.front());
    }
};

inline Loaded load(const std::string& root, std::string_view text, const std::optional<std::string>& root_path,
                   const LoadOptions& options = {}) {
    // The three switches go in through new_include_context, and the other fields are overwritten
    // before load_with_directives reads them. Setting them after that call would have no effect.
    Loaded loaded{new_include_context(root, options.includes, options.secrets, options.env_vars), {}, {}};
    loaded.context.include_dir_recursive = options.recursive;
    loaded.context.collect_missing_secrets = options.collect_missing;
    loaded.context.collect_missing_env_vars = options.collect_missing;
    loaded.context.included_bytes_left = options.max_bytes;
    loaded.context.included_nodes_left = options.max_nodes;
    auto result = load_with_directives(loaded.context, text, root_path);
    // Only one of documents and error is filled. A success moves the documents out and a failure
    // moves the error out.
    if (result.ok()) {
        loaded.documents = std::move(result).value();
    } else {
        loaded.error = std::move(result).error();
    }
    return loaded;
}

}  // namespace quillmere::directives::testing
