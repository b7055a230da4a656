// Serialising, walking and saving a round-trip document.
//
// to_yaml() gives the stream's text (serialize.h: the loaded bytes while
// nothing changed, else every document re-emitted); a view's to_yaml()
// always renders its node alone. walk() lists the leaves below a node with
// their paths, for bulk edits:
//
//     a: [1, 2]          [(("a", 0), 1), (("a", 1), 2), (("b", "c"), "x")]
//     b: {c: x}
//
// save() writes every changed included file, and the root file when an
// edit changed it (to its origin) or when a path is given, as one batch:
// everything that can fail (a missing origin, a root file named like one
// of its own included files, two copies of an included file edited apart,
// an included file that leads out of the include root now, each temporary
// file written in full) fails before the first file is replaced, so a
// failed save leaves every file as it was. Included files, and a root file
// below the include root, are written beneath the root's descriptor that
// the load opened; a file that already holds its bytes is not written, nor
// listed among the paths written:
//
//     doc = loads(text, option=OPT_ROUND_TRIP | OPT_INCLUDES, include_dir=d)
//     doc["db"]["port"] = 5433         db: !include db.yaml
//     doc.save()                       -> [".../db.yaml"]
#include <Python.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/stack_guard.h"
#include "common/utf8.h"
#include "directives/paths.h"
#include "directives/platform.h"
#include "directives/write_back.h"
#include "document/document_api.h"
#include "py/directive_errors.h"
#include "py/text.h"
#include "roundtrip/emitter.h"
#include "roundtrip/node_scalar.h"
#include "roundtrip/serialize.h"

namespace quillmere::document {

using roundtrip::DocumentState;
using roundtrip::NodeKind;
using roundtrip::NodePair;
using roundtrip::YamlNode;

namespace {

py::ref bytes_object(const std::string& text) {
    return py::ref::steal(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// The walk keeps the path as Python objects on a stack and records each
// leaf as a (path tuple, value) pair. All leaves are read with one alias
// cache, so an anchor is converted once however many aliases use it.
class LeafWalk {
public:
    LeafWalk(const DocumentState& state, PyObject* out)
        : state_(state),
          out_(out),
          aliases_(state.documents),
          mode_(state.mode) {}

    bool walk(const YamlNode& node) {
        if (node.is(NodeKind::Sequence)) {
            const std::vector<YamlNode>& items = node.items();
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (!descend(py::ref::steal(PyLong_FromSize_t(i)), items[i])) return false;
            }
            return true;
        }
        if (node.is(NodeKind::Mapping)) {
            // An entry that no path step names (its key is not a scalar,
            // or a later entry repeats it) is left out with its whole
            // value: every path listed leads to the leaf listed with it. An
            // empty merge key ("!!merge :") steps as "<<" does.
            const std::vector<NodePair>& pairs = node.pairs();
            const std::vector<bool> addressable = roundtrip::addressable_entries(pairs);
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const NodePair& pair = pairs[i];
                if (pair.key.is(NodeKind::Null) && roundtrip::is_merge_key(pair.key, mode_)) {
                    if (!descend(py::text_to_str("<<"), pair.value)) return false;
                } else if (addressable[i] && !descend(py::text_to_str(pair.key.text()), pair.value)) {
                    return false;
                }
            }
            return true;
        }
        return record(node);
    }

private:
    bool descend(py::ref step, const YamlNode& child) {
        if (!step) return false;
        path_.push_back(std::move(step));
        const bool ok = with_stack_guard([&] { return walk(child); });
        path_.pop_back();
        return ok;
    }

    bool record(const YamlNode& leaf) {
        py::ref path = py::ref::steal(PyTuple_New(static_cast<Py_ssize_t>(path_.size())));
        if (!path) return false;
        for (std::size_t i = 0; i < path_.size(); ++i) {
            // The tuple steals the new reference that borrow() made.
            PyTuple_SET_ITEM(path.get(), static_cast<Py_ssize_t>(i), py::ref::borrow(path_[i].get()).release());
        }
        py::ref value = plain_value(state_, leaf, aliases_);
        if (!value) return false;
        py::ref pair = py::ref::steal(PyTuple_Pack(2, path.get(), value.get()));
        return pair && PyList_Append(out_, pair.get()) == 0;
    }

    const DocumentState& state_;
    PyObject* out_;  // borrowed: the caller's list
    results::AliasCache aliases_;
    resolver::ResolveMode mode_;
    std::vector<py::ref> path_;
};

// Every included file of a directive load, or nothing with the error set.
// They are written beneath the include root.
std::optional<std::vector<directives::FileWrite>> included_files(const DocumentState& state,
                                                                 directives::IncludedFiles which) {
    auto files = directives::collect_included_files(state.documents, state.file_paths, state.file_texts, which);
    if (!files.ok()) {
        py::directive_error_to_exception(files.error());
        return std::nullopt;
    }
    for (directives::FileWrite& file : files.value()) file.beneath = true;
    return std::move(files).value();
}

// Writes `files` as one batch; the indices of the files written, or
// nothing with `failure_type` ("cannot write {path}: {reason}", the path
// as `shown` names it) or the confinement error set.
std::optional<std::vector<std::size_t>> write_back(const DocumentState& state,
                                                   const std::vector<directives::FileWrite>& files,
                                                   const std::vector<std::string>& shown, PyObject* failure_type) {
    auto written = directives::write_files(files, &state.include_root);
    if (written.ok()) return std::move(written).value();
    const directives::WriteFailure& failure = written.error();
    const std::string& path = shown[failure.index];
    if (failure.outside_root) {
        // A path that leads out of the root, or directories on it that
        // changed while they were being opened: the race was lost, and
        // nothing was written.
        py::directive_error_to_exception(directives::directive_error(
            directives::DirectiveErrorKind::IncludeConfinement,
            "'" + to_text_lossy(path) + "' resolves outside the configured include directory", path, {}));
        return std::nullopt;
    }
    // Built as a str whole: a path holding a NUL is shown with it.
    const std::string message = "cannot write " + to_text_lossy(path) + ": " + failure.reason;
    py::ref text =
        py::ref::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text) PyErr_SetObject(failure_type, text.get());
    return std::nullopt;
}

std::vector<std::string> paths_of(const std::vector<directives::FileWrite>& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const directives::FileWrite& file : files) paths.push_back(file.path);
    return paths;
}

// Whether `path` names a file that the load read besides the root text
// (an included file, a listed one, a secrets.yaml): by its path, its
// links resolved, or by the file it is (a hard link or another spelling).
bool names_a_source(const DocumentState& state, const std::string& path) {
    if (state.file_paths.size() < 2) return false;
    const std::string absolute = directives::normalize_path_lexically(directives::absolute_path(path));
    const std::optional<std::string> canonical = directives::canonicalize(path);
    struct stat target;
    const bool exists = !directives::contains_nul(path) && ::stat(path.c_str(), &target) == 0;
    for (std::size_t i = 1; i < state.file_paths.size(); ++i) {
        const std::string& source = state.file_paths[i];
        if (directives::same_path(source, absolute) || (canonical && directives::same_path(source, *canonical)))
            return true;
        struct stat info;
        if (exists && ::stat(source.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// The root file's write. A path below the include root, named through the
// root's resolved path or through the path the caller gave for it, is
// written beneath the root like an included file; any other path is a
// save-as, written where it names.
directives::FileWrite root_file_write(const DocumentState& state, const std::string& path, std::string bytes) {
    const RootDirectory& root = state.include_root;
    // A path that names a directory ("x/", "x/.") fails as open() would,
    // wherever it lies.
    const std::string_view name = directives::file_name(path);
    if (!root.path.empty() && !path.ends_with('/') && name != "." && name != "..") {
        const std::string absolute = directives::absolute_path(path);
        for (const std::string* named : {&root.path, &state.include_dir}) {
            const std::optional<std::string> below = directives::path_below(absolute, *named);
            if (below && *below != ".") return {directives::join_path(root.path, *below), std::move(bytes), true};
        }
    }
    return {path, std::move(bytes)};
}

}  // namespace

py::ref document_to_yaml(const DocumentState& state) { return bytes_object(serialize_document(state)); }

py::ref node_to_yaml(const DocumentState& state, const HandleAddress& view, const YamlNode& node) {
    return bytes_object(roundtrip::serialize_node(state, view.root, view.path, node));
}

py::ref walk_leaves(const DocumentState& state, const YamlNode& start) {
    py::ref out = py::ref::steal(PyList_New(0));
    if (!out) return {};
    LeafWalk walk(state, out.get());
    if (!with_stack_guard([&] { return walk.walk(start); })) {
        if (!PyErr_Occurred()) PyErr_NoMemory();  // no fresh stack could be mapped
        return {};
    }
    return out;
}

std::string origin_path(const std::string& path) { return directives::absolute_path(path); }

py::ref save_document(const DocumentState& state, const std::optional<std::string>& path) {
    // Whatever can refuse the save does so before a file is touched.
    const bool root_changed = !path && root_file_modified(state);
    if (root_changed && !state.origin) {
        PyErr_SetString(PyExc_ValueError, "save() needs a path: this document was not loaded from a file");
        return {};
    }
    std::optional<std::vector<directives::FileWrite>> included =
        included_files(state, directives::IncludedFiles::Changed);
    if (!included) return {};
    std::vector<directives::FileWrite> files = std::move(*included);
    std::vector<std::string> shown = paths_of(files);
    const std::optional<std::string>& root_file = path ? path : root_changed ? state.origin : std::nullopt;
    if (root_file) {
        // The root text written over one of its own included files would
        // stand in for that file, whose edits are written in the same save.
        if (names_a_source(state, *root_file)) {
            const std::string message = "cannot save to " + to_text_lossy(*root_file) +
                                        ": it is a file this document was loaded from by a directive";
            PyErr_SetString(PyExc_ValueError, message.c_str());
            return {};
        }
        files.push_back(root_file_write(state, *root_file, serialize_document(state)));
        shown.push_back(*root_file);
    }
    std::optional<std::vector<std::size_t>> written = write_back(state, files, shown, PyExc_OSError);
    if (!written) return {};
    py::ref list = py::ref::steal(PyList_New(static_cast<Py_ssize_t>(written->size())));
    if (!list) return {};
    for (std::size_t i = 0; i < written->size(); ++i) {
        py::ref item = py::path_to_str(shown[(*written)[i]]);
        if (!item) return {};
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());  // the list steals the item
    }
    return list;
}

bool write_included_files(const DocumentState& state) {
    if (state.file_paths.empty()) {
        PyErr_SetString(PyExc_ValueError, "document was not loaded with OPT_INCLUDES; nothing to write back");
        return false;
    }
    std::optional<std::vector<directives::FileWrite>> files = included_files(state, directives::IncludedFiles::All);
    return files && write_back(state, *files, paths_of(*files), PyExc_ValueError);
}

py::ref included_files_map(const DocumentState& state) {
    if (state.file_paths.empty()) {
        PyErr_SetString(PyExc_ValueError, "document was not loaded with OPT_INCLUDES; nothing to write back");
        return {};
    }
    std::optional<std::vector<directives::FileWrite>> files = included_files(state, directives::IncludedFiles::All);
    if (!files) return {};
    py::ref map = py::ref::steal(PyDict_New());
    if (!map) return {};
    for (const directives::FileWrite& file : *files) {
        py::ref key = py::path_to_str(file.path);
        py::ref value = bytes_object(file.bytes);
        if (!key || !value || PyDict_SetItem(map.get(), key.get(), value.get()) < 0) return {};
    }
    return map;
}

}  // namespace quillmere::document
