#include "directives/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define QUILLMERE_HAVE_OPENAT2 1
#endif

#include "common/hash.h"
#include "common/utf8.h"
#include "directives/paths.h"

namespace quillmere::directives {

namespace {

// strerror_r comes in two flavours; each overload takes one.
[[maybe_unused]] const char* error_description(int rc, const char* buffer) {
    return rc == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* error_description(const char* text, const char*) { return text; }

#ifdef O_PATH
constexpr int kLookupFlags = O_PATH | O_CLOEXEC;
#else
constexpr int kLookupFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

// Opens `below` (a path relative to the root, "." for the root itself)
// without leaving the directory `root` holds: the kernel resolves it and
// refuses any step out, through "..", a symbolic link or an absolute link.
// Where the kernel lacks that call (or a sandbox forbids it), the path is
// walked one component at a time, and no component may be a link. Returns
// -1 with errno set.
int open_below(const RootDirectory& root, std::string_view below, int flags) {
    if (!root.directory) {
        errno = root.directory.error();
        return -1;
    }
    const std::string relative(below);
#ifdef QUILLMERE_HAVE_OPENAT2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename raced with the lookup; a few more tries, then the
    // error stands.
    long fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = ::syscall(SYS_openat2, root.directory.get(), relative.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
#endif
    int directory = root.directory.get();
    Descriptor walked;
    std::string_view rest = relative;
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string name(rest.substr(0, slash));
        if (name == "..") {
            errno = EXDEV;
            return -1;
        }
        const bool last = slash == std::string_view::npos;
        int next;
        do {
            next = ::openat(directory, name.c_str(), (last ? flags : kLookupFlags | O_DIRECTORY) | O_NOFOLLOW);
        } while (next < 0 && errno == EINTR);
#ifdef O_PATH
        // A lookup of the link itself: no link is followed here.
        struct stat info;
        if (last && next >= 0 && (flags & O_PATH) && ::fstat(next, &info) == 0 && S_ISLNK(info.st_mode)) {
            ::close(next);
            errno = ELOOP;
            return -1;
        }
#endif
        if (last || next < 0) return next;
        walked.reset(next);
        directory = next;
        rest.remove_prefix(slash + 1);
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        if (rest.empty()) rest = ".";
    }
}

// The same for a path named through the root's path.
int open_beneath(const RootDirectory& root, const std::string& path, int flags) {
    const std::optional<std::string> below = path_below(path, root.path);
    if (!below) {
        errno = EXDEV;
        return -1;
    }
    return open_below(root, *below, flags);
}

FileType type_of(mode_t mode) {
    return S_ISREG(mode) ? FileType::Regular : S_ISDIR(mode) ? FileType::Directory : FileType::Other;
}

}  // namespace

bool contains_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::string os_error_text(int code) {
    char buffer[256] = {};
    return error_description(::strerror_r(code, buffer, sizeof buffer), buffer);
}

std::optional<std::string> canonicalize(const std::string& path) {
    if (contains_nul(path)) return std::nullopt;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return path;
    std::string out = join_path(cwd, path);
    std::free(cwd);
    return out;
}

RootDirectory open_root_directory(const std::string& path) {
    RootDirectory root;
    if (!contains_nul(path))
        root.directory = Descriptor::opened(::open(path.empty() ? "." : path.c_str(), kLookupFlags | O_DIRECTORY));
    if (root.directory) {
        // The kernel's name for the directory opened, which no rename of a
        // link on its path between the open and now can change.
        char link[PATH_MAX + 1];
        const std::string proc = "/proc/self/fd/" + std::to_string(root.directory.get());
        const ssize_t n = ::readlink(proc.c_str(), link, sizeof link);
        if (n > 0 && static_cast<std::size_t>(n) < sizeof link && link[0] == '/') {
            root.path.assign(link, static_cast<std::size_t>(n));
            return root;
        }
        if (std::optional<std::string> canonical = canonicalize(path)) {
            root.path = std::move(*canonical);
            return root;
        }
    }
    // Made absolute either way: a relative path could never hold an
    // absolute one, and every include would fail confinement instead of
    // failing to be read.
    root.path = normalize_path_lexically(absolute_path(path));
    return root;
}

FileType file_type(const std::string& path) {
    struct stat info;
    if (contains_nul(path) || ::stat(path.c_str(), &info) != 0) return FileType::Missing;
    return type_of(info.st_mode);
}

FileType file_type_beneath(const RootDirectory& root, const std::string& path) {
    if (contains_nul(path)) return FileType::Missing;
    Descriptor file(open_beneath(root, path, kLookupFlags));
    struct stat info;
    if (!file || ::fstat(file.get(), &info) != 0) return FileType::Missing;
    return type_of(info.st_mode);
}

bool is_symbolic_link(const std::string& path) {
    struct stat info;
    return !contains_nul(path) && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

Result<std::string, std::string> read_text_file(const RootDirectory& root, const std::string& path,
                                                std::uint64_t max_bytes) {
    if (contains_nul(path)) return make_err(std::string(kNulByteText));
    // Devices and FIFOs are refused before they are opened (opening some
    // devices acts on them), and again after, should the path have changed
    // in between; the open does not block on a FIFO.
    struct stat info;
    {
        Descriptor looked_up(open_beneath(root, path, kLookupFlags));
        if (!looked_up) return make_err(os_error_text(errno));
        if (::fstat(looked_up.get(), &info) != 0) return make_err(os_error_text(errno));
        if (S_ISDIR(info.st_mode)) return make_err(os_error_text(EISDIR));
        if (!S_ISREG(info.st_mode)) return make_err(std::string(kNotRegularText));
    }
    Descriptor file(open_beneath(root, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) return make_err(os_error_text(errno));
    if (::fstat(file.get(), &info) != 0) return make_err(os_error_text(errno));
    if (S_ISDIR(info.st_mode)) return make_err(os_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return make_err(std::string(kNotRegularText));

    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return make_err(std::string(kTooLargeText));

    std::string text;
    if (info.st_size > 0) text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return make_err(os_error_text(errno));
        }
        // The file grew since its size was taken.
        if (static_cast<std::uint64_t>(n) > max_bytes - text.size()) return make_err(std::string(kTooLargeText));
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!is_valid_utf8(text)) return make_err(std::string(kInvalidUtf8Text));
    return text;
}

Result<OpenedDirectory, std::string> OpenedDirectory::open(const RootDirectory& root, const std::string& path) {
    if (contains_nul(path)) return make_err(std::string(kNulByteText));
    const int fd = open_beneath(root, path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return make_err(os_error_text(errno));
    return OpenedDirectory(fd);
}

Result<OpenedDirectory, std::string> OpenedDirectory::open_subdirectory(const std::string& name) const {
    if (contains_nul(name) || name.find('/') != std::string::npos || name == "." || name == "..")
        return make_err(os_error_text(EINVAL));
    int fd;
    do {
        fd = ::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return make_err(os_error_text(errno));
    return OpenedDirectory(fd);
}

namespace {

// Calls `use` with every name of the directory `fd` holds but "." and
// "..", as the system gives them (and the entry's type, DT_UNKNOWN where
// the file system does not say), until a read fails or the list ends. The
// stream reads through a descriptor of its own, so `fd` stays open.
template <class Use>
void for_each_entry(int fd, Use&& use) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return;
    }
    ::rewinddir(dir);  // the copy shares its offset with earlier listings
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;  // the end, or a read error: either ends the list
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        use(name, entry->d_type);
    }
    ::closedir(dir);
}

}  // namespace

std::vector<DirectoryEntry> OpenedDirectory::entries() const {
    std::vector<DirectoryEntry> entries;
    for_each_entry(fd_.get(), [&](std::string_view name, unsigned char type) {
        DirectoryEntry out{std::string(name)};
        struct stat info;
        switch (type) {
            case DT_REG:
                out.type = FileType::Regular;
                break;
            case DT_DIR:
                out.type = FileType::Directory;
                break;
            case DT_LNK:
                out.link = true;
                break;
            case DT_UNKNOWN:
                if (::fstatat(fd_.get(), out.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) break;
                out.link = S_ISLNK(info.st_mode);
                if (!out.link) out.type = type_of(info.st_mode);
                break;
            default:
                out.type = FileType::Other;
                break;
        }
        // A link names what it leads to, wherever that is: the caller
        // confines it.
        if (out.link && ::fstatat(fd_.get(), out.name.c_str(), &info, 0) == 0) out.type = type_of(info.st_mode);
        entries.push_back(std::move(out));
    });
    return entries;
}

Result<std::vector<std::string>, std::string> list_directory(const RootDirectory& root, const std::string& path) {
    QM_TRY_ASSIGN(OpenedDirectory directory, OpenedDirectory::open(root, path));
    std::vector<std::string> names;
    for (DirectoryEntry& entry : directory.entries()) names.push_back(std::move(entry.name));
    return names;
}

std::optional<std::string> environment_variable(std::string_view name) {
    if (name.empty() || name.find('=') != std::string_view::npos || contains_nul(name)) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// ------------------------------------------------------------ writing files

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Whether the open file holds exactly `bytes`.
bool holds_bytes(int fd, const struct stat& info, std::string_view bytes) {
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != bytes.size()) return false;
    char buffer[65536];
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return at == bytes.size();
        const auto size = static_cast<std::size_t>(n);
        if (size > bytes.size() - at || std::memcmp(buffer, bytes.data() + at, size) != 0) return false;
        at += size;
    }
}

// The bits the process's umask takes from new files, as the kernel reports
// it; 077 (new files stay private) where it does not. Read, not set: the
// umask is the whole process's, and setting it to read it would race with
// other threads creating files.
mode_t process_umask() {
    Descriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (!status) return 077;
    char buffer[4096];
    std::size_t size = 0;
    while (size < sizeof buffer) {
        const ssize_t n = ::read(status.get(), buffer + size, sizeof buffer - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    const std::string_view text(buffer, size);
    const std::size_t at = text.find("\nUmask:");
    if (at == std::string_view::npos) return 077;
    unsigned long value = 0;
    bool digits = false;
    for (std::size_t i = at + 7; i < text.size() && text[i] != '\n'; ++i) {
        if (text[i] >= '0' && text[i] <= '7') {
            value = value * 8 + static_cast<unsigned long>(text[i] - '0');
            digits = true;
        } else if (text[i] != '\t' && text[i] != ' ') {
            return 077;
        }
    }
    return digits ? static_cast<mode_t>(value & 0777) : 077;
}

// ---- temporary file names

constexpr std::size_t kRandomDigits = 16;
constexpr std::string_view kTemporarySuffix = ".tmp";
// "." before the target's part, "." and the random digits and ".tmp" after.
constexpr std::size_t kTemporaryExtra = 1 + 1 + kRandomDigits + kTemporarySuffix.size();
constexpr std::size_t kMaxName = NAME_MAX;
// A stale temporary file is one last written longer ago than this.
constexpr std::time_t kStaleSeconds = 60;
// How often the lookup of a target that keeps changing under it is made
// before the write fails as a race lost.
constexpr int kLookupAttempts = 8;

// FNV-1a: the same in every process, as a name that a later save must
// recognise has to be.
std::uint32_t name_hash(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3ull;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// The part of a temporary file's name that names its target: the target's
// name, or a prefix of it with "~" and a hash of the whole name when the
// temporary name would be too long.
std::string temporary_key(std::string_view name) {
    if (name.size() + kTemporaryExtra <= kMaxName) return std::string(name);
    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08x", name_hash(name));
    return std::string(name.substr(0, kMaxName - kTemporaryExtra - 9)) + hash;
}

// The target part of a name of the temporary scheme, or nothing for any
// other name.
std::optional<std::string_view> temporary_target(std::string_view name) {
    if (name.size() <= kTemporaryExtra || name.front() != '.' || !name.ends_with(kTemporarySuffix)) return std::nullopt;
    const std::string_view digits = name.substr(name.size() - kTemporarySuffix.size() - kRandomDigits, kRandomDigits);
    for (char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    if (name[name.size() - kTemporarySuffix.size() - kRandomDigits - 1] != '.') return std::nullopt;
    return name.substr(1, name.size() - kTemporaryExtra);
}

// ---- extended attributes

// The names of an open file's extended attributes, NUL-separated; empty
// when it has none or its file system keeps none. False with errno set on
// another failure.
bool attribute_names(int fd, std::string& names) {
    names.clear();
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
        names.resize(static_cast<std::size_t>(size));
        if (size == 0) return true;
        const ssize_t n = ::flistxattr(fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
    }
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The attributes that decide who may read and write the file, or that its
// owner set: the access ACL and every user.* attribute.
bool is_copied_attribute(std::string_view name) { return name == kAccessAcl || name.starts_with("user."); }

// The value of one attribute; false with errno set (ENODATA when it is
// gone).
bool attribute_value(int fd, const char* name, std::string& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t n = ::fgetxattr(fd, name, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
    }
}

// Copies those attributes of `from` onto `to`; an access ACL that `to` has
// and `from` has not is removed. False with errno set when one cannot be
// copied.
bool copy_attributes(int from, int to) {
    std::string names;
    if (!attribute_names(from, names)) return false;
    bool has_acl = false;
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (!is_copied_attribute(name)) continue;
        if (!attribute_value(from, name.c_str(), value)) {
            if (errno == ENODATA) continue;  // removed since it was listed
            return false;
        }
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
        has_acl = has_acl || name == kAccessAcl;
    }
    if (!has_acl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return false;
    return true;
}

// ---- the batch

// A directory a batch writes into, opened once and shared by every file
// of the batch in it, with the temporary files of the scheme found in it
// by the part of their names that names their target.
struct OpenDirectory {
    std::string path;
    bool beneath = false;  // opened beneath the include root
    Descriptor fd;
    std::unordered_map<std::string, std::vector<std::string>, SeededHash, TextEqual> temporaries;
};

// One file of a batch, written in full to its temporary file.
struct Prepared {
    OpenDirectory* directory;
    std::string name;       // the entry it replaces in that directory
    std::string temporary;  // the temporary file's entry there
    std::size_t index;      // in the batch
};

// The failure of one file: the error text, and whether the path led out of
// the include root.
struct FileFailure {
    std::string reason;
    bool outside_root = false;
};

FileFailure failure_from_errno(int error) { return FileFailure{os_error_text(error)}; }

// Opening a directory beneath the root fails this way when the path leads
// out (EXDEV) or keeps changing while the kernel resolves it (EAGAIN): both
// are a lost race or a link out, never a fault of the file.
FileFailure directory_failure(int error, bool beneath) {
    return FileFailure{os_error_text(error), beneath && (error == EXDEV || error == EAGAIN)};
}

class Batch {
public:
    Batch(mode_t umask, const RootDirectory* root) : umask_(umask), root_(root) {}
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { remove_temporaries(0); }

    Result<void, FileFailure> prepare(const FileWrite& file, std::size_t index);
    // Renames every temporary file over its target, in order; the index in
    // the batch of the file whose rename failed, and why.
    Result<std::vector<std::size_t>, std::pair<std::size_t, std::string>> commit();

private:
    Result<OpenDirectory*, FileFailure> open_directory(const std::string& path, bool beneath);
    void remove_stale_temporaries(OpenDirectory& directory, const std::string& key);
    void remove_temporaries(std::size_t from);

    mode_t umask_;
    const RootDirectory* root_;
    // Stable addresses: the prepared files point at their directory.
    std::vector<std::unique_ptr<OpenDirectory>> directories_;
    std::vector<Prepared> prepared_;
};

Result<OpenDirectory*, FileFailure> Batch::open_directory(const std::string& path, bool beneath) {
    for (const auto& directory : directories_) {
        if (directory->beneath == beneath && directory->path == path) return directory.get();
    }
    auto directory = std::make_unique<OpenDirectory>();
    directory->path = path;
    directory->beneath = beneath;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!beneath) {
        directory->fd = Descriptor::opened(::open(path.empty() ? "." : path.c_str(), kFlags));
    } else if (root_ == nullptr) {
        return make_err(directory_failure(EXDEV, true));
    } else {
        directory->fd = Descriptor::opened(open_beneath(*root_, path, kFlags));
    }
    if (!directory->fd) return make_err(directory_failure(directory->fd.error(), beneath));
    // Listed once for the whole batch: the work stays linear in the
    // directory's entries however many of its files the batch writes.
    for_each_entry(directory->fd.get(), [&](std::string_view name, unsigned char) {
        if (std::optional<std::string_view> target = temporary_target(name))
            directory->temporaries[std::string(*target)].emplace_back(name);
    });
    directories_.push_back(std::move(directory));
    return directories_.back().get();
}

void Batch::remove_stale_temporaries(OpenDirectory& directory, const std::string& key) {
    auto found = directory.temporaries.find(key);
    if (found == directory.temporaries.end()) return;
    const std::vector<std::string> names = std::move(found->second);
    directory.temporaries.erase(found);
    const int fd = directory.fd.get();
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : names) {
        struct stat info;
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::geteuid() != 0 && info.st_uid != ::geteuid()) continue;
        if (now - info.st_mtime <= kStaleSeconds) continue;
        Descriptor file(::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file) continue;
        // A save that still writes it holds the lock; the file checked is
        // the one locked.
        struct stat locked;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.get(), &locked) != 0) continue;
        if (locked.st_dev != info.st_dev || locked.st_ino != info.st_ino) continue;
        ::unlinkat(fd, name.c_str(), 0);
    }
}

Result<void, FileFailure> Batch::prepare(const FileWrite& file, std::size_t index) {
    if (contains_nul(file.path)) return make_err(FileFailure{std::string(kNulByteText)});
    const bool beneath = file.beneath;
    // The file that writing replaces: the path itself, or where its chain
    // of symbolic links ends (a relative link read from the link's own
    // directory, as the kernel reads it: no ".." is taken away before the
    // directory is opened). Each step is looked at through its directory's
    // descriptor, and a confined step's directory is opened beneath the
    // root, so nothing found here can lie outside it.
    OpenDirectory* directory = nullptr;
    std::string name;
    struct stat info;
    bool exists = false;
    Descriptor target;
    bool readable = false;
    // What is looked at may change between two looks (a link swapped for a
    // file, a file for a link): the whole lookup is then made again, and a
    // lookup that keeps losing that race fails as a race lost.
    for (int attempt = 0;; ++attempt) {
        if (attempt == kLookupAttempts) return make_err(FileFailure{os_error_text(EAGAIN), beneath});
        std::string path = file.path;
        bool changed = false;
        exists = false;
        for (int hops = 0;; ++hops) {
            if (hops == 40) return make_err(failure_from_errno(ELOOP));
            name = std::string(file_name(path));
            if (name.empty()) return make_err(failure_from_errno(path.empty() ? ENOENT : EISDIR));
            std::string parent = parent_path(path).value_or("");
            QM_TRY_ASSIGN(directory, open_directory(parent, beneath));
            if (name == "." || name == "..") return make_err(failure_from_errno(EISDIR));
            if (hops == 0 && path.back() == '/') {
                // "conf.yaml/" names a directory: open() fails it whatever is there.
                if (::fstatat(directory->fd.get(), name.c_str(), &info, 0) != 0)
                    return make_err(failure_from_errno(errno == ENOENT ? EISDIR : errno));
                return make_err(failure_from_errno(S_ISDIR(info.st_mode) ? EISDIR : ENOTDIR));
            }
            if (::fstatat(directory->fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return make_err(failure_from_errno(errno));
                // A link that leads nowhere: writing through it would create
                // a file the caller never named.
                if (hops > 0) return make_err(failure_from_errno(ENOENT));
                break;
            }
            if (!S_ISLNK(info.st_mode)) {
                exists = true;
                break;
            }
            std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
            const ssize_t n = ::readlinkat(directory->fd.get(), name.c_str(), link.data(), link.size());
            // EINVAL: no link any more; ENOENT: gone; longer than its size
            // said: another link.
            if (n < 0 && errno != EINVAL && errno != ENOENT) return make_err(failure_from_errno(errno));
            if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
                changed = true;
                break;
            }
            link.resize(static_cast<std::size_t>(n));
            path = join_path(parent, link);
        }
        if (changed) continue;
        if (!exists) break;
        if (S_ISDIR(info.st_mode)) return make_err(failure_from_errno(EISDIR));
        if (!S_ISREG(info.st_mode)) return make_err(FileFailure{std::string(kNotRegularText)});
        // The file replaced, open to compare its bytes and to read its
        // attributes; one the process may not read is opened for writing,
        // which must be allowed anyway. It must be the file looked at.
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        const int dir = directory->fd.get();
        target = Descriptor::opened(::openat(dir, name.c_str(), O_RDONLY | kFlags));
        readable = static_cast<bool>(target);
        if (!target && target.error() == EACCES)
            target = Descriptor::opened(::openat(dir, name.c_str(), O_WRONLY | kFlags));
        if (!target && (target.error() == ELOOP || target.error() == ENOENT)) continue;  // a link now, or gone
        if (!target) return make_err(failure_from_errno(target.error()));
        const dev_t device = info.st_dev;
        const ino_t inode = info.st_ino;
        if (::fstat(target.get(), &info) != 0) return make_err(failure_from_errno(errno));
        if (info.st_dev != device || info.st_ino != inode) continue;
        if (!S_ISREG(info.st_mode)) return make_err(FileFailure{std::string(kNotRegularText)});
        break;
    }
    const int dir = directory->fd.get();
    if (exists) {
        if (readable && holds_bytes(target.get(), info, file.bytes)) return Ok{};
        // Renaming would replace a file that the process may not write;
        // writing it in place would be refused, and so is this.
        if (::faccessat(dir, name.c_str(), W_OK, 0) != 0) return make_err(failure_from_errno(errno));
    }

    const std::string key = temporary_key(name);
    remove_stale_temporaries(*directory, key);
    // Private from the start: no other user can open the file while it is
    // incomplete, whatever the umask and the directory's permissions. Locked
    // while it is written, so that no other save takes it for one left
    // over from a killed save.
    std::string temporary;
    Descriptor out;
    for (int attempt = 0; !out; ++attempt) {
        std::uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            random ^= static_cast<std::uint64_t>(::getpid()) << 20 ^ static_cast<std::uint64_t>(attempt);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random));
        temporary = "." + key + suffix + std::string(kTemporarySuffix);
        out = Descriptor::opened(
            ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out && (out.error() != EEXIST || attempt == 16)) return make_err(failure_from_errno(out.error()));
    }
    ::flock(out.get(), LOCK_EX | LOCK_NB);
    auto fail = [&](int error) {
        out.reset(-1);
        ::unlinkat(dir, temporary.c_str(), 0);
        return make_err(failure_from_errno(error));
    };
    if (!write_all(out.get(), file.bytes)) return fail(errno);
    // The content is whole: now the target's owner and group, where the
    // process may give them (as root, or the group of a file it owns when
    // it belongs to that group; otherwise the file becomes the process's,
    // as any rewritten file would), its ACL and user attributes, then its
    // permission bits (after the owner, which clears set-id bits; after the
    // ACL, whose mask they set to the group bits the file had).
    if (exists && (::geteuid() == 0 || info.st_uid == ::geteuid())) {
        const uid_t owner = ::geteuid() == 0 ? info.st_uid : static_cast<uid_t>(-1);
        if (::fchown(out.get(), owner, info.st_gid) != 0 && errno != EPERM) return fail(errno);
    }
    if (exists && !copy_attributes(target.get(), out.get())) return fail(errno);
    const mode_t mode = exists ? info.st_mode & 07777 : 0666 & ~umask_;
    if (::fchmod(out.get(), mode) != 0) return fail(errno);
    if (::fsync(out.get()) != 0) return fail(errno);
    if (::close(out.release()) != 0) {
        const int error = errno;
        ::unlinkat(dir, temporary.c_str(), 0);
        return make_err(failure_from_errno(error));
    }
    prepared_.push_back({directory, std::move(name), std::move(temporary), index});
    return Ok{};
}

Result<std::vector<std::size_t>, std::pair<std::size_t, std::string>> Batch::commit() {
    std::vector<std::size_t> written;
    written.reserve(prepared_.size());
    for (std::size_t i = 0; i < prepared_.size(); ++i) {
        const Prepared& file = prepared_[i];
        const int fd = file.directory->fd.get();
        if (::renameat(fd, file.temporary.c_str(), fd, file.name.c_str()) != 0) {
            const int error = errno;
            const std::size_t index = file.index;
            remove_temporaries(i);
            prepared_.clear();
            return make_err(std::pair{index, os_error_text(error)});
        }
        written.push_back(file.index);
    }
    prepared_.clear();
    // Makes the renames last (best effort: a file system without directory
    // flushes still has the files renamed).
    for (const auto& directory : directories_) ::fsync(directory->fd.get());
    return written;
}

void Batch::remove_temporaries(std::size_t from) {
    for (std::size_t i = from; i < prepared_.size(); ++i)
        ::unlinkat(prepared_[i].directory->fd.get(), prepared_[i].temporary.c_str(), 0);
}

}  // namespace

Result<std::vector<std::size_t>, WriteFailure> write_files(std::span<const FileWrite> files,
                                                           const RootDirectory* root) {
    Batch batch(process_umask(), root);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto prepared = batch.prepare(files[i], i); !prepared.ok()) {
            FileFailure failure = std::move(prepared).error();
            return make_err(WriteFailure{files[i].path, i, std::move(failure.reason), failure.outside_root});
        }
    }
    auto committed = batch.commit();
    if (!committed.ok()) {
        auto [index, reason] = std::move(committed).error();
        return make_err(WriteFailure{files[index].path, index, std::move(reason)});
    }
    return std::move(committed).value();
}

}  // namespace quillmere::directives
