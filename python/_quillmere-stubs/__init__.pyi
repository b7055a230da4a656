"""Type stubs of the native module _quillmere, which the package quillmere
re-exports."""

from collections.abc import Callable
from os import PathLike
from typing import Any, Final, final

__all__ = [
    "loads",
    "loads_all",
    "dumps",
    "to_json",
    "schema_ref",
    "yaml_version",
    "dump_includes",
    "dump_includes_map",
    "OPT_YAML_1_1",
    "OPT_PYYAML_COMPAT",
    "OPT_UPGRADE_1_1",
    "OPT_YAML_1_1_WARN",
    "OPT_ROUND_TRIP",
    "OPT_ANNOTATED",
    "OPT_ANNOTATE_NUMBERS",
    "OPT_INCLUDES",
    "OPT_INCLUDE_DIR_RECURSIVE",
    "OPT_SECRETS",
    "OPT_ENV_VAR",
    "OPT_SECRET_NOT_FOUND_WARN",
    "OPT_ENV_VAR_NOT_FOUND_WARN",
    "OPT_PASSTHROUGH_TAG",
    "OPT_DUPLICATE_KEYS_ERROR",
    "OPT_DUPLICATE_KEYS_WARN",
    "OPT_REJECT_COMPLEX_KEYS",
    "OPT_INDENT_2",
    "OPT_INDENT_4",
    "OPT_INDENTLESS_SEQUENCES",
    "OPT_FLOW_STYLE",
    "OPT_SORT_KEYS",
    "OPT_EXPLICIT_START",
    "OPT_EXPLICIT_END",
    "OPT_SINGLE_QUOTES",
    "OPT_NULL_AS_KEYWORD",
    "OPT_NULL_AS_TILDE",
    "OPT_SERIALIZE_NUMPY",
    "OPT_PASSTHROUGH_DATETIME",
    "OPT_PASSTHROUGH_DATACLASS",
    "OPT_OMIT_MICROSECONDS",
    "OPT_NAIVE_UTC",
    "OPT_UTC_Z",
    "QuillmereDocument",
    "QuillmereDocumentView",
    "QuillmereNode",
    "QuillmereTag",
    "QuillmereAnnotatedDict",
    "QuillmereAnnotatedList",
]

_Input = str | bytes | bytearray | memoryview
_Path = str | PathLike[str]
# The paths that set_origin and save take: also bytes, and path-like
# objects giving either.
_FilePath = str | bytes | PathLike[str] | PathLike[bytes]
# The dicts of tags of loading (tag -> callable(value)) and of dumping
# (type -> callable(obj) giving a (tag, value) pair or a QuillmereTag).
_LoadTags = dict[str, Callable[[Any], Any]]
_DumpTags = dict[Any, Callable[[Any], Any]]
# on_missing_secret and on_missing_env_var: called with (name, file, line).
_OnMissing = Callable[[str, str, int], Any]

def loads(
    data: _Input,
    /,
    *,
    option: int | None = None,
    include_dir: _Path | None = None,
    schema: Any = None,
    schema_resolver: Callable[[str], Any] | None = None,
    tag_handler: Callable[[str, Any], Any] | None = None,
    tags: _LoadTags | None = None,
    root_path: _Path | None = None,
    on_missing_secret: _OnMissing | None = None,
    on_missing_env_var: _OnMissing | None = None,
) -> Any:
    """Load the first document of a YAML stream.

    `data` is a str, or bytes, bytearray or another buffer in UTF-8, UTF-16
    or UTF-32. The result is the first document's value, or None when the
    stream holds no document; under OPT_ANNOTATED, values that carry their
    source positions; under OPT_ROUND_TRIP, a QuillmereDocument.

    option: OPT_* flags, combined with |.
    include_dir: the folder that OPT_INCLUDES, OPT_SECRETS and OPT_ENV_VAR
        read within (default: the current folder).
    root_path: the path of the text itself, which its directives resolve
        against and errors name.
    schema: a JSON Schema (a dict, or its text) that the first document
        must meet; "auto" takes the schema named by the text's
        "# yaml-language-server: $schema=..." comment from schema_resolver,
        called with that reference.
    tags: a dict mapping a tag to a callable, called with the tagged value.
    tag_handler: called as tag_handler(tag, value) for other custom tags.
    on_missing_secret, on_missing_env_var: called as f(name, file, line)
        for each !secret or !env_var that does not resolve, which then
        loads as None.
    """

def loads_all(
    data: _Input,
    /,
    *,
    option: int | None = None,
    tag_handler: Callable[[str, Any], Any] | None = None,
    tags: _LoadTags | None = None,
) -> list[Any]:
    """Load every document of a YAML stream, as a list.

    `data`, `option`, `tags` and `tag_handler` are read as by loads; the
    directive and round-trip options are refused.
    """

def dumps(
    obj: Any,
    /,
    *,
    default: Callable[[Any], Any] | None = None,
    option: int | None = None,
    null_style: str | None = None,
    tags: _DumpTags | None = None,
    width: int | None = None,
) -> bytes:
    """Write `obj` as one YAML document, as UTF-8 bytes.

    Dates and times, enums, dataclasses, decimals, UUIDs and path-like
    objects are converted (numpy values under OPT_SERIALIZE_NUMPY). A
    QuillmereDocument is written as its own text, edits included.

    option: OPT_* flags, combined with |.
    default: called with each object that nothing else converts; what it
        returns is written instead.
    null_style: how None is written: "null", "~" or "empty" (the default).
    tags: a dict mapping a type to a callable that returns a (tag, value)
        pair or a QuillmereTag for its instances.
    width: the line width past which long strings are folded (default:
        never).
    """

def to_json(
    obj: Any,
    /,
    *,
    default: Callable[[Any], Any] | None = None,
    option: int | None = None,
) -> bytes:
    """Write `obj` as JSON text, as UTF-8 bytes.

    Objects are converted as by dumps. option: OPT_* flags (OPT_INDENT_2,
    OPT_INDENT_4, OPT_SORT_KEYS and the conversion flags); default: as for
    dumps.
    """

def schema_ref(
    data: _Input,
    /,
) -> str | None:
    """The schema reference of a text's leading "# yaml-language-server:
    $schema=..." comment, or None without one. The text is not parsed.
    """

def yaml_version(
    data: _Input,
    /,
) -> str | None:
    """The version that a text's leading %YAML directive names, such as
    "1.1", or None without one. The text is not parsed.
    """

def dump_includes(
    doc: QuillmereDocument,
    /,
    *,
    include_dir: _Path | None = None,
) -> None:
    """Write back every file that the round-trip document `doc` read through
    its include directives, each with its current content, to the path it
    was read from. `include_dir` is checked as a path and not used.
    """

def dump_includes_map(
    doc: QuillmereDocument,
    /,
) -> dict[str, bytes]:
    """The files that the round-trip document `doc` read through its include
    directives, as a dict from each file's path to its current content
    (bytes).
    """

OPT_YAML_1_1: Final[int]
OPT_PYYAML_COMPAT: Final[int]
OPT_UPGRADE_1_1: Final[int]
OPT_YAML_1_1_WARN: Final[int]
OPT_ROUND_TRIP: Final[int]
OPT_ANNOTATED: Final[int]
OPT_ANNOTATE_NUMBERS: Final[int]
OPT_INCLUDES: Final[int]
OPT_INCLUDE_DIR_RECURSIVE: Final[int]
OPT_SECRETS: Final[int]
OPT_ENV_VAR: Final[int]
OPT_SECRET_NOT_FOUND_WARN: Final[int]
OPT_ENV_VAR_NOT_FOUND_WARN: Final[int]
OPT_PASSTHROUGH_TAG: Final[int]
OPT_DUPLICATE_KEYS_ERROR: Final[int]
OPT_DUPLICATE_KEYS_WARN: Final[int]
OPT_REJECT_COMPLEX_KEYS: Final[int]
OPT_INDENT_2: Final[int]
OPT_INDENT_4: Final[int]
OPT_INDENTLESS_SEQUENCES: Final[int]
OPT_FLOW_STYLE: Final[int]
OPT_SORT_KEYS: Final[int]
OPT_EXPLICIT_START: Final[int]
OPT_EXPLICIT_END: Final[int]
OPT_SINGLE_QUOTES: Final[int]
OPT_NULL_AS_KEYWORD: Final[int]
OPT_NULL_AS_TILDE: Final[int]
OPT_SERIALIZE_NUMPY: Final[int]
OPT_PASSTHROUGH_DATETIME: Final[int]
OPT_PASSTHROUGH_DATACLASS: Final[int]
OPT_OMIT_MICROSECONDS: Final[int]
OPT_NAIVE_UTC: Final[int]
OPT_UTC_Z: Final[int]


class _Items:
    # The item access that documents and views share; no such class exists
    # at run time.
    def get(self, key: str | int, default: Any) -> Any:
        """The item at `key`, as item access gives it, or `default` when there is none."""
    def keys(self) -> list[Any]:
        """The keys of the mapping, as plain values."""
    def __len__(self) -> int: ...
    def __getitem__(self, key: str | int) -> Any: ...
    def __setitem__(self, key: str | int, value: Any) -> None: ...
    def __delitem__(self, key: str | int) -> None: ...
    def __contains__(self, key: object) -> bool: ...


@final
class QuillmereDocument(_Items):
    """A structure-preserving YAML document returned by `loads(..., OPT_ROUND_TRIP)`.

    Holds the stream with its comments, styles, anchors and include boundaries
    and, when loaded with includes, the files it was read from, for saving.
    """

    def to_yaml(self) -> bytes:
        """Serialize the document back to YAML bytes, preserving structure.

        If the document has not been modified since loading, the original source
        is returned **byte-for-byte**. Once any value is changed, the source is
        written again with only the edited places written anew (preserving
        comments, styles, and include directives).
        """
    def set_origin(self, path: _FilePath) -> None:
        """Record the path this document was loaded from (used by `save`)."""
    def save(self, path: _FilePath | None = None) -> list[str]:
        """Write the document back to disk, saving **only the changed files**.

        * Included files whose content was modified are rewritten in place;
          untouched includes are left exactly as they were.
        * The root file is rewritten only if root-level content changed, or when
          an explicit `path` is given (a save-as).

        With no `path`, the document must have been loaded from disk (so it knows
        its origin). Returns the list of paths that were written.
        """
    def range(self) -> tuple[int, int, int, int] | None:
        """The 1-based source range `(start_line, start_col, end_line, end_col)` of
        the document's root node.
        """
    def to_dict(self) -> Any:
        """Return the document as plain Python objects (a resolved snapshot)."""
    def walk(self) -> list[tuple[tuple[str | int, ...], Any]]:
        """Walk every scalar leaf, yielding ``(path, value)`` pairs where ``path``
        is a tuple of mapping keys and sequence indices. Combine with item
        access to perform bulk edits::

            for path, value in doc.walk():
                if value == "CHANGE_ME":
                    target = doc
                    for key in path[:-1]:
                        target = target[key]
                    target[path[-1]] = "changed"
        """
    @property
    def origin(self) -> str | None:
        """The path this document was loaded from, if any."""
    @property
    def node(self) -> QuillmereNode:
        """The root `QuillmereNode` cursor: a metadata-bearing handle from which any node
        in the tree can be reached by indexing (`doc.node["server"]["port"]`).
        Unlike item access, indexing a `QuillmereNode` always yields another `QuillmereNode`, so
        comments, source location, style, anchor, and tag stay reachable down to
        individual scalars.
        """
    @property
    def anchors(self) -> dict[str, QuillmereNode]:
        """A mapping of every anchor name (`&name`) to the `QuillmereNode` that defines it,
        for discovering and navigating the document's anchors. Use a definition's
        `QuillmereNode.aliases` to find the `*name` references that point back at it.
        """


@final
class QuillmereDocumentView(_Items):
    """A live proxy onto a nested node of a `QuillmereDocument`, addressed by path."""

    @property
    def node(self) -> QuillmereNode:
        """The `QuillmereNode` cursor for this view's node: a metadata-bearing handle
        exposing comments, source location, style, anchor, and tag.
        """
    def unwrap(self) -> Any:
        """The resolved plain-Python value of this node (dict/list/scalar)."""
    def to_dict(self) -> Any:
        """Alias for `unwrap`: the resolved plain-Python value."""
    def range(self) -> tuple[int, int, int, int]:
        """The node's 1-based source range `(start_line, start_col, end_line,
        end_col)`.
        """
    def walk(self) -> list[tuple[tuple[str | int, ...], Any]]:
        """Walk every scalar leaf below this view, yielding ``(path, value)`` pairs
        relative to this node.
        """
    def to_yaml(self) -> bytes:
        """Serialize just this nested node back to YAML bytes."""


@final
class QuillmereNode:
    """A metadata-bearing handle onto a single node of a `QuillmereDocument`.

    Where `QuillmereDocumentView` targets containers and resolves scalars to plain
    Python values, a `QuillmereNode` is returned for *every* node (scalars included), so
    comments, source location, scalar/collection style, anchor, and tag are
    always reachable without knowing the node's path in advance. Obtain the root
    cursor with `QuillmereDocument.node`, then index into it (`doc.node["server"]["port"]`)
    to address any node in the tree; each index step returns another `QuillmereNode`.

    Comments follow YAML's own placement. `comment_before` is the standalone
    comment above a node (above its key, for a mapping value) and `comment` is
    the inline comment trailing the value on the same line. Both read and write
    the bare comment text, without the leading `#`.
    """

    @property
    def value(self) -> Any:
        """The resolved plain-Python value of this node (scalar, dict, or list).

        Replace this node's value, preserving its comments, anchor, and tag.
        """
    @value.setter
    def value(self, value: Any) -> None: ...
    @property
    def line(self) -> int:
        """The node's 1-based source line."""
    @property
    def column(self) -> int:
        """The node's 1-based source column."""
    @property
    def offset(self) -> int:
        """The 0-based byte offset of the node's first source character.

        Together with `end_offset` this gives the node's exact
        source extent, so the original bytes can be sliced directly
        (`source[node.offset : node.end_offset]`) — something line/column alone
        cannot do without re-deriving offsets.
        """
    @property
    def end_offset(self) -> int:
        """The 0-based byte offset just past the node's last source character.

        A scalar ends where its text ends in the source, and a collection spans
        to the furthest end of any child.
        """
    @property
    def file(self) -> str | None:
        """The path of the source file this node came from, or `None` when the
        document was not loaded with includes (so there is a single source).
        """
    @property
    def comment(self) -> str | None:
        """The inline comment trailing this node's value, or `None`. The returned
        text has no leading `#` or surrounding whitespace.

        Set or clear the inline comment. Pass the bare text (no `#`) or `None`.
        """
    @comment.setter
    def comment(self, value: str | None) -> None: ...
    @property
    def comment_before(self) -> str | None:
        """The standalone comment line(s) above this node, joined by newlines, or
        `None`. For a mapping value this is the comment above its key.

        Set or clear the standalone comment above this node. A multi-line string
        becomes one comment line per line; `None` removes the comment.
        """
    @comment_before.setter
    def comment_before(self, value: str | None) -> None: ...
    @property
    def style(self) -> str:
        """The presentation style: a scalar's quoting (`plain`, `single`, `double`,
        `literal`, `folded`), a collection's layout (`block`, `flow`), `alias`,
        or `null`.
        """
    @property
    def anchor(self) -> str | None:
        """The node's anchor name (`&name`), or `None`.

        Set or clear this node's anchor (`&name`). The name must be unique:
        assigning a name already defined on another node is an error, so the
        document can never emit two `&name` definitions. `None` removes the anchor.
        """
    @anchor.setter
    def anchor(self, value: str | None) -> None: ...
    @property
    def tag(self) -> str | None:
        """The node's explicit tag (e.g. `!!str`, `!custom`), or `None`."""
    @property
    def source_tag(self) -> str | None:
        """The config/custom tag that produced this node (`!secret`, `!env_var`,
        `!include*`, or a custom `!mytag`), or `None`. Provenance for a resolved
        node, distinct from `tag` (the node's own YAML type tag).
        """
    @property
    def source_target(self) -> str | None:
        """The directive argument that produced this node (the secret name, include
        path, or env-var spec), or `None`. With `source_tag`, reconstructs the
        directive (e.g. `!secret db_password`).
        """
    @property
    def is_secret(self) -> bool:
        """Whether this node's value was produced by a `!secret` directive."""
    @property
    def is_env_var(self) -> bool:
        """Whether this node's value was produced by an `!env_var` directive."""
    @property
    def is_include(self) -> bool:
        """Whether this node's value was produced by any `!include` directive."""
    @property
    def is_alias(self) -> bool:
        """Whether this node is an alias (`*name`)."""
    @property
    def target(self) -> QuillmereNode | None:
        """For an alias, the `QuillmereNode` of the anchor definition it points at; `None`
        for any non-alias node (or an alias whose anchor is undefined).
        """
    @property
    def aliases(self) -> list[QuillmereNode]:
        """If this node defines an anchor (`&name`), the alias `QuillmereNode`s that
        reference it, in document order. Empty for a node with no anchor.
        """
    def make_alias(self, name: str) -> None:
        """Turn this node into an alias (`*name`) of an existing anchor, replacing its
        current value.

        The anchor must already be defined earlier in the document, so no dangling
        or forward reference can arise. Mark the target first with
        `anchor = "name"`, then call `make_alias("name")` on the node to replace.
        """
    def detach(self) -> QuillmereNode:
        """Replace an alias with an independent deep copy of the anchor it points at,
        and return the new `QuillmereNode`.

        The copy carries the anchored node's styles and comments but no anchor of
        its own, with any aliases inside it expanded, so editing it no longer
        affects the anchored node. Raises if this node is not an alias.
        """
    def __getitem__(self, key: str | int) -> QuillmereNode: ...
    def __contains__(self, key: object) -> bool: ...


@final
class QuillmereTag:
    """A custom-tagged YAML value, returned when `OPT_PASSTHROUGH_TAG` is set and
    accepted by `dumps` to emit a `!tag value` back out.

    Holds the original tag (e.g. `!mytag`) and the resolved inner `value`.
    """

    def __new__(cls, tag: str, value: Any) -> QuillmereTag: ...
    @property
    def tag(self) -> str:
        """The tag as written, such as `!mytag`."""
    @property
    def value(self) -> Any:
        """The tagged value."""


class _Annotation:
    # The members that the two annotated classes share; no such class exists
    # at run time.
    @property
    def __line__(self) -> int:
        """The 1-based line of the node's start."""
    @property
    def __column__(self) -> int:
        """The 1-based column of the node's start, in code points."""
    @property
    def __file__(self) -> str | None:
        """The file the node was read from, or `None` for a single source."""
    @property
    def __end_line__(self) -> int:
        """The 1-based line of the position just past the node."""
    @property
    def __end_column__(self) -> int:
        """The 1-based column of the position just past the node."""
    @property
    def __offset__(self) -> int:
        """The 0-based byte offset of the node's first source character; with
        `__end_offset__` it is the exact byte range, so the source bytes can be
        sliced directly.
        """
    @property
    def __end_offset__(self) -> int:
        """The 0-based byte offset just past the node's last source character."""
    @property
    def __source_tag__(self) -> str | None:
        """The directive tag (`!secret`, `!env_var`, one of the include tags) or
        custom tag that produced the node, or `None`.
        """
    @property
    def __source_target__(self) -> str | None:
        """The directive's argument (secret name, include path or
        environment-variable spec), or `None`.
        """
    @property
    def is_secret(self) -> bool:
        """Whether this node's value was produced by a `!secret` directive."""
    @property
    def is_env_var(self) -> bool:
        """Whether this node's value was produced by an `!env_var` directive."""
    @property
    def is_include(self) -> bool:
        """Whether this node's value was produced by any `!include` directive."""
    def __reduce__(self) -> tuple[Any, ...]:
        """Drive `pickle` and, through their fallback, `copy` and `deepcopy`:
        rebuild through the no-argument constructor, repopulate through the
        items iterator (so `copy` reuses the values and `deepcopy` recurses into
        them), and restore the annotation through `__setstate__`.
        """
    def __setstate__(self, state: tuple[Any, ...]) -> None:
        """Restore the source-location fields when unpickling or copying; the
        items are repopulated separately by the reduce protocol's items
        iterator.
        """


@final
class QuillmereAnnotatedDict(dict[Any, Any], _Annotation):
    """A `dict` subclass carrying source-location metadata (`__line__`,
    `__column__`, `__file__`), returned for mappings in annotated mode.

    It is constructible like a plain `dict` and round-trips through `copy`,
    `deepcopy` and `pickle` like any plain subclass; its module is set to
    `quillmere` so that pickle can locate the class.
    """

    def __new__(cls, *_args: Any, **_kwargs: Any) -> QuillmereAnnotatedDict: ...


@final
class QuillmereAnnotatedList(list[Any], _Annotation):
    """A `list` subclass carrying source-location metadata (`__line__`,
    `__column__`, `__file__`), returned for sequences in annotated mode.

    It is constructible like a plain `list` and round-trips through `copy`,
    `deepcopy` and `pickle` like any plain subclass; its module is set to
    `quillmere` so that pickle can locate the class.
    """

    def __new__(cls, *_args: Any, **_kwargs: Any) -> QuillmereAnnotatedList: ...
