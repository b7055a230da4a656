/*
 * QuillmereTag pairs a tag text with a Python value. The text is held as a PyMem copy with its
 * length, so embedded NUL characters survive, and the value is held as an owned reference.
 * Instances come either from Python through tag_new, with exactly a tag and a value, or from C++
 * through new_tag_object. The getters and repr read under a shared borrow. The collector sees the
 * value, so a cycle through it can be broken, after which the value reads as None.
 */
#include "results/types/tag.h"

#include <cstring>
#include <new>
#include <string>

#include "py/entry.h"
#include "py/errors.h"
#include "py/types/types.h"

namespace quillmere::results {

namespace {

using py::BorrowFlag;

TagObject* as_tag(PyObject* self) { return reinterpret_cast<TagObject*>(self); }

// Both arguments are required, by position or by keyword. The tag must be a str or a str subclass,
// while the value can be any object, including None.
PyObject* tag_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return py::guarded([&]() -> PyObject* {
        static const char* keywords[] = {"tag", "value", nullptr};
        PyObject* tag = nullptr;
        PyObject* value = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO:QuillmereTag.__new__", const_cast<char**>(keywords), &tag,
                                         &value)) {
            return nullptr;
        }
        if (!PyUnicode_Check(tag)) {
            PyErr_Format(PyExc_TypeError, "expected str, not %s", Py_TYPE(tag)->tp_name);
            py::add_argument_note("tag");
            return nullptr;
        }
        Py_ssize_t size = 0;
        // This fails for a str that cannot be encoded as UTF-8, such as one with a lone surrogate;
        // the size is kept, so a tag with an embedded NUL keeps its full length.
        const char* text = PyUnicode_AsUTF8AndSize(tag, &size);
        if (!text) {
            py::add_argument_note("tag");
            return nullptr;
        }
        return new_tag_object(type, std::string_view(text, static_cast<std::size_t>(size)), value).release();
    });
}

// The collector's view of an instance: its type (every heap-type instance
// holds a reference to it) and its value. A tag whose value leads back to
// the tag is a cycle that only the collector can free.
int tag_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(as_tag(self)->value);
    return 0;
}

// Breaks a cycle through the tag: the value is released, and the getter and
// dumps see None from then on.
int tag_clear(PyObject* self) {
    Py_CLEAR(as_tag(self)->value);
    return 0;
}

// Untrack, clear, free, release the type. The trashcan defers the release
// of a long chain of tags nested in one another's values, which would
// otherwise recurse once per tag.
void tag_dealloc(PyObject* self) {
    // The type is read before tp_free releases the memory. The value is cleared first, then the
    // text is freed, and then the borrow flag constructed in new_tag_object is destroyed.
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    Py_TRASHCAN_BEGIN(self, tag_dealloc)
    py::guarded_unraisable(self, [&] {
        tag_clear(self);
        TagObject* tag = as_tag(self);
        PyMem_Free(tag->tag);
        tag->tag = nullptr;
        tag->borrow.~BorrowFlag();
    });
    type->tp_free(self);
    Py_DECREF(type);
    Py_TRASHCAN_END
}

PyObject* tag_repr(PyObject* self) {
    return py::guarded([&]() -> PyObject* {
        TagObject* tag = as_tag(self);
        py::Borrow borrow = py::Borrow::shared(tag->borrow);
        if (!borrow.ok()) return nullptr;
        // Only the tag is shown, never the value, so repr never recurses into a value that
        // contains the tag itself.
        std::string text = "QuillmereTag('";
        text.append(tag->tag, static_cast<std::size_t>(tag->tag_size));
        text += "', ...)";
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    });
}

PyObject* tag_get_tag(PyObject* self, void*) {
    return py::guarded([&]() -> PyObject* {
        TagObject* tag = as_tag(self);
        py::Borrow borrow = py::Borrow::shared(tag->borrow);
        if (!borrow.ok()) return nullptr;
        return PyUnicode_FromStringAndSize(tag->tag, tag->tag_size);
    });
}

PyObject* tag_get_value(PyObject* self, void*) {
    return py::guarded([&]() -> PyObject* {
        TagObject* tag = as_tag(self);
        py::Borrow borrow = py::Borrow::shared(tag->borrow);
        if (!borrow.ok()) return nullptr;
        // The value is null after tag_clear has run, and None is returned in that case.
        return (tag->value ? py::ref::borrow(tag->value) : py::none()).release();
    });
}

PyGetSetDef tag_getset[] = {
    {"tag", tag_get_tag, nullptr, "The tag as written, such as `!mytag`.", nullptr},
    {"value", tag_get_value, nullptr, "The tagged value.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char* kTagDoc =
    "QuillmereTag(tag, value)\n"
    "--\n"
    "\n"
    "A custom-tagged YAML value, returned when `OPT_PASSTHROUGH_TAG` is set and\n"
    "accepted by `dumps` to emit a `!tag value` back out.\n"
    "\n"
    "Holds the original tag (e.g. `!mytag`) and the resolved inner `value`.";

PyType_Slot tag_slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_dealloc, reinterpret_cast<void*>(tag_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(tag_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(tag_clear)},
    {Py_tp_doc, const_cast<char*>(kTagDoc)},
    {Py_tp_new, reinterpret_cast<void*>(tag_new)},
    {Py_tp_repr, reinterpret_cast<void*>(tag_repr)},
    {Py_tp_getset, tag_getset},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE the class cannot be subclassed. GC support is needed for the value
// that traverse and clear handle.
PyType_Spec tag_spec = {
    .name = "builtins.QuillmereTag",
    .basicsize = static_cast<int>(sizeof(TagObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
    .slots = tag_slots,
};

}  // namespace

// The tag is copied with a NUL terminator into memory the instance then owns, and it is freed
// again if allocation fails. Allocation zero-fills the object, so a traversal before the fields
// are set visits a null value, which Py_VISIT skips. The instance takes its own reference to
// `value`.
py::ref new_tag_object(PyTypeObject* type, std::string_view tag, PyObject* value) {
    char* text = static_cast<char*>(PyMem_Malloc(tag.size() + 1));
    if (!text) return py::ref::steal(PyErr_NoMemory());
    std::memcpy(text, tag.data(), tag.size());
    text[tag.size()] = '\0';
    py::ref self = py::ref::steal(type->tp_alloc(type, 0));
    if (!self) {
        PyMem_Free(text);
        return {};
    }
    TagObject* object = as_tag(self.get());
    object->tag = text;  // owned by the instance from here on
    object->tag_size = static_cast<Py_ssize_t>(tag.size());
    object->value = py::ref::borrow(value).release();  // the instance's own reference
    new (&object->borrow) py::BorrowFlag(0);
    return self;
}

// Returns the QuillmereTag type, which create_tag_type builds from tag_spec.
PyTypeObject* tag_type() { return py::class_type_or_fault(py::ClassId::Tag, create_tag_type); }
PyObject* create_tag_type() { return PyType_FromSpec(&tag_spec); }

}  // namespace quillmere::results
