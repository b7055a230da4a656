/*
 * Converts between engine text and Python objects: UTF-8 text to str, and file-system paths
 * between Python objects and bytes. Each function reports failure by leaving the Python error set.
 */
#include "py/text.h"

#include <cstdint>
#include <cstring>

#include "common/utf8.h"

namespace quillmere::py {

py::ref text_to_str(std::string_view text, bool ascii) {
    const auto size = static_cast<Py_ssize_t>(text.size());
    // Non-ASCII text takes the strict UTF-8 decoder, which sets UnicodeDecodeError on bad bytes;
    // ASCII gets a one-byte str (max char 127) filled by memcpy.
    if (!ascii && !is_ascii(text)) return py::ref::steal(PyUnicode_DecodeUTF8(text.data(), size, "strict"));
    py::ref str = py::ref::steal(PyUnicode_New(size, 127));
    if (str && size > 0) std::memcpy(PyUnicode_1BYTE_DATA(str.get()), text.data(), text.size());
    return str;
}

bool path_from_object(PyObject* value, bool bytes_allowed, std::string& path) {
    py::ref fspath = py::ref::steal(PyOS_FSPath(value));
    if (!fspath) return false;
    py::ref encoded;
    // A str is encoded with the file-system encoding, so escaped surrogates turn back into their
    // bytes.
    if (PyUnicode_Check(fspath.get())) {
        encoded = py::ref::steal(PyUnicode_EncodeFSDefault(fspath.get()));
        if (!encoded) return false;
    } else if (bytes_allowed) {
        encoded = std::move(fspath);
    } else {
        PyErr_Format(PyExc_TypeError, "expected a str path, not %s", Py_TYPE(fspath.get())->tp_name);
        return false;
    }
    // `encoded` is bytes on both kept branches, so the unchecked macros apply.
    path.assign(PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
    return true;
}

py::ref path_to_str(std::string_view path) {
    return py::ref::steal(PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
}

}  // namespace quillmere::py
