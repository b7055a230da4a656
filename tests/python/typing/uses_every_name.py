"""A user's script that calls every function, reads every option and uses
every class of the package, written as a type checker sees it. The typing
test runs mypy --strict (and pyright, where installed) over it, and runs it."""

from __future__ import annotations

import dataclasses
import datetime
import os
import pathlib
import tempfile
from typing import Any

import quillmere
from quillmere import (
    QuillmereAnnotatedDict,
    QuillmereAnnotatedFloat,
    QuillmereAnnotatedInt,
    QuillmereAnnotatedList,
    QuillmereAnnotatedStr,
    QuillmereDocument,
    QuillmereDocumentView,
    QuillmereNode,
    QuillmereTag,
    dump_includes,
    dump_includes_map,
    dumps,
    loads,
    loads_all,
    schema_ref,
    to_json,
    yaml_version,
)
from quillmere.exceptions import QuillmereError

LOAD_OPTIONS: list[int] = [
    quillmere.OPT_YAML_1_1,
    quillmere.OPT_PYYAML_COMPAT,
    quillmere.OPT_UPGRADE_1_1,
    quillmere.OPT_YAML_1_1_WARN,
    quillmere.OPT_DUPLICATE_KEYS_ERROR,
    quillmere.OPT_DUPLICATE_KEYS_WARN,
    quillmere.OPT_REJECT_COMPLEX_KEYS,
    quillmere.OPT_PASSTHROUGH_TAG,
]
DIRECTIVE_OPTIONS: int = (quillmere.OPT_INCLUDES | quillmere.OPT_INCLUDE_DIR_RECURSIVE | quillmere.OPT_SECRETS
                          | quillmere.OPT_ENV_VAR | quillmere.OPT_SECRET_NOT_FOUND_WARN
                          | quillmere.OPT_ENV_VAR_NOT_FOUND_WARN)
DUMP_OPTIONS: list[int] = [
    quillmere.OPT_INDENT_2,
    quillmere.OPT_INDENT_4,
    quillmere.OPT_INDENTLESS_SEQUENCES,
    quillmere.OPT_FLOW_STYLE,
    quillmere.OPT_SORT_KEYS,
    quillmere.OPT_EXPLICIT_START,
    quillmere.OPT_EXPLICIT_END,
    quillmere.OPT_SINGLE_QUOTES,
    quillmere.OPT_NULL_AS_KEYWORD,
    quillmere.OPT_NULL_AS_TILDE,
    quillmere.OPT_SERIALIZE_NUMPY,
    quillmere.OPT_PASSTHROUGH_DATETIME,
    quillmere.OPT_PASSTHROUGH_DATACLASS,
    quillmere.OPT_OMIT_MICROSECONDS,
    quillmere.OPT_NAIVE_UTC,
    quillmere.OPT_UTC_Z,
]


@dataclasses.dataclass
class Server:
    host: str
    started: datetime.datetime


class Point:
    def __init__(self, x: int, y: int) -> None:
        self.x, self.y = x, y


def point_tag(point: Point) -> tuple[str, list[int]]:
    return "!point", [point.x, point.y]


def plain_loading() -> None:
    for option in LOAD_OPTIONS:
        value: Any = loads(b"a: yes\n", option=option)
        assert isinstance(value, dict)
    tags: dict[str, Any] = {"!point": tuple}
    assert loads("p: !point [1, 2]", tags=tags) == {"p": (1, 2)}
    assert loads("p: !x 5", tag_handler=lambda tag, value: (tag, value)) == {"p": ("!x", "5")}
    documents: list[Any] = loads_all(bytearray(b"--- 1\n--- 2\n"), option=quillmere.OPT_YAML_1_1)
    assert documents == [1, 2]
    assert yaml_version(memoryview(b"%YAML 1.1\n--- x\n")) == "1.1"
    tagged = loads("!x 5", option=quillmere.OPT_PASSTHROUGH_TAG)
    assert isinstance(tagged, QuillmereTag) and (tagged.tag, tagged.value) == ("!x", "5")
    assert dumps(QuillmereTag("!x", 5)) == b"!x 5\n"
    try:
        loads("[")
    except QuillmereError as error:
        assert (error.line, error.column) == (1, 2)


def schemas() -> None:
    text = "# yaml-language-server: $schema=s.json\nport: 80\n"
    reference: str | None = schema_ref(text)
    assert reference == "s.json"
    schema = {"properties": {"port": {"type": "integer"}}}
    assert loads(text, schema="auto", schema_resolver=lambda ref: schema) == {"port": 80}
    try:
        loads(text, schema='{"properties": {"port": {"maximum": 10}}}')
    except quillmere.QuillmereSchemaError as error:
        path: str | None = error.schema_path
        assert path == "$.port"


def annotated() -> None:
    data = loads("name: web\nports: [80, 443]\nratio: 0.5\n",
                 option=quillmere.OPT_ANNOTATED | quillmere.OPT_ANNOTATE_NUMBERS)
    assert isinstance(data, QuillmereAnnotatedDict)
    line: int = data.__line__
    column: int = data.__column__
    file: str | None = data.__file__
    assert (line, column, file, data.__end_line__, data.__end_column__) == (1, 1, None, 3, 11)
    assert (data.__offset__, data.__end_offset__, data.__source_tag__, data.__source_target__) == (0, 37, None, None)
    assert not (data.is_secret or data.is_env_var or data.is_include)
    ports = data["ports"]
    assert isinstance(ports, QuillmereAnnotatedList) and ports.__column__ == 8
    name = data["name"]
    assert isinstance(name, QuillmereAnnotatedStr) and name.__line__ == 1 and name.__style__ == "plain"
    port = ports[0]
    assert isinstance(port, QuillmereAnnotatedInt) and port.__end_offset__ == 20
    ratio = data["ratio"]
    assert isinstance(ratio, QuillmereAnnotatedFloat) and not ratio.is_include
    assert ratio.__source_tag__ is None and ratio.__source_target__ is None and not ratio.is_secret
    assert not ratio.is_env_var and ratio.__file__ is None and ratio.__offset__ == 34
    assert (ratio.__end_line__, ratio.__end_column__) == (3, 11)
    state: tuple[Any, ...] = data.__reduce__()
    copy = QuillmereAnnotatedDict()
    copy.__setstate__(state[2])
    assert copy.__line__ == 1 and QuillmereAnnotatedList([1]) == [1]


def round_trip(folder: pathlib.Path) -> None:
    (folder / "db.yaml").write_text("port: 5432\n")
    (folder / "secrets.yaml").write_text("password: hunter2\n")
    os.environ["QUILLMERE_TYPING_HOST"] = "db.internal"
    root = folder / "main.yaml"
    root.write_text("db: !include db.yaml\npassword: !secret password\nhost: !env_var QUILLMERE_TYPING_HOST\n"
                    "tags: &t [a, b]\nextra: [x]\nmore: *t\n")
    missing: list[tuple[str, str, int]] = []
    value = loads(root.read_text(), option=DIRECTIVE_OPTIONS, include_dir=folder, root_path=root,
                  on_missing_secret=lambda name, file, line: missing.append((name, file, line)),
                  on_missing_env_var=lambda name, file, line: missing.append((name, file, line)))
    assert value["host"] == "db.internal" and missing == []

    doc = loads(root.read_bytes(), option=quillmere.OPT_ROUND_TRIP | quillmere.OPT_INCLUDES, include_dir=str(folder),
                root_path=str(root))
    assert isinstance(doc, QuillmereDocument)
    doc.set_origin(str(root))
    assert doc.origin == str(root) and len(doc) == 6 and "db" in doc and doc.keys()[0] == "db"
    view = doc["db"]
    assert isinstance(view, QuillmereDocumentView)
    assert view.get("port", 0) == 5432 and view.keys() == ["port"] and view.unwrap() == view.to_dict()
    assert view.range() == (1, 1, 1, 11) and view.walk() == [(("port",), 5432)] and len(view) == 1
    assert "port" in view and view.to_yaml() == b"!include db.yaml\n"
    node: QuillmereNode = doc.node["db"]["port"]
    assert (node.value, node.line, node.column, node.offset, node.end_offset) == (5432, 1, 7, 6, 10)
    assert node.file is not None and node.file.endswith("db.yaml") and node.style == "plain" and node.tag is None
    view["port"] = 5433
    include = doc.node["db"]
    assert include.is_include and include.source_tag == "!include" and include.source_target == "db.yaml"
    assert doc.node["password"].is_secret and doc.node["host"].is_env_var and not include.is_alias
    tags = doc.node["tags"]
    tags.comment = "kept"
    tags.comment_before = "the tags"
    assert (tags.comment, tags.comment_before, tags.anchor) == ("kept", "the tags", "t")
    assert tags.aliases[0].is_alias and tags.aliases[0].target is not None
    doc.node["extra"].anchor = "extra"
    assert list(doc.anchors) == ["t", "extra"] and doc.range() is not None and "tags" in doc.node
    copied: QuillmereNode = doc.node["more"].detach()
    copied.make_alias("extra")
    copied.value = ["c"]
    assert doc.get("missing", "default") == "default" and doc.walk()[0][0] == ("db", "port")
    assert isinstance(doc.to_dict(), dict) and doc.to_yaml().startswith(b"db: !include db.yaml")
    texts: dict[str, bytes] = dump_includes_map(doc)
    assert [text for path, text in texts.items() if path.endswith("db.yaml")] == [b"port: 5433\n"]
    dump_includes(doc, include_dir=folder)
    written: list[str] = doc.save()
    assert written == [str(root)]  # db.yaml already holds what dump_includes wrote
    doc["more"] = "text"
    del_error = None
    try:
        del doc["more"]
    except NotImplementedError as error:
        del_error = error
    assert del_error is not None
    assert dumps(doc) == doc.to_yaml()


def dumping() -> None:
    for option in DUMP_OPTIONS:
        if option in (quillmere.OPT_NULL_AS_KEYWORD, quillmere.OPT_NULL_AS_TILDE):
            option |= quillmere.OPT_EXPLICIT_START
        text: bytes = dumps({"a": [1, None]}, option=option)
        assert text
    server = Server("db", datetime.datetime(2024, 5, 1, 12, 30))
    assert dumps(server, option=quillmere.OPT_NAIVE_UTC | quillmere.OPT_UTC_Z) == \
        b"host: db\nstarted: 2024-05-01T12:30:00Z\n"
    assert dumps({"p": Point(1, 2)}, tags={Point: point_tag}, width=80, null_style="~") == b"p: !point\n  - 1\n  - 2\n"
    assert dumps({"p": Point(1, 2)}, default=vars) == b'p:\n  x: 1\n  "y": 2\n'
    assert to_json({"b": (1, 2)}, default=str, option=quillmere.OPT_SORT_KEYS) == b'{"b":[1,2]}'


def main() -> None:
    plain_loading()
    schemas()
    annotated()
    with tempfile.TemporaryDirectory() as folder:
        round_trip(pathlib.Path(folder))
    dumping()
    assert quillmere.__version__


if __name__ == "__main__":
    main()
    print("ok")
