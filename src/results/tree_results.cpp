/*
 * Provides the composed-tree entry points of the plain and annotated roads: each fills ReadOptions
 * with the mode, the custom-tag context, merging turned on and the file names, then runs a
 * TreeReader over the node under a stack guard. The caller's AliasCache is passed through, so
 * objects cached for anchors in it are reused.
 */
#include "results/tree_results.h"

#include "common/stack_guard.h"
#include "py/gc_pause.h"
#include "results/tree_reader.h"

namespace quillmere::results {

using roundtrip::YamlNode;

py::ref tree_to_python(const YamlNode& node, resolver::ResolveMode mode, const DecodeContext& context,
                       std::span<const std::string> file_names, AliasCache& cache) {
    ReadOptions options;
    options.mode = mode;
    options.tags = &context;
    options.merges = true;
    options.file_names = file_names;
    TreeReader reader(options, cache);
    return with_stack_guard([&] { return reader.value(node); });
}

py::ref annotate_tree(const YamlNode& node, std::span<const std::string> file_names, resolver::ResolveMode mode,
                      const DecodeContext& context, bool annotate_numbers, AliasCache& cache) {
    // Garbage collection stays paused for the whole read and resumes when paused leaves scope.
    py::GcPause paused;  // nearly every object made is tracked
    ReadOptions options;
    options.mode = mode;
    options.tags = &context;
    options.merges = true;
    options.annotate = true;
    options.annotate_numbers = annotate_numbers;
    options.file_names = file_names;
    TreeReader reader(options, cache);
    return with_stack_guard([&] { return reader.value(node); });
}

}  // namespace quillmere::results
