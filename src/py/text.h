// Text from the engine as Python str.
#pragma once

#include <Python.h>

#include <string>
#include <string_view>

#include "py/ref.h"

namespace quillmere::py {

// A new str from UTF-8 text; null with UnicodeDecodeError set when the text
// is not valid UTF-8. ASCII, the common case, is copied straight into a
// compact str without decoding; `ascii` says that the caller knows the text
// is ASCII, so that it is not looked through first.
py::ref text_to_str(std::string_view text, bool ascii = false);

// A file-system path as bytes: a str encoded with the file-system encoding
// (so that the surrogate escapes of os.fsdecode give back the bytes they
// stand for), `bytes` when `bytes_allowed`, or a path-like object whose
// __fspath__ gives either. False with the conversion's error set.
bool path_from_object(PyObject* value, bool bytes_allowed, std::string& path);

// A path as os.fsdecode shows it: a str that names the same file again.
py::ref path_to_str(std::string_view path);

}  // namespace quillmere::py
