// Confinement to the include root, over one tree with links leading out of
// it; the depth limit, the argument rule and the base directory.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "directives/confine.h"
#include "directives/fixture.h"
#include "directives/paths.h"
#include "support/file_tree.h"

namespace quillmere::directives {
namespace {

using roundtrip::YamlNode;
using testing::build_fixture;
using quillmere::testing::FileTree;
using quillmere::testing::WorkingDirectory;

// A context for `root`, holding one source: the file main.yaml in it.
IncludeContext context_in(const std::string& root) {
    // The three flags are passed as they stand; register_source makes main.yaml source 0 of the
    // context, the index the table test hands to directive_base, so relative arguments are joined
    // onto the root directory itself.
    IncludeContext context = new_include_context(root, true, true, true);
    register_source(context, join_path(root, "main.yaml"), std::string("{}\n"));
    return context;
}

// Each row joins its argument onto the directory of main.yaml, as a directive written there would,
// then confines the joined path. A row expects either the confined absolute path back or an error
// of a given kind and message, placed at the directive.
TEST(Confinement, TableOverOneTree) {
    FileTree tree;
    build_fixture(tree);
    const IncludeContext context = context_in(tree.path("conf"));
    // One frame of include chain; every error below must carry it back unchanged.
    const IncludeChain chain{{tree.path("conf/main.yaml"), 4, tree.path("conf/sub/b.yaml")}};
    const Span at{0, 7, 2, 40};  // the directive in main.yaml
    const std::string outside_message = "' resolves outside the configured include directory";
    // The NUL is appended as a char because a string literal would end at it; this row expects
    // IncludeNotFound with the NUL kept in the message, not a confinement error.
    const std::string nul_path = std::string("a") + '\0' + ".yaml";

    const struct {
        std::string argument;
        // When confined is set, the row expects success and kind and message go unused.
        std::optional<std::string> confined;  // the path returned, or
        DirectiveErrorKind kind;              // the error's kind
        std::string message;                  // and message
    } cases[] = {
        {"a.yaml", tree.path("conf/a.yaml"), {}, ""},
        {"sub/../a.yaml", tree.path("conf/a.yaml"), {}, ""},
        {"inner_link.yaml", tree.path("conf/a.yaml"), {}, ""},
        // A file that does not exist passes; the read reports it.
        {"missing.yaml", tree.path("conf/missing.yaml"), {}, ""},
        {"nope/../sub/b.yaml", tree.path("conf/sub/b.yaml"), {}, ""},
        {"../x", std::nullopt, DirectiveErrorKind::IncludeConfinement, "'../x" + outside_message},
        {"../outside/passwd", std::nullopt, DirectiveErrorKind::IncludeConfinement,
         "'../outside/passwd" + outside_message},
        {tree.path("outside/passwd"), std::nullopt, DirectiveErrorKind::IncludeConfinement,
         "'" + tree.path("outside/passwd") + outside_message},
        {"/etc/passwd", std::nullopt, DirectiveErrorKind::IncludeConfinement, "'/etc/passwd" + outside_message},
        {"file_link.yaml", std::nullopt, DirectiveErrorKind::IncludeConfinement,
         "'file_link.yaml" + outside_message},
        {"dir_link/x.yaml", std::nullopt, DirectiveErrorKind::IncludeConfinement,
         "'dir_link/x.yaml" + outside_message},
        {"dir_link/missing.yaml", std::nullopt, DirectiveErrorKind::IncludeConfinement,
         "'dir_link/missing.yaml" + outside_message},
        // The root's name is a prefix of conf2's text, not of its components.
        {"../conf2/x.yaml", std::nullopt, DirectiveErrorKind::IncludeConfinement,
         "'../conf2/x.yaml" + outside_message},
        {"../conf2/missing.yaml", std::nullopt, DirectiveErrorKind::IncludeConfinement,
         "'../conf2/missing.yaml" + outside_message},
        // The lexical form out/passwd lies inside the root; the file it
        // names does not.
        {"nope/../out/passwd", std::nullopt, DirectiveErrorKind::IncludeConfinement,
         "'nope/../out/passwd" + outside_message},
        {"dangling.yaml", std::nullopt, DirectiveErrorKind::IncludeNotFound,
         "cannot read included file 'dangling.yaml': not found"},
        {nul_path, std::nullopt, DirectiveErrorKind::IncludeNotFound,
         "cannot read included file '" + nul_path + "': file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) {
        // The rows share one set of assertions, so each failure is labelled with its argument.
        SCOPED_TRACE(c.argument);
        const std::string joined = join_path(directive_base(context, 0), c.argument);
        // The raw argument travels beside the joined path because the messages quote it as
        // written, e.g. "'../x' resolves outside the configured include directory".
        auto result = confine_path(context, joined, c.argument, at, chain);
        if (c.confined) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(result.value(), *c.confined);
            continue;
        }
        ASSERT_FALSE(result.ok()) << result.value();
        const DirectiveError& error = result.error();
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.message, c.message);
        // Errors are attributed to the file holding the directive, source 0, never to the target
        // that was refused.
        EXPECT_EQ(error.path, tree.path("conf/main.yaml"));
        EXPECT_EQ(error.chain, chain);
        ASSERT_TRUE(error.position.has_value());
        EXPECT_EQ(error.position->line, 7u);
        EXPECT_EQ(error.position->column, 2u);
    }
}

// A relative root is kept as written in context.root, while root_directory holds its absolute form
// taken against the working directory.
TEST(Confinement, RelativeRootIsMadeAbsolute) {
    FileTree tree;
    build_fixture(tree);
    // conf becomes the working directory here, so "." below stands for it.
    WorkingDirectory in_conf(tree.path("conf"));
    IncludeContext context = new_include_context(".", true, false, false);
    EXPECT_EQ(context.root, ".");
    EXPECT_EQ(context.root_directory.path, tree.path("conf"));
    // The source's name has the directory ".", so its base stays the relative ".", as checked
    // next.
    register_source(context, "./<root>", std::string());
    EXPECT_EQ(directive_base(context, 0), ".");

    // A file that is missing inside a relative root is inside it.
    auto missing = confine_path(context, "./missing.yaml", "missing.yaml", Span{}, {});
    ASSERT_TRUE(missing.ok()) << missing.error().message;
    EXPECT_EQ(missing.value(), tree.path("conf/missing.yaml"));
    // conf2 begins with the text "conf" but is a sibling directory, so it is refused.
    auto outside = confine_path(context, "./../conf2/missing.yaml", "../conf2/missing.yaml", Span{}, {});
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error().kind, DirectiveErrorKind::IncludeConfinement);

    IncludeContext sub = new_include_context("sub", true, false, false);
    EXPECT_EQ(sub.root_directory.path, tree.path("conf/sub"));
    // The ".." cancels "gone" to give conf/nowhere; the root does not have to exist.
    IncludeContext gone = new_include_context("gone/../nowhere", true, false, false);
    EXPECT_EQ(gone.root_directory.path, tree.path("conf/nowhere"));
}

// A root that does not exist keeps its given absolute path, and then even a real file of the tree,
// conf/a.yaml, is refused as lying outside it.
TEST(Confinement, RootThatDoesNotExistConfinesEverythingOut) {
    FileTree tree;
    build_fixture(tree);
    IncludeContext context = context_in(tree.path("nowhere"));
    EXPECT_EQ(context.root_directory.path, tree.path("nowhere"));
    auto result = confine_path(context, tree.path("conf/a.yaml"), "a.yaml", Span{}, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, DirectiveErrorKind::IncludeConfinement);
}

// The base is the directory part of the registered source's path. A bare file name gives an empty
// base, so the join stays relative to the working directory; "/" and an index with no source, 7
// here, both fall back to the root.
TEST(DirectiveBase, DirectoryOfTheDirectivesFile) {
    IncludeContext context = new_include_context("/srv/app", true, false, false);
    register_source(context, "/srv/app/conf/main.yaml", std::nullopt);
    register_source(context, "main.yaml", std::nullopt);
    register_source(context, "/", std::nullopt);
    EXPECT_EQ(directive_base(context, 0), "/srv/app/conf");
    EXPECT_EQ(directive_base(context, 1), "");  // read relative to the working directory
    EXPECT_EQ(directive_base(context, 2), "/srv/app");
    EXPECT_EQ(directive_base(context, 7), "/srv/app");
    EXPECT_EQ(path_for(context, 7), "/srv/app");
}

// Only a scalar with a non-blank text is an argument, and its text is returned untouched, leading
// space included. Every node below fails with the same Include error, whose message names the
// directive's tag.
TEST(DirectiveArgument, NonBlankScalarsOnly) {
    IncludeContext context = new_include_context("/srv/app", true, false, false);
    register_source(context, "/srv/app/main.yaml", std::nullopt);
    const IncludeChain chain{{"/srv/app/x.yaml", 2, "/srv/app/main.yaml"}};

    YamlNode quoted = YamlNode::scalar(" a.yaml", ScalarStyle::SingleQuoted);
    auto kept = directive_argument(quoted, "!include", context, chain);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept.value(), " a.yaml");  // not trimmed

    std::vector<YamlNode> bad;
    bad.push_back(YamlNode::scalar("", ScalarStyle::Plain));
    // Ideographic space counts as blank too, so the test for blankness reaches past ASCII spaces
    // and tabs.
    bad.push_back(YamlNode::scalar(" \t\u3000", ScalarStyle::DoubleQuoted));
    bad.push_back(YamlNode::sequence({}, CollectionStyle::Flow));
    bad.push_back(YamlNode::mapping({}, CollectionStyle::Flow));
    bad.push_back(YamlNode::null());
    bad.push_back(YamlNode::alias("a"));
    for (const YamlNode& node : bad) {
        auto result = directive_argument(node, "!include_dir_merge_list", context, chain);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, DirectiveErrorKind::Include);
        EXPECT_EQ(result.error().message, "!include_dir_merge_list needs an argument");
        // The error is placed in source 0, the file that holds the directive.
        EXPECT_EQ(result.error().path, "/srv/app/main.yaml");
        EXPECT_EQ(result.error().chain, chain);
    }
}

// A chain of 49 frames passes and one of 50 is refused, although the message names 50 as the
// maximum. The error goes to source 0, f49.yaml, and takes its column, 4, from the span.
TEST(IncludeDepth, FiftyFramesIsTheLimit) {
    IncludeContext context = new_include_context("/srv", true, false, false);
    register_source(context, "/srv/f49.yaml", std::nullopt);
    // Only the number of frames is counted, so 49 identical frames are enough.
    IncludeChain chain(49, IncludeFrame{"/srv/f.yaml", 0, "/srv/g.yaml"});
    EXPECT_TRUE(check_include_depth(context, Span{}, chain).ok());
    chain.push_back(IncludeFrame{"/srv/f48.yaml", 3, "/srv/f49.yaml"});
    auto result = check_include_depth(context, Span{0, 0, 4, 20}, chain);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, DirectiveErrorKind::IncludeDepth);
    EXPECT_EQ(result.error().message, "include chain exceeds the maximum depth of 50");
    EXPECT_EQ(result.error().path, "/srv/f49.yaml");
    // The refused chain, last frame included, comes back whole in the error.
    EXPECT_EQ(result.error().chain, chain);
    EXPECT_EQ(result.error().position->column, 4u);
}

}  // namespace
}  // namespace quillmere::directives
