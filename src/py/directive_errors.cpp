/*
 * Raises a failed directive as a Python exception. The class comes from the error's kind and the
 * message from describe_directive_error. The instance then gets a `file` attribute, one-based
 * `line` and `column` when a position is known, and, for include kinds, an `include_stack` of
 * (path, line) tuples built from the error's chain. Any attribute whose value cannot be built is
 * left off rather than aborting the raise.
 */
#include "py/directive_errors.h"

#include <string>
#include <utility>

#include "common/utf8.h"
#include "py/errors.h"
#include "py/text.h"

namespace quillmere::py {

namespace {

using directives::DirectiveErrorKind;

// Kinds without their own case fall back to the base include class, so a kind added later still
// raises something `except QuillmereIncludeError` catches.
ExceptionClass class_for_kind(DirectiveErrorKind kind) {
    switch (kind) {
        case DirectiveErrorKind::IncludeNotFound:
            return ExceptionClass::IncludeNotFoundError;
        case DirectiveErrorKind::CircularInclude:
            return ExceptionClass::CircularIncludeError;
        case DirectiveErrorKind::IncludeDepth:
            return ExceptionClass::IncludeDepthError;
        case DirectiveErrorKind::IncludeConfinement:
            return ExceptionClass::IncludeConfinementError;
        case DirectiveErrorKind::SecretNotFound:
            return ExceptionClass::SecretNotFoundError;
        case DirectiveErrorKind::EnvVar:
            return ExceptionClass::EnvVarError;
        case DirectiveErrorKind::IncludeParse:
            return ExceptionClass::IncludeParseError;
        default:
            return ExceptionClass::IncludeError;
    }
}

// Each attribute on its own: one the instance refuses is skipped.
void set_attribute(PyObject* exception, const char* name, py::ref value) {
    if (!value || PyObject_SetAttrString(exception, name, value.get()) < 0) PyErr_Clear();
}

// Paths go through the lossy text conversion, so a path that is not valid text still yields a str
// for `file` and the stack entries.
py::ref path_text(const std::string& path) { return text_to_str(to_text_lossy(path)); }

}  // namespace

void directive_error_to_exception(const directives::DirectiveError& error) {
    py::ref exception = new_exception(class_for_kind(error.kind), directives::describe_directive_error(error));
    if (!exception) return;  // internal fault, already set
    set_attribute(exception.get(), "file", path_text(error.path));
    if (error.position) {
        set_attribute(exception.get(), "line", py::ref::steal(PyLong_FromUnsignedLong(error.position->line + 1ul)));
        set_attribute(exception.get(), "column",
                      py::ref::steal(PyLong_FromUnsignedLong(error.position->column + 1ul)));
    }
    // A missing secret or environment variable carries no include chain, so these two kinds get no
    // `include_stack` attribute at all.
    if (error.kind != DirectiveErrorKind::SecretNotFound && error.kind != DirectiveErrorKind::EnvVar) {
        py::ref stack = py::ref::steal(PyList_New(0));
        for (const directives::IncludeFrame& frame : error.chain) {
            // Once an earlier entry has failed and the list was dropped, the remaining frames are
            // skipped.
            if (!stack) break;
            py::ref path = path_text(frame.path);
            py::ref line = py::ref::steal(PyLong_FromUnsignedLong(frame.line + 1ul));
            py::ref entry = path && line ? py::ref::steal(PyTuple_Pack(2, path.get(), line.get())) : py::ref();
            // One failed tuple or append drops the whole list, so `include_stack` is either
            // complete or absent, never partial.
            if (!entry || PyList_Append(stack.get(), entry.get()) < 0) stack.reset();
        }
        set_attribute(exception.get(), "include_stack", std::move(stack));
    }
    raise_exception(std::move(exception));
}

}  // namespace quillmere::py
