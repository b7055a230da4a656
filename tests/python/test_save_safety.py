"""What a save guarantees under attack and failure: writes stay beneath
the include root while its directories are swapped for links, temporary
files are private from their creation, a replaced file keeps its owner,
group and bits, and a save that cannot finish leaves every file whole and
no temporary file behind.

Saves that must run with fewer rights (permission rows) run in a forked
child that drops to the unprivileged user when the tests run as root, as
they do in CI; as any other user the child keeps its rights, which are
already those of an ordinary user."""

import ctypes
import json
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import textwrap
import time
import traceback
from pathlib import Path

import pytest

import quillmere
from quillmere import OPT_INCLUDES, OPT_ROUND_TRIP, dump_includes, loads

UNPRIVILEGED = 65534  # nobody
AS_ROOT = os.geteuid() == 0


def files_in(directory):
    """Every name below `directory`: a temporary file left behind shows up."""
    return sorted(str(p.relative_to(directory)) for p in Path(directory).rglob("*"))


def snapshot(directory):
    """Names, bytes and permission bits of every file below `directory`."""
    out = {}
    for name in files_in(directory):
        path = Path(directory) / name
        info = path.lstat()
        out[name] = (os.readlink(path) if path.is_symlink() else path.read_bytes() if path.is_file() else None,
                     stat.S_IMODE(info.st_mode))
    return out


def in_child(work, unprivileged=False, limit_file_size=None):
    """Runs `work()` in a forked child, as the unprivileged user when asked
    and the tests run as root, under a file-size limit when given. Returns
    ("ok", result) or (exception class name, message)."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:  # the child: never returns into pytest
        os.close(read_end)
        try:
            if unprivileged and AS_ROOT:
                os.setgroups([])
                os.setgid(UNPRIVILEGED)
                os.setuid(UNPRIVILEGED)
            if limit_file_size is not None:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))
            outcome = ["ok", work()]
        except BaseException as error:  # noqa: BLE001 - reported to the parent
            outcome = [type(error).__name__, str(error) or traceback.format_exc()]
        os.write(write_end, json.dumps(outcome).encode())
        os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        data = pipe.read()
    os.waitpid(pid, 0)
    return tuple(json.loads(data))


@pytest.fixture
def shared_dir():
    """A directory outside pytest's private temporary folder, which the
    unprivileged user can reach; it owns everything in it."""
    directory = Path(tempfile.mkdtemp(prefix="quillmere-save-"))
    directory.chmod(0o755)
    yield directory
    for path in [directory, *directory.rglob("*")]:
        if not path.is_symlink():
            path.chmod(0o700 if path.is_dir() else 0o600)
    shutil.rmtree(directory)


def give_away(directory):
    """Everything below `directory` (itself included) to the unprivileged
    user, when the tests run as root."""
    if not AS_ROOT:
        return
    for path in [directory, *directory.rglob("*")]:
        os.lchown(path, UNPRIVILEGED, UNPRIVILEGED)


def load(root, origin=True):
    main = root / "main.yaml"
    doc = loads(main.read_bytes(), option=OPT_ROUND_TRIP | OPT_INCLUDES, include_dir=str(root),
                root_path=str(main))
    if origin:
        doc.set_origin(str(main))
    return doc


# ------------------------------------------------------------- confinement


RENAME_EXCHANGE = 2
AT_FDCWD = -100


def edited_include(tmp_path):
    """conf/main.yaml includes conf/sub/x.yaml, edited in the document;
    outside/ beside conf holds a file of the same name. (conf, outside, doc)."""
    conf = tmp_path / "conf"
    (conf / "sub").mkdir(parents=True)
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "x.yaml").write_bytes(b"k: outside\n")
    (conf / "sub" / "x.yaml").write_bytes(b"k: 1\n")
    (conf / "main.yaml").write_bytes(b"sub: !include sub/x.yaml\n")
    doc = load(conf)
    doc["sub"]["k"] = 2
    return conf, outside, doc


def race(swapper, writes, edit):
    """Runs `swapper` (Python source that swaps paths for a few seconds) in
    another process while the writes run in turn, each after `edit(i)`
    changed what it writes. (written, refused): a refusal must be the
    confinement error, nothing else."""
    process = subprocess.Popen([sys.executable, "-c", swapper])
    written = refused = 0
    try:
        i = 0
        while process.poll() is None:
            for write in writes:
                i += 1
                edit(i)
                try:
                    write()
                    written += 1
                except quillmere.QuillmereIncludeConfinementError:
                    refused += 1
    finally:
        process.wait(timeout=30)
    assert process.returncode == 0
    return written, refused


def swapping(pairs, seconds=3):
    """Source of a process that exchanges each pair of paths (renameat2
    RENAME_EXCHANGE) over and over for `seconds`."""
    return textwrap.dedent(f"""
        import ctypes, time
        libc = ctypes.CDLL(None, use_errno=True)
        pairs = [(a.encode(), b.encode()) for a, b in {[(str(a), str(b)) for a, b in pairs]!r}]
        end = time.monotonic() + {seconds}
        while time.monotonic() < end:
            for a, b in pairs:
                libc.renameat2({AT_FDCWD}, a, {AT_FDCWD}, b, {RENAME_EXCHANGE})
        """)


def needs_renameat2():
    if not hasattr(ctypes.CDLL(None), "renameat2"):
        pytest.skip("the C library has no renameat2")


def descriptors_of(path):
    """The process's descriptors open on `path`, with their open flags."""
    found = {}
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{fd}") == str(path):
                with open(f"/proc/self/fdinfo/{fd}") as info:
                    found[int(fd)] = int(next(l for l in info if l.startswith("flags:")).split()[1], 8)
        except (FileNotFoundError, StopIteration):
            continue
    return found


def test_the_root_is_held_open_for_the_documents_lifetime_and_never_inherited(tmp_path):
    conf, _, doc = edited_include(tmp_path)
    held = descriptors_of(conf)
    assert len(held) == 1
    assert all(flags & os.O_CLOEXEC for flags in held.values())
    del doc
    assert descriptors_of(conf) == {}


def test_saves_never_leave_the_root_while_the_root_itself_is_swapped(tmp_path):
    """Whoever may write the root's parent exchanges the root with a link
    to another directory, over and over, while the document saves: the
    root was opened once, when the document was loaded, and every save
    writes beneath that directory, whatever its path names meanwhile."""
    needs_renameat2()
    conf, outside, doc = edited_include(tmp_path)
    (outside / "main.yaml").write_bytes(b"main: outside\n")
    (outside / "sub").mkdir()
    (outside / "sub" / "x.yaml").write_bytes(b"k: outside\n")
    (tmp_path / "evil").symlink_to(outside)
    before = snapshot(outside)
    written, refused = race(swapping([(conf, tmp_path / "evil")]), [doc.save, lambda: dump_includes(doc)],
                            lambda i: (doc["sub"].__setitem__("k", i), doc.__setitem__("level", i)))
    assert snapshot(outside) == before
    assert written > 0 and refused == 0
    real = conf if conf.is_dir() and not conf.is_symlink() else tmp_path / "evil"
    assert (real / "main.yaml").read_bytes().startswith(b"sub: !include sub/x.yaml\n")


def test_saves_never_leave_the_root_while_the_origin_is_swapped(tmp_path):
    """The root file lies beneath the include root and is written like an
    included file: swapped for a link to a file outside, over and over, it
    is never followed out."""
    needs_renameat2()
    conf, outside, doc = edited_include(tmp_path)
    (conf / "evil.yaml").symlink_to(outside / "x.yaml")
    (conf / "relative.yaml").symlink_to("../outside/x.yaml")
    before = snapshot(outside)
    main = conf / "main.yaml"
    # A save that renames over main.yaml while it is a link replaces the
    # link (inside the root), so the links may run out before the swapping
    # does: refusals are likely, not certain.
    written, _ = race(swapping([(main, conf / "evil.yaml"), (main, conf / "relative.yaml")]), [doc.save],
                      lambda i: doc.__setitem__("level", i))
    assert snapshot(outside) == before
    assert written > 0


@pytest.mark.parametrize("replace", ["link", "directory"])
def test_the_origin_beneath_the_root_is_confined_like_an_included_file(tmp_path, replace):
    """The deterministic half: between the load and the save the origin
    (or its directory) became a link to outside. A path outside the root is
    a save-as and is written where it names."""
    conf = tmp_path / "conf"
    (conf / "app").mkdir(parents=True)
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "main.yaml").write_bytes(b"outside: 1\n")
    (conf / "app" / "main.yaml").write_bytes(b"level: 1\n")
    main = conf / "app" / "main.yaml"
    doc = loads(main.read_bytes(), option=OPT_ROUND_TRIP | OPT_INCLUDES, include_dir=str(conf), root_path=str(main))
    doc.set_origin(str(main))
    doc["level"] = 2
    if replace == "link":
        main.unlink()
        main.symlink_to(outside / "main.yaml")
    else:
        shutil.rmtree(conf / "app")
        (conf / "app").symlink_to(outside)
    before = snapshot(outside)
    with pytest.raises(quillmere.QuillmereIncludeConfinementError,
                       match="resolves outside the configured include directory"):
        doc.save()
    assert snapshot(outside) == before
    # Named as outside the root, it is the caller's save-as.
    assert doc.save(str(outside / "copy.yaml")) == [str(outside / "copy.yaml")]
    assert (outside / "copy.yaml").read_bytes() == b"level: 2\n"


def test_writes_never_leave_the_root_while_a_directory_is_swapped_for_a_link(tmp_path):
    """Another process exchanges a directory of the include root with a
    link to an outside directory, over and over, while the document saves
    into that directory. A save may fail (the file is not where it was),
    but no file outside the root is ever replaced or created."""
    needs_renameat2()
    conf, outside, doc = edited_include(tmp_path)
    (conf / "evil").symlink_to(outside)
    (conf / "relative").symlink_to("../outside")
    before = snapshot(outside)

    swapper = swapping([(conf / "sub", conf / "evil"), (conf / "sub", conf / "relative")])
    written, refused = race(swapper, [doc.save, lambda: dump_includes(doc)], lambda i: doc["sub"].__setitem__("k", i))
    assert snapshot(outside) == before
    # Both outcomes happened: the race was run, not avoided; every lost
    # race was told as one.
    assert written > 0 and refused > 0


@pytest.mark.parametrize("replace", ["directory", "file"])
def test_a_target_replaced_by_a_link_after_loading_is_never_followed_out(tmp_path, replace):
    """The deterministic half of the race: between the load and the save
    the included file's directory (or the file itself) became a link to
    outside."""
    conf, outside, doc = edited_include(tmp_path)
    if replace == "directory":
        shutil.rmtree(conf / "sub")
        (conf / "sub").symlink_to(outside)
    else:
        (conf / "sub" / "x.yaml").unlink()
        (conf / "sub" / "x.yaml").symlink_to(outside / "x.yaml")
    before = snapshot(outside)
    for write in (doc.save, lambda: dump_includes(doc)):
        with pytest.raises(quillmere.QuillmereIncludeConfinementError,
                           match="resolves outside the configured include directory"):
            write()
    assert snapshot(outside) == before


def test_a_link_inside_the_root_is_followed_and_kept(tmp_path):
    conf = tmp_path / "conf"
    (conf / "real").mkdir(parents=True)
    (conf / "real" / "x.yaml").write_bytes(b"k: 1\n")
    (conf / "link.yaml").symlink_to("real/x.yaml")
    (conf / "main.yaml").write_bytes(b"sub: !include link.yaml\n")
    doc = load(conf)
    doc["sub"]["k"] = 2
    # The include was recorded under its canonical path; replacing that
    # file by a link to another file of the root is followed.
    (conf / "real" / "x.yaml").rename(conf / "real" / "y.yaml")
    (conf / "real" / "x.yaml").symlink_to("y.yaml")
    assert doc.save() == [str(conf / "real" / "x.yaml")]
    assert (conf / "real" / "x.yaml").is_symlink()
    assert (conf / "real" / "y.yaml").read_bytes() == b"k: 2\n"
    assert files_in(conf) == ["link.yaml", "main.yaml", "real", "real/x.yaml", "real/y.yaml"]


# ------------------------------------------------------------- temporary files, owner, bits


def watch_temporaries(directory, full_size, seconds):
    """Looks at every temporary file that appears in `directory` for
    `seconds`: whether one could be opened, and whether one had group or
    other bits while it was not yet whole."""
    seen = opened = exposed = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for name in os.listdir(directory):
            if not name.endswith(".tmp"):
                continue
            path = os.path.join(directory, name)
            try:
                info = os.stat(path)
            except FileNotFoundError:
                continue
            seen += 1
            if info.st_mode & 0o077 and info.st_size < full_size:
                exposed += 1
            try:
                os.close(os.open(path, os.O_RDONLY))
                opened += 1
            except (FileNotFoundError, PermissionError):
                pass
    return {"seen": seen, "opened": opened, "exposed": exposed}


@pytest.mark.parametrize("mode", [0o600, 0o644])
def test_temporary_files_are_private_until_they_are_whole(shared_dir, mode):
    """No temporary file has group or other bits before its content is
    written, whatever the bits of the file it replaces; a process of
    another user watching the directory never opens one of a private file."""
    target = shared_dir / "conf.yaml"
    target.write_bytes(b"old: 1\n")
    target.chmod(mode)
    doc = loads(b"- yes\n" * 200_000, option=OPT_ROUND_TRIP | quillmere.OPT_UPGRADE_1_1)
    doc.set_origin(str(target))
    full_size = len(doc.to_yaml())

    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        try:
            if AS_ROOT:
                os.setgroups([])
                os.setgid(UNPRIVILEGED)
                os.setuid(UNPRIVILEGED)
            result = watch_temporaries(str(shared_dir), full_size, 1.5)
        except BaseException as error:  # noqa: BLE001
            result = {"error": repr(error)}
        os.write(write_end, json.dumps(result).encode())
        os._exit(0)
    os.close(write_end)
    end = time.monotonic() + 1.5
    saves = 0
    while time.monotonic() < end:
        doc[0] = f"t{saves % 1000:03d}"  # as long as "true"; a file holding its bytes is not written again
        doc.save()
        saves += 1
    with os.fdopen(read_end, "rb") as pipe:
        result = json.loads(pipe.read())
    os.waitpid(pid, 0)
    assert "error" not in result, result
    assert result["seen"] > 0, f"no temporary file seen in {saves} saves"
    assert result["exposed"] == 0, result
    if AS_ROOT and mode == 0o600:
        assert result["opened"] == 0, result
    assert stat.S_IMODE(target.stat().st_mode) == mode
    assert files_in(shared_dir) == ["conf.yaml"]


@pytest.mark.skipif(not AS_ROOT, reason="only root can make a file another user's to see its owner kept")
def test_a_replaced_file_keeps_its_owner_group_and_bits(shared_dir):
    conf = shared_dir / "conf"
    conf.mkdir()
    (conf / "db.yaml").write_bytes(b"port: 1\n")
    (conf / "main.yaml").write_bytes(b"db: !include db.yaml\nlevel: 1\n")
    for name, (owner, group, mode) in {"db.yaml": (1234, 5678, 0o640), "main.yaml": (4321, 8765, 0o2604)}.items():
        os.chown(conf / name, owner, group)
        (conf / name).chmod(mode)
    doc = load(conf)
    doc["db"]["port"] = 2
    doc["level"] = 2
    assert doc.save() == [str(conf / "db.yaml"), str(conf / "main.yaml")]
    for name, expected in {"db.yaml": (1234, 5678, 0o640), "main.yaml": (4321, 8765, 0o2604)}.items():
        info = (conf / name).stat()
        assert (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)) == expected, name
    # A new file gets the process's default bits, with no temporary file left.
    doc.save(str(conf / "new.yaml"))
    umask = os.umask(0o022)
    os.umask(umask)
    assert stat.S_IMODE((conf / "new.yaml").stat().st_mode) == 0o666 & ~umask
    assert files_in(conf) == ["db.yaml", "main.yaml", "new.yaml"]


def test_a_file_of_another_user_is_replaced_with_its_bits_when_the_directory_allows(shared_dir):
    """A process that may not give the file its owner replaces it all the
    same, as its own, keeping the permission bits."""
    if not AS_ROOT:
        pytest.skip("needs a file of another user: only root can make one")
    target = shared_dir / "conf.yaml"
    target.write_bytes(b"old: 1\n")
    target.chmod(0o666)
    shared_dir.chmod(0o777)
    doc = loads(b"a: yes\n", option=OPT_ROUND_TRIP | quillmere.OPT_UPGRADE_1_1)
    doc.set_origin(str(target))
    assert in_child(doc.save, unprivileged=True) == ("ok", [str(target)])
    info = target.stat()
    assert (info.st_uid, stat.S_IMODE(info.st_mode)) == (UNPRIVILEGED, 0o666)
    assert target.read_bytes() == b"%YAML 1.2\n---\na: true\n"


# ------------------------------------------------------------- the save matrix


def edited(conf, origin=True):
    """The matrix's document: its main file and its included file both
    changed, so that a failed save must leave both whole."""
    doc = load(conf, origin=origin)
    doc["db"]["port"] = 2
    doc["level"] = "x" * 4096
    return doc


def read_only_directory(conf):
    conf.chmod(0o555)
    return edited(conf)


def read_only_file(conf):
    (conf / "main.yaml").chmod(0o444)
    return edited(conf)


def full_disk(conf):
    return edited(conf)


def linked_target(conf):
    # The origin is a link to a directory: nothing can replace it.
    (conf / "real").mkdir()
    (conf / "link.yaml").symlink_to("real")
    doc = edited(conf)
    doc.set_origin(str(conf / "link.yaml"))
    return doc


def no_origin(conf):
    return edited(conf, origin=False)


def origin_in_a_missing_directory(conf):
    doc = edited(conf)
    doc.set_origin(str(conf / "missing" / "main.yaml"))
    return doc


MATRIX = [
    # (name, set-up, run unprivileged, file-size limit, exception, message start)
    ("read-only directory", read_only_directory, True, None, "OSError", "cannot write {main}: Permission denied"),
    ("read-only file", read_only_file, True, None, "OSError", "cannot write {main}: Permission denied"),
    ("full disk", full_disk, False, 1024, "OSError", "cannot write {main}: File too large"),
    ("symlinked target", linked_target, False, None, "OSError", "cannot write {link}: Is a directory"),
    ("missing origin", no_origin, False, None, "ValueError", "save() needs a path"),
    ("origin in a missing directory", origin_in_a_missing_directory, False, None, "OSError",
     "cannot write {missing}: No such file or directory"),
]


@pytest.mark.parametrize("name, setup, unprivileged, limit, error, message", MATRIX, ids=[row[0] for row in MATRIX])
def test_a_failed_save_leaves_every_file_whole_and_no_temporary_file(shared_dir, name, setup, unprivileged, limit,
                                                                   error, message):
    conf = shared_dir / "conf"
    (conf / "inc").mkdir(parents=True)
    (conf / "inc" / "db.yaml").write_bytes(b"port: 1  # kept\n")
    (conf / "main.yaml").write_bytes(b"db: !include inc/db.yaml\nlevel: 1\n")
    give_away(shared_dir)
    doc = setup(conf)
    before = snapshot(conf)
    outcome = in_child(doc.save, unprivileged=unprivileged, limit_file_size=limit)
    assert outcome[0] == error, outcome
    assert outcome[1].startswith(message.format(main=conf / "main.yaml", link=conf / "link.yaml",
                                                missing=conf / "missing" / "main.yaml")), outcome
    assert snapshot(conf) == before


# ------------------------------------------------------------- ACLs and extended attributes


def acl_of(path):
    return subprocess.run(["getfacl", "--omit-header", "--numeric", str(path)], check=True, capture_output=True,
                          text=True).stdout


def test_a_replaced_file_keeps_its_acl_and_no_permission_is_widened(tmp_path):
    """A file whose ACL gives nobody read access and its owning group
    none: the replaced file has the same ACL, the same bits (the group bits
    are the ACL's mask), and the owning group gains nothing."""
    if shutil.which("setfacl") is None or shutil.which("getfacl") is None:
        pytest.skip("setfacl and getfacl are not installed (Debian package acl)")
    target = tmp_path / "conf.yaml"
    target.write_bytes(b"a: 1\n")
    target.chmod(0o640)
    result = subprocess.run(["setfacl", "-m", "u:nobody:r,g::---,m::rw", str(target)], capture_output=True,
                            text=True)
    if result.returncode != 0:
        pytest.skip(f"the file system has no POSIX ACLs here: {result.stderr.strip()}")
    acl, mode = acl_of(target), stat.S_IMODE(target.stat().st_mode)
    assert f"user:{UNPRIVILEGED}:r--" in acl and "group::---" in acl
    doc = loads(b"a: yes\n", option=OPT_ROUND_TRIP | quillmere.OPT_UPGRADE_1_1)
    doc.set_origin(str(target))
    assert doc.save() == [str(target)]
    assert target.read_bytes() == b"%YAML 1.2\n---\na: true\n"
    assert acl_of(target) == acl
    assert stat.S_IMODE(target.stat().st_mode) == mode
    assert files_in(tmp_path) == ["conf.yaml"]


def test_an_acl_inherited_from_the_directory_is_not_added(tmp_path):
    """The directory's default ACL would give a new file's group access; the
    replaced file had no ACL, and its replacement has none either."""
    if shutil.which("setfacl") is None:
        pytest.skip("setfacl is not installed (Debian package acl)")
    target = tmp_path / "conf.yaml"
    target.write_bytes(b"a: 1\n")
    target.chmod(0o600)
    result = subprocess.run(["setfacl", "-d", "-m", "u:nobody:rw,g::rw", str(tmp_path)], capture_output=True,
                            text=True)
    if result.returncode != 0:
        pytest.skip(f"the file system has no POSIX ACLs here: {result.stderr.strip()}")
    doc = loads(b"a: yes\n", option=OPT_ROUND_TRIP | quillmere.OPT_UPGRADE_1_1)
    doc.set_origin(str(target))
    doc.save()
    assert "nobody" not in acl_of(target) and f":{UNPRIVILEGED}:" not in acl_of(target)
    assert stat.S_IMODE(target.stat().st_mode) == 0o600


def test_a_replaced_file_keeps_its_user_attributes(tmp_path):
    conf = tmp_path / "conf"
    conf.mkdir()
    (conf / "db.yaml").write_bytes(b"port: 1\n")
    (conf / "main.yaml").write_bytes(b"db: !include db.yaml\n")
    try:
        os.setxattr(conf / "db.yaml", "user.owner", b"team-a")
        os.setxattr(conf / "db.yaml", "user.empty", b"")
    except OSError as error:
        pytest.skip(f"the file system keeps no user attributes here: {error}")
    doc = load(conf)
    doc["db"]["port"] = 2
    assert doc.save() == [str(conf / "db.yaml")]
    assert (conf / "db.yaml").read_bytes() == b"port: 2\n"
    assert {name: os.getxattr(conf / "db.yaml", name) for name in os.listxattr(conf / "db.yaml")
            if name.startswith("user.")} == {"user.owner": b"team-a", "user.empty": b""}


# ------------------------------------------------------------- saves killed half-way


def test_temporary_files_of_killed_saves_do_not_pile_up(shared_dir):
    """Saves killed at random moments leave the target whole, and some
    leave their temporary file; once those are older than a minute, the
    next save of the same target removes them all."""
    target = shared_dir / "conf.yaml"
    target.write_bytes(b"old: 1\n")
    doc = loads(b"- yes\n" * 200_000, option=OPT_ROUND_TRIP | quillmere.OPT_UPGRADE_1_1)
    doc.set_origin(str(target))
    expected_tail = b"- true\n" * 1000
    random = __import__("random").Random(7)
    kills = 40
    for _ in range(kills):
        pid = os.fork()
        if pid == 0:  # the child saves until it is killed
            try:
                for n in range(1_000_000):
                    doc[0] = f"v{n}"
                    doc.save()
            finally:
                os._exit(0)
        time.sleep(random.uniform(0.0, 0.1))
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        text = target.read_bytes()
        assert text == b"old: 1\n" or text.endswith(expected_tail), "a killed save left a partial file"
    # And one of the scheme as a killed save would leave it, for certain.
    (shared_dir / ".conf.yaml.0123456789abcdef.tmp").write_bytes(b"- tr")
    left = [name for name in files_in(shared_dir) if name.endswith(".tmp")]
    old = time.time() - 120
    for name in left:
        os.utime(shared_dir / name, (old, old))
    doc[0] = "last"
    assert doc.save() == [str(target)]
    assert files_in(shared_dir) == ["conf.yaml"], f"{len(left)} left by {kills} kills"
