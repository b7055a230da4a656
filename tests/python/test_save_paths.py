"""Which file a save writes, and what it says when it cannot: paths mean
what the operating system says, every name the loader reads can be saved
under any of the path forms the loader takes, the root text is never
written over one of its own included files, only files whose bytes change
are written, and a failed write names the file that failed."""

import os
from pathlib import Path

import pytest

import quillmere
from quillmere import OPT_INCLUDES, OPT_ROUND_TRIP, dump_includes, dump_includes_map, loads


def files_in(directory):
    return sorted(str(p.relative_to(directory)) for p in Path(directory).rglob("*"))


def load(root, main="main.yaml"):
    path = root / main
    doc = loads(path.read_bytes(), option=OPT_ROUND_TRIP | OPT_INCLUDES, include_dir=str(root),
                root_path=str(path))
    doc.set_origin(str(path))
    return doc


@pytest.fixture
def conf(tmp_path):
    """conf/main.yaml includes conf/db.yaml; conf/other/x.yaml lies beside."""
    conf = tmp_path / "conf"
    (conf / "other").mkdir(parents=True)
    (conf / "db.yaml").write_bytes(b"port: 1\n")
    (conf / "other" / "x.yaml").write_bytes(b"x: 1\n")
    (conf / "main.yaml").write_bytes(b"db: !include db.yaml\nlevel: 1\n")
    return conf


# ------------------------------------------------------------- the root text over an included file


@pytest.mark.parametrize("spelling", ["absolute", "relative", "dotted", "link", "hard link", "origin"])
def test_saving_the_root_text_over_one_of_its_included_files_is_refused(conf, monkeypatch, spelling):
    doc = load(conf)
    doc["db"]["port"] = 2
    doc["level"] = 2
    (conf / "db_link.yaml").symlink_to("db.yaml")
    os.link(conf / "db.yaml", conf / "db_hard.yaml")
    monkeypatch.chdir(conf)
    path = {"absolute": str(conf / "db.yaml"), "relative": "db.yaml", "dotted": "other/../db.yaml",
            "link": "db_link.yaml", "hard link": "db_hard.yaml", "origin": None}[spelling]
    before = {name: (conf / name).read_bytes() for name in ("db.yaml", "main.yaml")}
    with pytest.raises(ValueError, match="it is a file this document was loaded from by a directive"):
        if path is None:
            doc.set_origin(str(conf / "db.yaml"))
            doc.save()
        else:
            doc.save(path)
    assert {name: (conf / name).read_bytes() for name in before} == before
    assert files_in(conf) == ["db.yaml", "db_hard.yaml", "db_link.yaml", "main.yaml", "other", "other/x.yaml"]


# ------------------------------------------------------------- names and path forms


@pytest.mark.parametrize("length", [233, 234, 250, 255])
def test_every_name_the_loader_reads_can_be_saved(tmp_path, length):
    name = "n" * (length - 5) + ".yaml"
    (tmp_path / name).write_bytes(b"k: 1\n")
    (tmp_path / "main.yaml").write_text(f"a: !include {name}\n")
    doc = load(tmp_path)
    doc["a"]["k"] = 2
    assert doc.save() == [str(tmp_path / name)]
    assert (tmp_path / name).read_bytes() == b"k: 2\n"
    dump_includes(doc)
    assert files_in(tmp_path) == sorted([name, "main.yaml"])


def test_save_and_set_origin_take_the_path_forms_of_include_dir(tmp_path):
    """An include root whose name is not UTF-8: given as the str that
    os.fsdecode makes of it, the included file's path comes back in that
    form; set_origin and save take it, and the bytes and a path-like
    object too."""
    raw = os.fsencode(str(tmp_path)) + b"/caf\xe9"
    os.mkdir(raw)
    root = Path(os.fsdecode(raw))
    (root / "db.yaml").write_bytes(b"k: 1\n")
    (root / "main.yaml").write_bytes(b"db: !include db.yaml\nlevel: 1\n")
    doc = load(root)
    assert list(dump_includes_map(doc)) == [str(root / "db.yaml")]
    doc["db"]["k"] = 2
    assert doc.save() == [str(root / "db.yaml")]
    assert open(raw + b"/db.yaml", "rb").read() == b"k: 2\n"
    for form in (str(root / "main.yaml"), raw + b"/main.yaml", root / "main.yaml"):
        doc.set_origin(form)
        assert doc.origin == str(root / "main.yaml")
    out = raw + b"/out\xff.yaml"
    for number, form in enumerate((os.fsdecode(out), out, Path(os.fsdecode(out)))):
        doc["level"] = 10 + number
        assert doc.save(form) == [os.fsdecode(out)]
        assert open(out, "rb").read().endswith(b"level: %d\n" % (10 + number))
    with pytest.raises(TypeError):
        doc.save(5)


# ------------------------------------------------------------- paths mean what the system says


def test_a_path_ending_in_a_slash_fails_as_open_would(conf, monkeypatch):
    doc = load(conf)
    doc["level"] = 2
    monkeypatch.chdir(conf)
    for path, reason in [("main.yaml/", "Not a directory"), (str(conf / "main.yaml") + "/", "Not a directory"),
                         ("new.yaml/", "Is a directory"), ("other/", "Is a directory"),
                         ("main.yaml/.", "Not a directory")]:
        with pytest.raises(OSError) as error:
            doc.save(path)
        assert str(error.value) == f"cannot write {path}: {reason}"
    assert (conf / "main.yaml").read_bytes() == b"db: !include db.yaml\nlevel: 1\n"
    assert files_in(conf) == ["db.yaml", "main.yaml", "other", "other/x.yaml"]


def test_a_relative_origin_is_made_absolute_when_it_is_set(conf, monkeypatch):
    """A chdir between set_origin and save cannot send the root file to
    another directory than the included files."""
    doc = load(conf)
    monkeypatch.chdir(conf)
    doc.set_origin("main.yaml")
    assert doc.origin == str(conf / "main.yaml")
    monkeypatch.chdir(conf / "other")
    doc["db"]["port"] = 2
    doc["level"] = 2
    assert doc.save() == [str(conf / "db.yaml"), str(conf / "main.yaml")]
    assert files_in(conf) == ["db.yaml", "main.yaml", "other", "other/x.yaml"]


def test_a_link_through_dot_dot_is_written_where_the_kernel_resolves_it(tmp_path):
    """main.yaml is a link to d/../x.yaml, and d a link to sub/deeper: the
    kernel reads d/.. as sub, so sub/x.yaml is replaced, never x.yaml."""
    (tmp_path / "sub" / "deeper").mkdir(parents=True)
    (tmp_path / "sub" / "x.yaml").write_bytes(b"a: 1\n")
    (tmp_path / "d").symlink_to("sub/deeper")
    (tmp_path / "main.yaml").symlink_to("d/../x.yaml")
    assert (tmp_path / "main.yaml").read_bytes() == b"a: 1\n"
    doc = load(tmp_path)
    doc["a"] = 2
    assert doc.save() == [str(tmp_path / "main.yaml")]
    assert (tmp_path / "sub" / "x.yaml").read_bytes() == b"a: 2\n"
    assert not (tmp_path / "x.yaml").exists() and (tmp_path / "main.yaml").is_symlink()


# ------------------------------------------------------------- a failed save says what failed


@pytest.mark.parametrize("target", ["dangling", "loop"])
def test_a_dangling_or_looping_link_fails_as_a_write_of_that_file(conf, target):
    doc = load(conf)
    doc["db"]["port"] = 2
    (conf / "db.yaml").unlink()
    if target == "dangling":
        (conf / "db.yaml").symlink_to("gone.yaml")
        reason = "No such file or directory"
    else:
        (conf / "db.yaml").symlink_to("loop.yaml")
        (conf / "loop.yaml").symlink_to("db.yaml")
        reason = "Too many levels of symbolic links"
    before = files_in(conf)
    with pytest.raises(OSError) as error:
        doc.save()
    assert type(error.value) is OSError
    assert str(error.value) == f"cannot write {conf / 'db.yaml'}: {reason}"
    with pytest.raises(ValueError) as error:
        dump_includes(doc)
    assert str(error.value) == f"cannot write {conf / 'db.yaml'}: {reason}"
    assert files_in(conf) == before


# ------------------------------------------------------------- only files whose bytes change


def test_only_files_whose_bytes_change_are_written_and_reported(conf):
    (conf / "main.yaml").write_bytes(b"db: !include db.yaml\nother: !include other/x.yaml\nlevel: 1\n")
    doc = load(conf)

    def identity(name):
        info = (conf / name).stat()
        return info.st_ino, info.st_mtime_ns

    kept = {name: identity(name) for name in ("db.yaml", "other/x.yaml", "main.yaml")}
    dump_includes(doc)
    assert {name: identity(name) for name in kept} == kept
    doc["db"]["port"] = 2
    assert doc.save() == [str(conf / "db.yaml")]
    assert identity("other/x.yaml") == kept["other/x.yaml"] and identity("db.yaml") != kept["db.yaml"]
    # The marks stay, but the file holds its bytes now: nothing to write.
    written = identity("db.yaml")
    assert doc.save() == []
    dump_includes(doc)
    assert identity("db.yaml") == written
    # A save-as to a file that already holds the text is not written either.
    doc.save(str(conf / "copy.yaml"))
    copied = identity("copy.yaml")
    assert doc.save(str(conf / "copy.yaml")) == []
    assert identity("copy.yaml") == copied


def test_a_save_replaces_the_name_and_the_other_hard_links_keep_the_old_text(conf):
    os.link(conf / "db.yaml", conf / "db_hard.yaml")
    doc = load(conf)
    doc["db"]["port"] = 2
    assert doc.save() == [str(conf / "db.yaml")]
    assert (conf / "db.yaml").read_bytes() == b"port: 2\n"
    assert (conf / "db_hard.yaml").read_bytes() == b"port: 1\n"
    assert (conf / "db.yaml").stat().st_nlink == 1
