/*
 * Reads the optional `option` and path arguments. An absent argument leaves the output empty and
 * succeeds; a bad one sets a Python error, notes the argument's name, and returns false.
 */
#include "module/arguments.h"

#include "py/errors.h"
#include "py/ref.h"
#include "py/text.h"

namespace quillmere::module {

bool options_from_argument(PyObject* value, std::uint64_t& options) {
    options = 0;
    if (!value) return true;
    const unsigned long long bits = PyLong_AsUnsignedLongLong(value);
    // All bits set also converts to -1, so only a pending error marks failure.
    if (bits == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        py::add_argument_note("option");
        return false;
    }
    options = bits;
    return true;
}

bool path_from_argument(PyObject* value, const char* name, std::optional<std::string>& path) {
    path.reset();
    if (!value) return true;
    if (!py::path_from_object(value, false, path.emplace())) {
        // No partly filled path is left behind on failure.
        path.reset();
        py::add_argument_note(name);
        return false;
    }
    return true;
}

}  // namespace quillmere::module
