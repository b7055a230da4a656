// The schema driver of loads and the schema_ref function.
//
// The caller's schema reaches validation in three steps: the argument is
// settled before anything is parsed (schema="auto" asks the resolver for
// the schema named in the text's `yaml-language-server: $schema=` comment;
// a schema given as text, str or bytes, is read there, as YAML 1.2 core, so
// JSON reads as itself), the schema object is converted to a Value once a
// document is there to check, and the first violation of the first document
// becomes the exception. On the plain road the decoded document is checked,
// and the text is composed again only when there is a violation to place:
//
//     loads(text, schema="auto", schema_resolver=lambda ref: schemas[ref])
//     loads(text, schema='{"type": "object"}')
//     schema_ref("# yaml-language-server: $schema=./s.json\na: 1")  -> "./s.json"
#include "module/schema.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/arena.h"
#include "decode/decoder.h"
#include "module/convert/encode.h"
#include "module/directive_load.h"
#include "module/functions.h"
#include "module/input.h"
#include "py/args.h"
#include "py/entry.h"
#include "py/errors.h"
#include "py/text.h"
#include "roundtrip/composer.h"
#include "schema/modeline.h"

namespace quillmere::module {

namespace {

// A str whose UTF-8 form is exactly "auto"; a str without a UTF-8 form is not.
bool is_auto(PyObject* schema) {
    if (!PyUnicode_Check(schema)) return false;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(schema, &size);
    if (!text) {
        PyErr_Clear();
        return false;
    }
    return std::string_view(text, static_cast<std::size_t>(size)) == "auto";
}

// A schema given as text, read when the argument is settled. It travels to
// the schema step as a capsule that owns it; the Values of `documents` may
// view `text`, which therefore never moves.
struct SchemaText {
    std::string text;
    decode::Documents documents;
};

constexpr const char* kSchemaTextCapsule = "quillmere.schema_text";

void free_schema_text(PyObject* capsule) {
    delete static_cast<SchemaText*>(PyCapsule_GetPointer(capsule, kSchemaTextCapsule));
}

bool is_schema_text(PyObject* schema) { return PyUnicode_Check(schema) || PyBytes_Check(schema); }

// What a document that is not a schema (a mapping or a boolean) reads as,
// in the words of JSON.
std::string_view kind_in_json_words(const Value& document) {
    switch (document.kind()) {
        case ValueKind::Null: return "null";
        case ValueKind::Int:
        case ValueKind::BigInt: return "an integer";
        case ValueKind::Float: return "a number";
        case ValueKind::String: return "a string";
        case ValueKind::Sequence: return "an array";
        default: return "a tagged value";
    }
}

// Reads the text of `schema` (a str or bytes) into a capsule of its one
// document. On failure, ValueError "{what} does not read as JSON: {why}";
// for text that reads as something other than a mapping or a boolean (a
// file name given by mistake), ValueError "{what} does not read as a JSON
// Schema: it reads as {kind}".
py::ref read_schema_text(PyObject* schema, const std::string& what) {
    auto fail = [&](std::string_view why) {
        const std::string message = what + " does not read as JSON: " + std::string(why);
        PyErr_SetString(PyExc_ValueError, message.c_str());
        return py::ref();
    };
    auto owned = std::make_unique<SchemaText>();
    if (!extract_input_text(schema, owned->text)) {
        py::ref error = py::fetch_exception();
        py::ref shown = py::ref::steal(PyObject_Str(error.get()));
        const char* why = shown ? PyUnicode_AsUTF8(shown.get()) : nullptr;
        if (!why) return py::ref();
        return fail(why);
    }
    auto decoded = decode::decode_documents(owned->text, decode::DecodeOptions{});
    if (!decoded.ok()) {
        const LocatedError& error = decoded.error();
        return fail(error.message + " at line " + std::to_string(error.span.line + 1) + ", column " +
                    std::to_string(error.span.column + 1));
    }
    owned->documents = std::move(decoded).value();
    const std::size_t count = owned->documents.documents.size();
    if (count != 1) return fail(count == 0 ? "it holds no document" : "it holds " + std::to_string(count) + " documents");
    const Value& document = owned->documents.documents.front();
    if (document.kind() != ValueKind::Mapping && document.kind() != ValueKind::Bool) {
        const std::string message =
            what + " does not read as a JSON Schema: it reads as " + std::string(kind_in_json_words(document));
        PyErr_SetString(PyExc_ValueError, message.c_str());
        return py::ref();
    }
    py::ref capsule = py::ref::steal(PyCapsule_New(owned.get(), kSchemaTextCapsule, free_schema_text));
    if (capsule) owned.release();  // the capsule owns it now
    return capsule;
}

// The schema as a Value: the document of a schema text, or the schema
// object converted as dumps converts objects (its values in `arena`).
std::optional<Value> schema_to_value(PyObject* schema, Arena& arena) {
    if (PyCapsule_IsValid(schema, kSchemaTextCapsule))
        return static_cast<SchemaText*>(PyCapsule_GetPointer(schema, kSchemaTextCapsule))->documents.documents.front();
    return object_to_value(schema, EncodeContext{}, arena);
}

}  // namespace

bool resolve_schema_argument(PyObject* schema, PyObject* schema_resolver, std::string_view text, py::ref& out) {
    out.reset();
    if (!schema) {
        if (!schema_resolver) return true;
        PyErr_SetString(PyExc_ValueError, "schema_resolver requires schema=\"auto\"");
        return false;
    }
    if (!is_auto(schema)) {
        out = is_schema_text(schema) ? read_schema_text(schema, "schema text") : py::ref::borrow(schema);
        return static_cast<bool>(out);
    }
    if (!schema_resolver) {
        PyErr_SetString(PyExc_ValueError,
                        "schema=\"auto\" requires a schema_resolver callable to resolve the in-file reference");
        return false;
    }
    const std::optional<std::string> reference = schema::find_schema_modeline(text);
    if (!reference) return true;
    py::ref argument = py::text_to_str(*reference);
    if (!argument) return false;
    py::ref resolved = py::ref::steal(PyObject_CallOneArg(schema_resolver, argument.get()));
    if (!resolved) return false;
    if (resolved.get() == Py_None) return true;
    if (is_schema_text(resolved.get())) {
        out = read_schema_text(resolved.get(), "the text schema_resolver returned for '" + *reference + "'");
        return static_cast<bool>(out);
    }
    out = std::move(resolved);
    return true;
}

namespace {

// Raises QuillmereSchemaError with `message` and the violation's position:
// `schema_path` (unless left out), `file` when given, `line` and `column`.
void raise_schema_error(const std::string& message, const schema::SchemaViolation& violation, bool with_path,
                        const std::optional<std::string>& file) {
    py::ref exception = py::new_exception(py::ExceptionClass::SchemaError, message);
    if (!exception) return;  // internal fault, already set
    auto set = [&](const char* name, py::ref value) {
        if (!value || PyObject_SetAttrString(exception.get(), name, value.get()) < 0) PyErr_Clear();
    };
    if (with_path) set("schema_path", py::text_to_str(violation.path));
    if (file) set("file", py::text_to_str(*file));
    set("line", py::ref::steal(PyLong_FromUnsignedLong(violation.line + 1)));
    set("column", py::ref::steal(PyLong_FromUnsignedLong(violation.column + 1)));
    py::raise_exception(std::move(exception));
}

std::string position_text(const schema::SchemaViolation& violation) {
    return "line " + std::to_string(violation.line + 1) + ", column " + std::to_string(violation.column + 1);
}

// QuillmereSchemaError "document too large to validate against the schema:
// {why} at line {}, column {}": the alias whose copy a limit cut short.
void too_large_to_exception(const schema::SchemaViolation& cut, const std::optional<std::string>& file) {
    raise_schema_error("document too large to validate against the schema: " + cut.message + " at " +
                           position_text(cut),
                       cut, false, file);
}

}  // namespace

void schema_violation_to_exception(const schema::SchemaViolation& violation, const std::optional<std::string>& file) {
    raise_schema_error("schema validation failed: " + violation.message + " at " + violation.path + " (" +
                           position_text(violation) + ")",
                       violation, true, file);
}

namespace {

// Checks the first tree against a converted schema.
bool validate_tree(const roundtrip::YamlNode& root, const Value& schema, resolver::ResolveMode mode,
                   const std::vector<std::string>& file_paths) {
    const schema::SchemaCheck check = schema::validate_document(root, schema, mode);
    const std::optional<std::string> file = included_file_name(file_paths, check.violation.file_id);
    switch (check.outcome) {
        case schema::SchemaCheck::Outcome::Violation: schema_violation_to_exception(check.violation, file); return false;
        case schema::SchemaCheck::Outcome::TooLarge: too_large_to_exception(check.violation, file); return false;
        default: return true;
    }
}

}  // namespace

bool validate_against_schema(const std::vector<roundtrip::YamlNode>& trees, PyObject* schema,
                             resolver::ResolveMode mode, const std::vector<std::string>& file_paths) {
    if (!schema || trees.empty()) return true;
    Arena arena;
    const std::optional<Value> schema_value = schema_to_value(schema, arena);
    if (!schema_value) return false;
    return validate_tree(trees.front(), *schema_value, mode, file_paths);
}

bool validate_text_against_schema(std::string_view text, const Value& document, PyObject* schema,
                                  resolver::ResolveMode mode) {
    Arena arena;
    const std::optional<Value> schema_value = schema_to_value(schema, arena);
    if (!schema_value) return false;
    schema::SchemaCheck check = schema::validate_decoded(document, *schema_value, mode);
    if (check.outcome == schema::SchemaCheck::Outcome::Valid) return true;
    auto composed = roundtrip::compose_text(text, roundtrip::ComposeOptions{.file_id = 0, .keep_empty = true});
    if (!composed.ok()) {
        const ScanError& error = composed.error();
        py::parse_error_to_exception(LocatedError{error.message, error.span});
        return false;
    }
    const std::vector<roundtrip::YamlNode>& trees = composed.value();
    if (trees.empty()) {
        py::raise_fault("the composer found no document where the decoder found one");
        return false;
    }
    if (check.outcome == schema::SchemaCheck::Outcome::Undecided)
        return validate_tree(trees.front(), *schema_value, mode, {});
    schema::locate_violation(trees.front(), mode, check.violation);
    schema_violation_to_exception(check.violation);
    return false;
}

namespace {

constexpr py::Signature kSchemaRefSignature{"schema_ref", "data", {}};

PyObject* schema_ref_impl(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return py::guarded([&]() -> PyObject* {
        PyObject* data = nullptr;
        if (!py::parse_arguments(kSchemaRefSignature, args, nargsf, kwnames, data, nullptr)) return nullptr;
        std::string text;
        if (!extract_input_text(data, text)) return nullptr;
        const std::optional<std::string> reference = schema::find_schema_modeline(text);
        if (!reference) return py::none().release();
        return py::text_to_str(*reference).release();
    });
}

}  // namespace

PyMethodDef schema_ref_method = {"schema_ref", py::as_method(schema_ref_impl), METH_FASTCALL | METH_KEYWORDS,
                                 "schema_ref(data, /)\n--\n\n"
                                 "The schema reference of a text's leading \"# yaml-language-server:\n"
                                 "$schema=...\" comment, or None without one. The text is not parsed."};

}  // namespace quillmere::module
