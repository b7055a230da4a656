// The load's context: sources in order, and errors as a user sees them.
#include <gtest/gtest.h>

#include "directives/context.h"

namespace quillmere::directives {
namespace {

TEST(IncludeContext, SourcesInOrder) {
    // The three flags after the root set includes, secrets and env_vars in that order, so (true,
    // false, true) turns on includes and env_vars; the recursive and collecting switches start
    // off.
    IncludeContext context = new_include_context("/srv/app", true, false, true);
    EXPECT_EQ(context.root, "/srv/app");
    EXPECT_TRUE(context.includes);
    EXPECT_FALSE(context.secrets);
    EXPECT_TRUE(context.env_vars);
    EXPECT_FALSE(context.include_dir_recursive);
    EXPECT_FALSE(context.collect_missing_secrets);
    EXPECT_FALSE(context.collect_missing_env_vars);

    // Each call returns the next id from 0, with or without text, and a path registered twice
    // takes a second id: x.yaml is id 1 and then id 2.
    EXPECT_EQ(register_source(context, "/srv/app/<root>", std::string("a: 1\n")), 0u);
    EXPECT_EQ(register_source(context, "/srv/app/x.yaml", std::nullopt), 1u);
    EXPECT_EQ(register_source(context, "/srv/app/x.yaml", std::string("x\n")), 2u);
    EXPECT_EQ(path_for(context, 1), "/srv/app/x.yaml");
    // Id 3 has no entry, since only 0 to 2 were registered, so the root path is given instead.
    EXPECT_EQ(path_for(context, 3), "/srv/app");

    // The context is moved in, and the ids stay as indexes into both vectors; a source registered
    // without text keeps nullopt.
    const SourceTable table = into_source_table(std::move(context));
    EXPECT_EQ(table.file_paths, (std::vector<std::string>{"/srv/app/<root>", "/srv/app/x.yaml", "/srv/app/x.yaml"}));
    ASSERT_EQ(table.file_texts.size(), 3u);
    EXPECT_EQ(table.file_texts[0], "a: 1\n");
    EXPECT_EQ(table.file_texts[1], std::nullopt);
}

TEST(DirectiveError, ShownWithItsChain) {
    // Each frame names the file that holds its directive and the line there.
    DirectiveError error{std::nullopt, "cannot read included file 'c.yaml': not found", "/srv/b.yaml",
                         IncludeChain{{"/srv/main.yaml", 0, "/srv/caf\xe9/a.yaml"},
                                      {"/srv/caf\xe9/a.yaml", 6, "/srv/b.yaml"}},
                         DirectiveErrorKind::IncludeNotFound};
    // Frames are listed outermost first, and the byte \xe9, which is not valid UTF-8, is shown as
    // U+FFFD (EF BF BD).
    EXPECT_EQ(describe_directive_error(error),
              "cannot read included file 'c.yaml': not found in /srv/b.yaml\n"
              "  included from /srv/main.yaml, line 1\n"
              "  included from /srv/caf\xEF\xBF\xBD/a.yaml, line 7");
    // A position is shown 1-based after the file.
    error.position = Span{2, 3, 9, 40};
    EXPECT_EQ(describe_directive_error(error).substr(0, 79),
              "cannot read included file 'c.yaml': not found in /srv/b.yaml, line 4, column 10");
    // Without a position or a chain, only the message and the path remain, and a lone \xff in the
    // path is replaced in the same way.
    error.position.reset();
    error.chain.clear();
    error.path = "/srv/\xff.yaml";
    EXPECT_EQ(describe_directive_error(error),
              "cannot read included file 'c.yaml': not found in /srv/\xEF\xBF\xBD.yaml");
}

}  // namespace
}  // namespace quillmere::directives
