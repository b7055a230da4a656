// An owned file descriptor: closed when its owner goes, moved and never
// copied. One that failed to open keeps the error of the open instead, so
// that whatever would have used it can report why it cannot:
//
//     Descriptor root = Descriptor::opened(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
//     if (!root) report(root.error());       // the errno of that open
//     ::openat(root.get(), "a.yaml", ...);   // beneath the directory held
#pragma once

#include <cerrno>
#include <string>
#include <utility>

#include <unistd.h>

namespace quillmere {

class Descriptor {
public:
    // No descriptor, and EBADF as the reason.
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    // The result of an open: the descriptor, or errno when it is negative.
    static Descriptor opened(int fd) {
        Descriptor out(fd);
        if (fd < 0) out.error_ = errno;
        return out;
    }

    Descriptor(Descriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, EBADF)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
            error_ = std::exchange(other.error_, EBADF);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(-1); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Why there is no descriptor.
    int error() const { return error_; }

    // Closes the one held, keeping errno for the caller, and holds `fd`.
    void reset(int fd) {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
    int error_ = EBADF;
};

// A directory that file calls stay beneath (the include root): held open
// by `directory` for as long as its owner lives, so that renaming or
// replacing its path meanwhile moves nothing, and named by `path`, the
// absolute path it had when it was opened, with its links resolved. A path
// below `path` names the file below the directory held.
struct RootDirectory {
    Descriptor directory;
    std::string path;
};

}  // namespace quillmere
