// Edits of round-trip documents, from Python: the arguments of item
// assignment, the node setters, make_alias and detach converted, the edit
// made by the engine (roundtrip/edit.h, which holds every rule), and a
// refusal raised through the error bridge.
//
//     node.anchor = "a b"   ->  set_node_anchor(state, address, "a b")
//                           ->  ValueError "anchor name 'a b' is not allowed in YAML: ..."
//
// The engine asks for a key or a value only when its checks reach it, so
// the first failure, a conversion's own exception included, is always the
// same one.
#include <cstdint>
#include <optional>
#include <string_view>

#include "document/document_api.h"
#include "py/errors.h"
#include "results/tree_values.h"
#include "roundtrip/edit.h"

namespace quillmere::document {

using roundtrip::DocumentState;
using roundtrip::EditResult;
using roundtrip::YamlNode;

namespace {

// The key of an item assignment.
class PythonKey final : public roundtrip::KeyArgument {
public:
    explicit PythonKey(PyObject* key) : key_(key) {}

    // As the interpreter reads an index (an int, or anything with
    // __index__), as an unsigned 64-bit number; its own exception for
    // anything else or a negative or too large number.
    std::optional<std::uint64_t> index() override {
        py::ref index = py::ref::steal(PyNumber_Index(key_));
        if (!index) return std::nullopt;
        const unsigned long long number = PyLong_AsUnsignedLongLong(index.get());
        if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
        return static_cast<std::uint64_t>(number);
    }

    // Only a str without a UTF-8 form (lone surrogates) is no text; any
    // other failure is the edit's error.
    Text text() override {
        if (!PyUnicode_Check(key_)) return {Text::Status::NotText, {}};
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(key_, &size);
        if (utf8 != nullptr) return {Text::Status::Text, std::string_view(utf8, static_cast<std::size_t>(size))};
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return {Text::Status::Failed, {}};
        PyErr_Clear();
        return {Text::Status::NotText, {}};
    }

private:
    PyObject* key_;  // borrowed from the caller
};

// The assigned value, as a new node.
class PythonValue final : public roundtrip::ValueArgument {
public:
    explicit PythonValue(PyObject* value) : value_(value) {}

    std::optional<YamlNode> make(const roundtrip::ValueStyle& style) override {
        return results::from_python(value_, style.prefer_double_quotes, 0, style.yaml11);
    }

private:
    PyObject* value_;  // borrowed from the caller
};

// The UTF-8 text of a str argument; a TypeError naming the argument for
// anything else.
std::optional<std::string_view> text_argument(PyObject* object, const char* name) {
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "expected str, not %s", Py_TYPE(object)->tp_name);
        py::add_argument_note(name);
        return std::nullopt;
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(object, &size);
    if (text == nullptr) {
        py::add_argument_note(name);
        return std::nullopt;
    }
    return std::string_view(text, static_cast<std::size_t>(size));
}

// The text of a str-or-None argument: absent for None.
std::optional<std::optional<std::string_view>> optional_text_argument(PyObject* object, const char* name) {
    if (object == Py_None) return std::optional<std::string_view>();
    std::optional<std::string_view> text = text_argument(object, name);
    if (!text) return std::nullopt;
    return text;
}

// Whether the edit was made; else its error is raised.
bool done(const EditResult& result) {
    if (result.ok()) return true;
    py::edit_error_to_exception(result.error());
    return false;
}

}  // namespace

bool assign_document_item(DocumentState& state, PyObject* key, PyObject* value) {
    PythonKey key_argument(key);
    PythonValue value_argument(value);
    return done(roundtrip::assign_document_item(state, key_argument, value_argument));
}

bool assign_view_item(DocumentState& state, const HandleAddress& view, PyObject* key, PyObject* value) {
    PythonKey key_argument(key);
    PythonValue value_argument(value);
    return done(roundtrip::assign_view_item(state, view, key_argument, value_argument));
}

bool set_node_value(DocumentState& state, const HandleAddress& address, PyObject* value) {
    PythonValue value_argument(value);
    return done(roundtrip::set_node_value(state, address, value_argument));
}

bool set_node_anchor(DocumentState& state, const HandleAddress& address, PyObject* name) {
    const auto text = optional_text_argument(name, "name");
    return text && done(roundtrip::set_node_anchor(state, address, *text));
}

bool set_node_comment(DocumentState& state, const HandleAddress& address, PyObject* text) {
    const auto comment = optional_text_argument(text, "text");
    return comment && done(roundtrip::set_node_comment(state, address, *comment));
}

bool set_node_comment_before(DocumentState& state, const HandleAddress& address, PyObject* text) {
    const auto comment = optional_text_argument(text, "text");
    return comment && done(roundtrip::set_node_comment_before(state, address, *comment));
}

bool make_node_alias(DocumentState& state, const HandleAddress& address, PyObject* name) {
    const std::optional<std::string_view> text = text_argument(name, "name");
    return text && done(roundtrip::make_node_alias(state, address, *text));
}

bool detach_node(DocumentState& state, const HandleAddress& address) {
    return done(roundtrip::detach_node(state, address));
}

}  // namespace quillmere::document
