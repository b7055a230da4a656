// The file-system calls of a directive load and of writing files back,
// over POSIX.
//
// Paths are byte strings, passed to the system exactly as they are: a name
// that is not UTF-8 is read like any other. A path holding a NUL byte would
// be cut short by the C interface and name another file, so every call here
// checks for one first and fails without calling the system.
//
// The include root is opened once, when a load begins, and held by its
// descriptor from then on (RootDirectory): every read, listing and confined
// write opens its file beneath that descriptor (openat2 with
// RESOLVE_BENEATH where the kernel has it, else one component at a time,
// following no link). Neither the root swapped for a link to elsewhere nor
// a directory below it swapped between a check and a read or write can
// move a file call out of the directory held.
//
// Only regular files are read. A FIFO or a device could block the load for
// ever or hand it endless data, so files are opened without blocking and
// checked before a byte is read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/descriptor.h"
#include "common/result.h"

namespace quillmere::directives {

inline constexpr std::string_view kNulByteText = "file name contained an unexpected NUL byte";
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";
inline constexpr std::string_view kNotRegularText = "not a regular file";
inline constexpr std::string_view kTooLargeText = "larger than the bytes left to read";

bool contains_nul(std::string_view path);

// The C library's description of an error number, as the system names it
// ("No such file or directory").
std::string os_error_text(int code);

// The path made absolute, with every symbolic link resolved; every
// component must exist. Nothing for a path with a NUL byte.
std::optional<std::string> canonicalize(const std::string& path);

// A relative path prefixed with the process's working directory; an
// absolute path, or one whose directory cannot be read, as it is.
std::string absolute_path(const std::string& path);

// `path` opened as an include root, never to be inherited by a program
// the process runs, and its absolute path with links resolved as the
// kernel names the directory opened. A directory that cannot be opened
// keeps the error of the open, and its path is the lexical normal form of
// `path` made absolute: nothing can then be read beneath it.
RootDirectory open_root_directory(const std::string& path);

enum class FileType { Missing, Regular, Directory, Other };

// What the path names, following symbolic links; Missing when the lookup
// fails.
FileType file_type(const std::string& path);

// The same for a path below `root`, looked up beneath the directory held:
// Missing too for a path that leads out of it.
FileType file_type_beneath(const RootDirectory& root, const std::string& path);

// Whether the path itself (its last component not followed) is a symbolic
// link.
bool is_symbolic_link(const std::string& path);

// The whole text of a regular file below `root` as UTF-8, or the error
// text; the open does not leave the directory held. A file larger than
// `max_bytes` fails with kTooLargeText, before it is read when its size
// says so, else as soon as the bytes read pass the bound.
Result<std::string, std::string> read_text_file(const RootDirectory& root, const std::string& path,
                                                std::uint64_t max_bytes = UINT64_MAX);

// One entry of a directory: its name as raw bytes, what it names (a link
// followed; Missing for a dangling one) and whether it is a link.
struct DirectoryEntry {
    std::string name;
    FileType type = FileType::Missing;
    bool link = false;
};

// A directory open for listing. Opening a subdirectory that is no link
// through the directory that holds it costs one step whatever the depth,
// where opening it by path walks every component again: a walk down a
// tree that opens each directory from its parent is linear in the entries
// it visits.
class OpenedDirectory {
public:
    // `path`, below `root`, opened beneath the directory held, as reads
    // are; the error text otherwise.
    static Result<OpenedDirectory, std::string> open(const RootDirectory& root, const std::string& path);

    // The entry `name` of this directory, a directory itself and no link
    // (a link there now fails the open instead of being followed).
    Result<OpenedDirectory, std::string> open_subdirectory(const std::string& name) const;

    // The entries without "." and "..", in the order the system gives them.
    // A failure while reading entries ends the list.
    std::vector<DirectoryEntry> entries() const;

private:
    explicit OpenedDirectory(int fd) : fd_(fd) {}
    Descriptor fd_;
};

// The names of a directory's entries as raw bytes, without "." and "..",
// in the order the system gives them, or the error text of the open. A
// failure while reading entries ends the list. `root` as for reads.
Result<std::vector<std::string>, std::string> list_directory(const RootDirectory& root, const std::string& path);

// The value of an environment variable that is set and valid UTF-8. A name
// that no variable can have (empty, or with "=" or a NUL byte) is unset.
std::optional<std::string> environment_variable(std::string_view name);

// One whole file to write: the path as the caller names it, and its bytes.
// A file `beneath` the include root is written only beneath the directory
// held, as files are read; its path must lie below the root's path.
struct FileWrite {
    std::string path;
    std::string bytes;
    bool beneath = false;
};

// A write that failed: the path as named, its index in the batch and the
// error text; `outside_root` when a confined path led out of its root, or
// the directories it passes through changed while they were being opened.
struct WriteFailure {
    std::string path;
    std::size_t index = 0;
    std::string reason;
    bool outside_root = false;
};

// Writes every file whose bytes differ from what it holds, or none. Each
// such file is first written in full to a new temporary file in the
// directory of the file it replaces and flushed to the disk; only when
// every one is ready are they renamed over their targets, in order. A file
// that already holds exactly its bytes is left alone: its inode, links,
// attributes and times stay as they were. A failure before the renames
// removes every temporary file and leaves every target as it was. (A
// rename fails only when the directory changed meanwhile; the files not
// yet renamed then stay as they were.) Directories and other files that
// are not regular files are never replaced, nor files the process may not
// write. Returns the indices of the files written, in order.
//
// The directory of each target is opened once, and the file is looked at,
// created, written and renamed through that descriptor: what happens to
// the directory's path meanwhile (a directory swapped for a link to
// elsewhere) cannot move the write. For a file `beneath` the root the
// directory is opened beneath `root`'s descriptor like a read, so the write
// cannot leave the root either. A path ending in "/" fails as open() would
// fail it. A path that is a symbolic link replaces the file the link leads
// to and keeps the link, the link read from its own directory as the
// kernel would ("d/../x.yaml" with d a link is the parent of d's target);
// for a confined file the link and every link after it must lead to a
// place beneath the root. A link that leads nowhere, or round in a loop,
// fails the write.
//
// A temporary file is created readable and writable by its owner alone,
// and locked (flock) while it is written. Once its content is written it
// takes, of the file it replaces, where the process may give them (it
// runs as root, or owns the file), the owner and group; then the access
// ACL and the user.* extended attributes (a file that has some and cannot
// have them copied is not replaced: the write fails); and last the
// permission bits (of a new file: 0666 less the umask). Nothing grants
// more than the file it replaces granted: an access ACL that the new file
// inherited from its directory's default ACL is removed when the file
// replaced had none.
//
// A temporary file's name is the target's name between "." and
// ".<16 hex digits>.tmp", or, when that would be longer than a name may
// be, a prefix of the name and "~" with 8 hex digits of a hash of the
// whole name. A temporary file of that scheme for the same target that
// was last written more than a minute ago, is the process's own (any
// file's, as root) and that no save holds locked is left over from a save
// that was killed: writing the target removes it.
//
//     write_files({{"conf/a.yaml", "a: 1\n"}, {"conf/b.yaml", "b: 2\n"}})
//         conf/.a.yaml.<random>.tmp, conf/.b.yaml.<random>.tmp written,
//         then renamed over conf/a.yaml and conf/b.yaml
Result<std::vector<std::size_t>, WriteFailure> write_files(std::span<const FileWrite> files,
                                                           const RootDirectory* root = nullptr);

}  // namespace quillmere::directives
