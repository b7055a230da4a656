// Directive errors as the package's exceptions.
//
// A failed include, secret or environment-variable lookup reaches Python
// as the exception class of its kind, with where it happened and, for the
// include kinds, the include directives that led there, each with the
// file that holds it and its line:
//
//     QuillmereIncludeNotFoundError: cannot read included file 'user.yaml': No such file or directory
//         in /srv/conf/db.yaml, line 2, column 7
//       included from /srv/conf/main.yaml, line 1
//     .file == "/srv/conf/db.yaml", .line == 2, .column == 7,
//     .include_stack == [("/srv/conf/main.yaml", 1)]
//
// A syntax error in an included file is a QuillmereIncludeParseError, which
// both `except QuillmereParseError` and `except QuillmereIncludeError`
// catch, located in that file.
#pragma once

#include "directives/context.h"

namespace quillmere::py {

// Raises `error` as QuillmereIncludeNotFoundError, ... by its kind, with
// `file`, `line` and `column` (where it has a position) and `include_stack`
// (every kind but a missing secret or variable).
void directive_error_to_exception(const directives::DirectiveError& error);

}  // namespace quillmere::py
