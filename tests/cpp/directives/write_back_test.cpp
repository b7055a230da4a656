// Writing files back: whole-file writes that land all together or not at
// all, the included files of a tree folded per path, and confinement
// checked again at write time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "directives/load_support.h"
#include "directives/child_process.h"
#include "directives/write_back.h"
#include "support/file_tree.h"

namespace quillmere::directives {
namespace {

namespace fs = std::filesystem;
using quillmere::testing::FileTree;
using roundtrip::NodeKind;
using roundtrip::YamlNode;

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned permissions(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The names in a directory, sorted: temporary files left behind show up.
std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFiles, ReplacesWholeFilesKeepingPermissionsAndLinks) {
    FileTree tree;
    tree.write("d/kept.yaml", "old: text that is longer than the new one\n");
    fs::permissions(tree.path("d/kept.yaml"), fs::perms(0640));
    tree.write("d/real.yaml", "real: 1\n");
    tree.link("d/link.yaml", "real.yaml");
    tree.link("d/chain.yaml", "link.yaml");

    const std::vector<FileWrite> files = {
        {tree.path("d/kept.yaml"), "new: 1\n"},
        {tree.path("d/chain.yaml"), "real: 2\n"},
        {tree.path("d/new.yaml"), "fresh: 1\n"},
    };
    ASSERT_TRUE(write_files(files).ok());
    EXPECT_EQ(read(tree.path("d/kept.yaml")), "new: 1\n");
    EXPECT_EQ(permissions(tree.path("d/kept.yaml")), 0640u);
    // Through two links: the file at the end is replaced, the links stay.
    EXPECT_TRUE(fs::is_symlink(tree.path("d/chain.yaml")));
    EXPECT_TRUE(fs::is_symlink(tree.path("d/link.yaml")));
    EXPECT_EQ(read(tree.path("d/real.yaml")), "real: 2\n");
    EXPECT_EQ(read(tree.path("d/new.yaml")), "fresh: 1\n");
    EXPECT_EQ(names_in(tree.path("d")),
              (std::vector<std::string>{"chain.yaml", "kept.yaml", "link.yaml", "new.yaml", "real.yaml"}));
}

TEST(WriteFiles, AFailureChangesNoFileAndLeavesNoTemporaryFile) {
    FileTree tree;
    tree.write("d/a.yaml", "a: 1\n");
    tree.directory("d/sub");
    tree.fifo("d/pipe");
    const struct {
        std::string failing;  // below the tree
        std::string reason;
    } cases[] = {
        {"d/sub", "Is a directory"},
        {"d/pipe", "not a regular file"},
        {"d/missing/x.yaml", "No such file or directory"},
        {"d/a.yaml\0x", "file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) {
        std::string failing = tree.path(c.failing);
        if (c.failing.starts_with("d/a.yaml")) failing = tree.path("d/a.yaml") + std::string(1, '\0') + "x";
        const std::vector<FileWrite> files = {{tree.path("d/a.yaml"), "a: 2\n"}, {failing, "x\n"}};
        auto written = write_files(files);
        ASSERT_FALSE(written.ok()) << c.failing;
        EXPECT_EQ(written.error().path, failing);
        EXPECT_EQ(written.error().reason, c.reason);
        EXPECT_EQ(read(tree.path("d/a.yaml")), "a: 1\n") << c.failing;
        EXPECT_EQ(names_in(tree.path("d")), (std::vector<std::string>{"a.yaml", "pipe", "sub"})) << c.failing;
    }
}

// What open() would say of each path, and nothing written: a name that
// ends in "/", a link that leads nowhere or round in a loop.
TEST(WriteFiles, PathsMeanWhatTheSystemSays) {
    FileTree tree;
    tree.write("d/conf.yaml", "a: 1\n");
    tree.directory("d/dir");
    tree.link("d/dangling.yaml", "nowhere.yaml");
    tree.link("d/loop_a.yaml", "loop_b.yaml");
    tree.link("d/loop_b.yaml", "loop_a.yaml");
    const struct {
        std::string path;  // below d/
        std::string reason;
    } cases[] = {
        {"conf.yaml/", "Not a directory"},
        {"new.yaml/", "Is a directory"},
        {"dir/", "Is a directory"},
        {"conf.yaml/.", "Not a directory"},
        {"dir/.", "Is a directory"},
        {"dangling.yaml", "No such file or directory"},
        {"loop_a.yaml", "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        const std::vector<FileWrite> files = {{tree.path("d/" + c.path), "x\n"}};
        auto written = write_files(files);
        ASSERT_FALSE(written.ok()) << c.path;
        EXPECT_EQ(written.error().reason, c.reason) << c.path;
    }
    EXPECT_EQ(read(tree.path("d/conf.yaml")), "a: 1\n");
    EXPECT_EQ(names_in(tree.path("d")),
              (std::vector<std::string>{"conf.yaml", "dangling.yaml", "dir", "loop_a.yaml", "loop_b.yaml"}));
}

// A file that already holds its bytes is not written: same inode, same
// times; the indices of the files written say which were.
TEST(WriteFiles, AFileThatHoldsItsBytesIsLeftAlone) {
    FileTree tree;
    tree.write("d/same.yaml", "same: 1\n");
    tree.write("d/other.yaml", "old: 1\n");
    ASSERT_EQ(::link(tree.path("d/same.yaml").c_str(), tree.path("d/hard.yaml").c_str()), 0);
    struct stat before;
    ASSERT_EQ(::stat(tree.path("d/same.yaml").c_str(), &before), 0);
    const std::vector<FileWrite> files = {{tree.path("d/same.yaml"), "same: 1\n"},
                                          {tree.path("d/other.yaml"), "new: 1\n"}};
    auto written = write_files(files);
    ASSERT_TRUE(written.ok()) << written.error().reason;
    EXPECT_EQ(written.value(), (std::vector<std::size_t>{1}));
    struct stat after;
    ASSERT_EQ(::stat(tree.path("d/same.yaml").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(read(tree.path("d/other.yaml")), "new: 1\n");
}

// Every name a directory can hold can be written: the temporary file's
// name stays within the limit however long the target's is.
TEST(WriteFiles, NamesUpToTheLongestAreWritten) {
    FileTree tree;
    for (std::size_t length : {233u, 234u, 250u, 255u}) {
        const std::string name = std::string(length - 5, 'n') + ".yaml";
        tree.write("d/" + name, "old\n");
        const std::vector<FileWrite> files = {{tree.path("d/" + name), "new\n"}};
        auto written = write_files(files);
        ASSERT_TRUE(written.ok()) << length << ": " << written.error().reason;
        EXPECT_EQ(read(tree.path("d/" + name)), "new\n");
        fs::remove(tree.path("d/" + name));
    }
    EXPECT_TRUE(names_in(tree.path("d")).empty());
}

// Temporary files that a killed save left behind: the next save of the
// same target removes those of its scheme that are older than a minute
// and that no save holds locked; any other file stays.
TEST(WriteFiles, StaleTemporaryFilesOfTheTargetAreRemoved) {
    FileTree tree;
    tree.write("d/conf.yaml", "old\n");
    const std::string long_name = std::string(250, 'l') + ".yaml";
    tree.write("d/" + long_name, "old\n");
    auto age = [&](const std::string& name, int seconds) {
        tree.write("d/" + name, "partial");
        const struct timespec then[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("d/" + name).c_str(), then, 0), 0);
    };
    const std::string stale = ".conf.yaml.0123456789abcdef.tmp";
    const std::string fresh = ".conf.yaml.00000000000000ff.tmp";
    const std::string locked = ".conf.yaml.fedcba9876543210.tmp";
    const std::string other_target = ".other.yaml.0123456789abcdef.tmp";
    const std::string not_scheme = ".conf.yaml.0123456789abcdeX.tmp";
    for (const std::string& name : {stale, locked, other_target, not_scheme}) age(name, 120);
    age(fresh, 10);
    // A save of the long name killed half-way (by the file-size limit, as
    // kill -9 would): its temporary file stays, named by the scheme for
    // long names, a prefix of the name, "~" and its hash.
    const pid_t child = ::fork();
    if (child == 0) {
        const struct rlimit none = {0, 0}, tiny = {2, 2};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        (void)write_files(std::vector<FileWrite>{{tree.path("d/" + long_name), "killed half-way\n"}});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    std::string long_temporary;
    for (const std::string& name : names_in(tree.path("d")))
        if (name.starts_with(".lll")) long_temporary = name;
    ASSERT_FALSE(long_temporary.empty());
    EXPECT_EQ(long_temporary.size(), 255u);
    EXPECT_EQ(long_temporary[long_temporary.size() - 30], '~');
    age(long_temporary, 120);
    const int holder = ::open(tree.path("d/" + locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::vector<FileWrite> files = {{tree.path("d/conf.yaml"), "new\n"}, {tree.path("d/" + long_name), "x\n"}};
    ASSERT_TRUE(write_files(files).ok());
    ::close(holder);
    std::vector<std::string> expected = {fresh, locked, not_scheme, other_target, "conf.yaml", long_name};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(tree.path("d")), expected);
}

// The replaced file's user attributes are copied; an access ACL inherited
// from the directory's default ACL is not kept where the file had none.
TEST(WriteFiles, AttributesAreCopied) {
    FileTree tree;
    tree.write("d/a.yaml", "old\n");
    if (::setxattr(tree.path("d/a.yaml").c_str(), "user.origin", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system keeps no user attributes: " << os_error_text(errno);
    ASSERT_TRUE(write_files(std::vector<FileWrite>{{tree.path("d/a.yaml"), "new\n"}}).ok());
    char value[16] = {};
    EXPECT_EQ(::getxattr(tree.path("d/a.yaml").c_str(), "user.origin", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");
    EXPECT_EQ(read(tree.path("d/a.yaml")), "new\n");
}

// Root may write any file: as root the check runs as another user.
TEST(WriteFiles, AFileTheProcessMayNotWriteIsNotReplaced) {
    FileTree tree;
    tree.write("d/a.yaml", "a: 1\n");
    tree.write("d/ro.yaml", "ro: 1\n");
    fs::permissions(tree.path("d/ro.yaml"), fs::perms(0444));
    if (::geteuid() == 0) {
        for (const char* relative : {"", "d", "d/a.yaml", "d/ro.yaml"})
            ASSERT_EQ(::chown(tree.path(relative).c_str(), testing::kUnprivileged, testing::kUnprivileged), 0);
    }
    const std::optional<std::string> verdict = testing::run_unprivileged([&]() -> std::string {
        const std::vector<FileWrite> files = {{tree.path("d/a.yaml"), "a: 2\n"}, {tree.path("d/ro.yaml"), "ro: 2\n"}};
        auto written = write_files(files);
        if (written.ok()) return "written";
        return written.error().reason;
    });
    ASSERT_TRUE(verdict) << "cannot run as an unprivileged user";
    EXPECT_EQ(*verdict, "Permission denied");
    EXPECT_EQ(read(tree.path("d/a.yaml")), "a: 1\n");
    EXPECT_EQ(read(tree.path("d/ro.yaml")), "ro: 1\n");
    EXPECT_EQ(names_in(tree.path("d")), (std::vector<std::string>{"a.yaml", "ro.yaml"}));
}

// Writes confined to a root, against links that lead out of it: none is
// followed out, through the file's directory, the file itself or "..";
// a link that stays inside is followed and kept, read as the kernel reads
// it.
std::string check_confined_writes() {
    FileTree tree;
    tree.write("outside/x.yaml", "outside\n");
    tree.write("root/sub/x.yaml", "k: 1\n");
    tree.directory("root/sub/deeper");
    tree.link("root/swapped", "../outside");
    tree.link("root/file_link.yaml", "../outside/x.yaml");
    tree.link("root/absolute_link.yaml", tree.path("outside/x.yaml"));
    tree.link("root/inner_link.yaml", "sub/x.yaml");
    tree.link("root/d_link", "sub/deeper");
    tree.link("root/through_dotdot.yaml", "d_link/../x.yaml");
    tree.link("root/sub/up_out.yaml", "../d_link/../../../outside/x.yaml");
    const RootDirectory root = open_root_directory(tree.path("root"));
    std::string failures;
    auto fail = [&](const std::string& what) { failures += what + "\n"; };
    for (const char* relative : {"root/swapped/x.yaml", "root/file_link.yaml", "root/absolute_link.yaml",
                                 "root/../outside/x.yaml", "root/swapped/new.yaml", "root/sub/up_out.yaml"}) {
        const std::vector<FileWrite> files = {{tree.path(relative), "written\n", true}};
        auto written = write_files(files, &root);
        if (written.ok()) fail(std::string(relative) + ": written");
    }
    const std::vector<FileWrite> inside = {{tree.path("root/inner_link.yaml"), "k: 2\n", true}};
    if (auto written = write_files(inside, &root); !written.ok()) fail("inner link: " + written.error().reason);
    if (read(tree.path("root/sub/x.yaml")) != "k: 2\n") fail("inner link: target not replaced");
    if (!fs::is_symlink(tree.path("root/inner_link.yaml"))) fail("inner link: link not kept");
    // d_link/.. is sub (the parent of d_link's target), not the root, as
    // the text alone would say; walked one component at a time, following
    // no link, the write is refused instead.
    const std::vector<FileWrite> dotdot = {{tree.path("root/through_dotdot.yaml"), "k: 3\n", true}};
    const bool through = write_files(dotdot, &root).ok();
    if (read(tree.path("root/sub/x.yaml")) != (through ? "k: 3\n" : "k: 2\n")) fail("dotdot: wrong file replaced");
    if (fs::exists(tree.path("root/x.yaml"))) fail("dotdot: written where the text says");
    if (read(tree.path("outside/x.yaml")) != "outside\n") fail("outside file changed");
    if (names_in(tree.path("outside")) != std::vector<std::string>{"x.yaml"}) fail("file created outside");
    if (names_in(tree.path("root/sub")) != std::vector<std::string>{"deeper", "up_out.yaml", "x.yaml"})
        fail("temporary file left");
    return failures;
}

TEST(WriteFiles, ConfinedWritesNeverLeaveTheRoot) {
    EXPECT_EQ(check_confined_writes(), "");
    // Without openat2 the directory is walked one component at a time.
    const std::optional<std::string> walked = testing::run_without_openat2(check_confined_writes);
    if (!walked) GTEST_SKIP() << "no seccomp filter can be installed here";
    EXPECT_EQ(*walked, "");
}

TEST(WriteFiles, ALinkOutOfTheRootIsReportedAsOutside) {
    FileTree tree;
    tree.write("outside/x.yaml", "outside\n");
    tree.directory("root");
    tree.link("root/swapped", "../outside");
    tree.link("root/file_link.yaml", "../outside/x.yaml");
    const RootDirectory root = open_root_directory(tree.path("root"));
    for (const char* relative : {"root/swapped/x.yaml", "root/file_link.yaml"}) {
        const std::vector<FileWrite> files = {{tree.path(relative), "written\n", true}};
        auto written = write_files(files, &root);
        ASSERT_FALSE(written.ok()) << relative;
        EXPECT_TRUE(written.error().outside_root) << relative;
        EXPECT_EQ(written.error().path, tree.path(relative));
        EXPECT_EQ(written.error().reason, os_error_text(EXDEV));
    }
    // Unconfined, the same link is the caller's to follow.
    const std::vector<FileWrite> unconfined = {{tree.path("root/file_link.yaml"), "written\n"}};
    ASSERT_TRUE(write_files(unconfined).ok());
    EXPECT_EQ(read(tree.path("outside/x.yaml")), "written\n");
}

TEST(WriteFiles, AReplacedFileKeepsItsOwnerGroupAndBits) {
    FileTree tree;
    tree.write("d/kept.yaml", "old\n");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(tree.path("d/kept.yaml").c_str(), 1234, 5678), 0);
    }
    // Set-id bits too: they survive the change of owner.
    fs::permissions(tree.path("d/kept.yaml"), fs::perms(root ? 02640 : 0640));
    const std::vector<FileWrite> files = {{tree.path("d/kept.yaml"), "new\n"}, {tree.path("d/new.yaml"), "n\n"}};
    ASSERT_TRUE(write_files(files).ok());
    struct stat info;
    ASSERT_EQ(::stat(tree.path("d/kept.yaml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, root ? 02640u : 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, 1234u);
        EXPECT_EQ(info.st_gid, 5678u);
    } else {
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    const mode_t umask = ::umask(022);
    ::umask(umask);
    EXPECT_EQ(permissions(tree.path("d/new.yaml")), 0666u & ~umask);
    EXPECT_EQ(names_in(tree.path("d")), (std::vector<std::string>{"kept.yaml", "new.yaml"}));
}

// main.yaml includes x.yaml twice and multi.yaml, a file of two documents,
// once.
struct IncludedTwice {
    FileTree tree;
    testing::Loaded loaded;
    IncludedTwice() {
        tree.write("conf/x.yaml", "k: 1  # one\n");
        tree.write("conf/multi.yaml", "m: 1\n---\nsecond: doc  # kept\n");
        loaded = testing::load(tree.path("conf"), "a: !include x.yaml\nb: !include x.yaml\nc: !include multi.yaml\n",
                               tree.path("conf/main.yaml"));
        EXPECT_FALSE(loaded.error) << loaded.first();
    }
    YamlNode& value_of(std::size_t entry, std::string_view key) {
        for (auto& pair : loaded.documents[0].pairs()[entry].value.pairs()) {
            if (pair.key.text() == key) return pair.value;
        }
        throw std::runtime_error("no key");
    }
    void set(std::size_t entry, std::string_view key, std::string text) {
        YamlNode& node = value_of(entry, key);
        node.mark_rewritten();
        node.text() = std::move(text);
    }
    Result<std::vector<FileWrite>, DirectiveError> collect(IncludedFiles which) {
        return collect_included_files(loaded.documents, loaded.context.sources.file_paths,
                                      loaded.context.sources.file_texts, which);
    }
};

TEST(CollectIncludedFiles, OneFilePerPathAndConflictsRefused) {
    IncludedTwice doc;
    const std::string x = doc.tree.path("conf/x.yaml");
    const std::string conflict =
        "'" + x + "' is included more than once with conflicting edits; write-back cannot store two different "
                  "versions of one file";

    // Nothing edited: no changed file; every file as it was read.
    auto changed = doc.collect(IncludedFiles::Changed);
    ASSERT_TRUE(changed.ok());
    EXPECT_TRUE(changed.value().empty());
    auto all = doc.collect(IncludedFiles::All);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value().size(), 2u);
    EXPECT_EQ(all.value()[0].path, x);
    EXPECT_EQ(all.value()[0].bytes, "k: 1  # one\n");
    EXPECT_EQ(all.value()[1].bytes, "m: 1\n---\nsecond: doc  # kept\n");

    // Edited through one copy: saving writes that copy; writing every file
    // back would store two versions.
    doc.set(0, "k", "2");
    changed = doc.collect(IncludedFiles::Changed);
    ASSERT_TRUE(changed.ok());
    ASSERT_EQ(changed.value().size(), 1u);
    EXPECT_EQ(changed.value()[0].bytes, "k: 2  # one\n");
    all = doc.collect(IncludedFiles::All);
    ASSERT_FALSE(all.ok());
    EXPECT_EQ(all.error().message, conflict);
    EXPECT_EQ(all.error().kind, DirectiveErrorKind::Include);
    EXPECT_EQ(all.error().path, x);

    // The same edit through both copies is one file; different edits fail.
    doc.set(1, "k", "2");
    for (IncludedFiles which : {IncludedFiles::Changed, IncludedFiles::All}) {
        auto same = doc.collect(which);
        ASSERT_TRUE(same.ok());
        EXPECT_EQ(same.value()[0].bytes, "k: 2  # one\n");
    }
    doc.set(1, "k", "3");
    changed = doc.collect(IncludedFiles::Changed);
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error().message, conflict);

    // A file of several documents keeps the ones the include does not hold.
    doc.set(1, "k", "2");
    doc.set(2, "m", "5");
    changed = doc.collect(IncludedFiles::Changed);
    ASSERT_TRUE(changed.ok());
    ASSERT_EQ(changed.value().size(), 2u);
    EXPECT_EQ(changed.value()[1].bytes, "m: 5\n---\nsecond: doc  # kept\n");
}

// A chain of includes is one file per include: the last holds the content
// and takes the edits; the others hold the next directive and stay as read.
TEST(CollectIncludedFiles, EachFileOfAChainIsItsOwn) {
    FileTree tree;
    tree.write("conf/a.yaml", "# a\n!include b.yaml  # to b\n");
    tree.write("conf/b.yaml", "!include c.yaml\n");
    tree.write("conf/c.yaml", "k: 1  # one\n");
    tree.write("conf/s.yaml", "!secret db  # from s\n");
    tree.write("conf/secrets.yaml", "db: {password: hunter2}\n");
    testing::Loaded loaded =
        testing::load(tree.path("conf"), "top: !include a.yaml\ndb: !include s.yaml\n", tree.path("conf/main.yaml"));
    ASSERT_FALSE(loaded.error) << loaded.first();
    auto collect = [&](IncludedFiles which) {
        auto files = collect_included_files(loaded.documents, loaded.context.sources.file_paths,
                                            loaded.context.sources.file_texts, which);
        EXPECT_TRUE(files.ok());
        std::vector<std::string> shown;
        for (const FileWrite& file : files.value())
            shown.push_back(fs::path(file.path).filename().string() + " = " + file.bytes);
        return shown;
    };
    const std::vector<std::string> as_read = {"a.yaml = # a\n!include b.yaml  # to b\n", "b.yaml = !include c.yaml\n",
                                              "c.yaml = k: 1  # one\n", "s.yaml = !secret db  # from s\n"};
    EXPECT_EQ(collect(IncludedFiles::All), as_read);
    EXPECT_TRUE(collect(IncludedFiles::Changed).empty());

    YamlNode& top = loaded.documents[0].pairs()[0].value;
    top.pairs()[0].value.mark_rewritten();
    top.pairs()[0].value.text() = "5";
    EXPECT_EQ(collect(IncludedFiles::Changed), (std::vector<std::string>{"c.yaml = k: 5  # one\n"}));
    std::vector<std::string> edited = as_read;
    edited[2] = "c.yaml = k: 5  # one\n";
    EXPECT_EQ(collect(IncludedFiles::All), edited);

    // The root of s.yaml is the secret's directive: its comments are the
    // file's, and it is written back as the directive, never as the value.
    YamlNode& db = loaded.documents[0].pairs()[1].value;
    db.comments.mutable_inline_comment() = " changed";
    db.mark_rewritten();
    EXPECT_EQ(collect(IncludedFiles::Changed),
              (std::vector<std::string>{"c.yaml = k: 5  # one\n", "s.yaml = !secret db  # changed\n"}));
}

// The included files of a load are written beneath the root the load held
// open, whatever its path names by the time they are written.
TEST(WriteFiles, IncludedFilesGoBeneathTheRootTheLoadHeld) {
    IncludedTwice doc;
    doc.set(0, "k", "2");
    auto files = doc.collect(IncludedFiles::Changed);
    ASSERT_TRUE(files.ok());
    for (FileWrite& file : files.value()) file.beneath = true;
    doc.tree.write("other/x.yaml", "other: 1\n");
    fs::rename(doc.tree.path("conf"), doc.tree.path("held"));
    doc.tree.link("conf", doc.tree.path("other"));
    const SourceTable sources = into_source_table(std::move(doc.loaded.context));
    auto written = write_files(files.value(), &sources.root_directory);
    ASSERT_TRUE(written.ok()) << written.error().reason;
    EXPECT_EQ(read(doc.tree.path("held/x.yaml")), "k: 2  # one\n");
    EXPECT_EQ(read(doc.tree.path("other/x.yaml")), "other: 1\n");

    // A confined write without a root to hold it is refused.
    auto unheld = write_files(files.value());
    ASSERT_FALSE(unheld.ok());
    EXPECT_TRUE(unheld.error().outside_root);
}

}  // namespace
}  // namespace quillmere::directives
