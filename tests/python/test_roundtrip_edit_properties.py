"""Every edit operation on real texts, judged by the text it writes.

Every corpus file and every valid conformance case that loads_all reads is
edited, each edit on a freshly loaded document, and the written text is
judged by these properties:

- own: every leaf assigned its own value gives the input back byte for
  byte. Two roads, each on one load with every leaf assigned: through the
  parent's view (`view[k] = view[k]`; `doc[i] = doc[i]` for a scalar
  document of a stream, `node.value` for the root of a scalar document) and
  through `node.value = node.value`.
- oneline (corpus): a leaf written on one line, given a new value that fits
  on one line, changes exactly one line, the leaf's own (a leaf with no
  text of its own, an empty value, exactly one line). Each leaf gets a
  value of its own kind (a string with "x" appended, an integer plus one,
  the other boolean, a float plus one; an empty value a string) and one of
  another kind, through the view and through node.value in turn. Large
  files have an even sample of their leaves edited.
- form (corpus): after the edit with a value of its own kind, the leaf
  keeps its form: the style of a string (plain, single- or double-quoted)
  and the base of an integer written with "0x" or "0o".
- operations: item assignment (of a value, of a new key, and of a value
  followed by the replacement of the collection holding it), node.value,
  anchor, comment, comment_before, make_alias and detach, each on nodes of
  every shape the text has (Subject.shapes), with values of every kind
  (VALUES, MULTILINE, NESTED). An edit the document accepts is judged by
  - reload: the text loads (loads_all) as the document's data, and loaded
    on the round-trip road writes the same bytes again;
  - peers: PyYAML and ruamel.yaml read it as quillmere does wherever they
    read the input as quillmere does (peer_failure), on inputs of up to
    PEER_SIZE bytes and PEER_NODES nodes;
  - local: no line outside the entry that holds the edited node changes.
    The entry runs from the line of its key or dash (its properties
    included) to its last line; for comment_before it takes in the comment
    and blank lines right above; for a new key, the whole mapping and the
    comment and blank lines after it; a node inside a flow collection has
    the block entry around that collection for its entry (a comment there
    makes the collection be written anew); an empty value, which has no
    position, the lines between its neighbours with text.
  An edit it refuses with ValueError is judged as below; any other error
  fails every aspect.
- refused: edits the document must refuse (REFUSALS: names YAML cannot
  write or another node holds, an anchor an alias still uses, comments
  with line breaks, an alias to a missing or later anchor or inside the
  node it names, values that cannot be written, an index past the end, a
  key that is not a string, deleting) raise and change nothing: the text,
  the data, the edited node's anchor, tag and comments, and the document's
  anchors are those before.

KNOWN_EDIT_LOSSES names each (property, case) that is let through while it
fails, with the reason; as in test_roundtrip_lossless a listed case that
passes fails the test (unless its reason is a MayPass), and each property
must reach its target share, a case listed as Pending counting as passing
(it is to pass once the writer is mended). Run this file as a script to
print every property's figures and the failures of each case.
"""

import dataclasses
import functools
import math
import sys

import pytest

from conftest import SHARED_DIR  # first: it puts the package on the path
import quillmere as q
from test_document_edit_properties import PEERS, peer_differences, peer_failure
from test_document_properties import same
from test_roundtrip_lossless import (
    Comparison, MayPass, Pending, Text, collection_inputs, in_workers, judge, node_at, root_of, roots, same_line,
    unchecked, view_at)

RT = q.OPT_ROUND_TRIP

# Inputs of up to this size and this many nodes are read by the peers
# after every edit.
PEER_SIZE = 16 * 1024
PEER_NODES = 1500
# The edits of a family on one input load at most about this many bytes
# (but at least MIN_EDITS edits are made): a large file has an even sample
# of the family's edits made.
FAMILY_BYTES = {"oneline": 4 << 20, "operations": 16 << 20, "refused": 8 << 20}
MIN_EDITS = 8
# Inputs of this size and more have all their families measured by one
# worker process, which reads them once.
WHOLE_SIZE = 256 * 1024
ANCHOR = "qm_anchor"
NEW_STRING = "quillmere-edit"
NEW_KEY = "quillmere_new_key"

# Values of every kind, given in turn.
VALUES = [
    "plain", "", " ", "a: b", "a #b", "#c", "- x", "? q", "&x", "*y", "!t", "|", ">", "'q'", '"d"', "%YAML",
    "@at", "{", "]", ",", "yes", "No", "null", "~", "true", "123", "0x1F", "1e3", ".inf", "12:30", "2001-12-14",
    " lead", "trail ", "tab\there", "quote's", "back\\slash", "é ü 中文", "---", "...", "<<", "key:",
    None, True, False, 0, -7, 2 ** 63 - 1, 2 ** 70, 1.5, -0.0, 1e300, math.inf, -math.inf, math.nan,
    [], {}, [1, "two", None], {"k": 1, "l": [True, None]},
]
# Values over several lines, and nested collections.
MULTILINE = ["two\nlines", "ends\n", "\n", " lead\n\ntrail ", "x\n\n", "a: b\n- c\n# d\n", "cr\r\nlf", "é\nü"]
NESTED = [
    {"k": [1, 2]}, [{"a": None, "b": "x\ny"}, [[]], {}], {"a: b": 1, "": 2, "<<": 3, "- x": [None]},
    {"deep": {"er": {"est": ["a", {"b": "c"}]}}}, [[1, [2, [3]]], "s"], {"m": {"n": "multi\nline\n"}},
]
COMMENTS = ["new", "", " lead", "#", "a: b", "- x", "---", "'", "é", "[", "}", "\ttab", None]
HEAD_COMMENTS = ["about", "first\nsecond", "", " x\n\n y", None, "---", "#"]


# ------------------------------------------------------------ nodes


@dataclasses.dataclass
class Spot:
    """A node of an input: where it is, and what it is."""
    document: int
    path: tuple
    value: object
    offset: int
    end: int
    style: str
    is_alias: bool
    anchor: object
    tag: object
    kind: str  # "mapping", "sequence", "scalar" or "alias"
    size: int  # of a collection: how many entries it has
    first_key: object  # of a mapping
    flow_parent: bool  # an item of a flow collection
    first_key_of_item: bool  # the first key of a block mapping that is a block sequence item
    order: int = 0  # its index in document order
    line: int = 0  # the line its text starts on
    first_line: int = 0  # of its text (properties included), or of its entry for an empty value
    last_line: int = 0

    @property
    def collection(self):
        return self.kind in ("mapping", "sequence")

    @property
    def has_text(self):
        return self.end > self.offset

    def alias_name(self, data):
        """The anchor an alias names."""
        return data[self.offset + 1:self.end].decode("utf-8") if self.is_alias else None

    @property
    def merged(self):
        return "<<" in self.path


def kind_of(node):
    return repr(node).removeprefix("QuillmereNode(").removesuffix(")")


class Subject:
    """One input: its text, and a spot for each node that walk() reaches
    (every leaf and the collections above them), in document order."""

    def __init__(self, name, data):
        self.name, self.data = name, data
        self.count = len(q.loads_all(data))
        doc = q.loads(data, option=RT)
        self.text = Text(data, [])  # lines only: the comments need the scalars' spans
        self.spots = []
        self.nodes = {}  # (document, path) -> node, while the spots are made
        self.spots_made = {}
        for document, root in roots(doc, self.count):
            for path, value in root.walk():
                for depth in range(len(path) + 1):
                    if (document, path[:depth]) not in self.nodes:
                        self.spots.append(self.spot(root, document, path[:depth], value))
        del self.nodes, self.spots_made
        self.leaves = [s for s in self.spots if not s.collection]
        self.text = Text(data, [(s.offset, s.end) for s in self.leaves if s.has_text])
        self.place_spots()

    def spot(self, root, document, path, value):
        """The spot of a node whose parent's spot is made (the value is
        that of a leaf)."""
        parent = self.spots_made.get((document, path[:-1])) if path else None
        node = self.nodes[document, path[:-1]][path[-1]] if path else root.node
        self.nodes[document, path] = node
        kind = "alias" if node.is_alias else kind_of(node)
        offset, end, size, first_key = node.offset, node.end_offset, 0, None
        if kind in ("mapping", "sequence"):
            view = view_at(root, path)
            line, column, end_line, end_column = view.range()
            offset = self.text.offset_of(line, column)
            # A range may end on the line after the last one, or before
            # the ":" of an explicit key's empty value.
            lines = self.text.lines
            past = self.text.offset_of(end_line, end_column) if end_line <= len(lines) else len(self.data)
            past += self.data[past:past + 1] == b":"
            end = max(end, past, offset + 1)
            size, value = len(view), None
            first_key = view.keys()[0] if kind == "mapping" and size else None
        grandparent = self.spots_made.get((document, path[:-2])) if len(path) > 1 else None
        first_key_of_item = grandparent is not None and grandparent.kind == "sequence" \
            and grandparent.style == "block" and parent.style == "block" and parent.first_key == path[-1]
        spot = Spot(document, path, value, offset, end, node.style, node.is_alias, node.anchor, node.tag, kind,
                    size, first_key, parent is not None and parent.style == "flow", first_key_of_item)
        spot.order = len(self.spots_made)
        self.spots_made[document, path] = spot
        return spot

    def place_spots(self):
        """Fills in each spot's lines."""
        text = self.text
        for spot in self.spots:
            if spot.has_text:
                spot.line = text.line_of(spot.offset)
                spot.first_line = text.line_of(text.properties_start(spot.offset))
                spot.last_line = text.last_line(spot.offset, spot.end)
        # An empty value: the lines between the leaves with text around it.
        last = {}
        for spot in self.spots:
            if not spot.collection and spot.has_text:
                last[spot.document] = spot.last_line
            elif not spot.has_text:
                spot.first_line = last.get(spot.document, 0)
        first = {}
        for spot in reversed(self.spots):
            if not spot.collection and spot.has_text:
                first[spot.document] = spot.first_line
            elif not spot.has_text:
                spot.last_line = first.get(spot.document, len(text.lines) - 1)
                spot.line = spot.first_line

    def where(self, spot):
        return (f"{spot.path!r}" if spot.path else "the root") + \
            (f" of document {spot.document + 1}" if self.count > 1 else "")

    # -------------------------------------------------------- regions

    def entry(self, spot, head=False):
        """The input lines [low, high) of the entry holding the spot's node
        (see the module's docstring)."""
        outer = spot
        for depth in range(len(spot.path) - 1, -1, -1):
            ancestor = self.find(spot.document, spot.path[:depth])
            if ancestor is not None and ancestor.style == "flow":
                outer = ancestor
        if not outer.has_text:
            return outer.first_line, outer.last_line + 1
        low, text = outer.first_line, self.text
        if not outer.path:
            # A document's root: the "---" line above it too.
            above = next((i for i in range(low - 1, -1, -1) if text.is_content(i)), None)
            if above is not None and text.lines[above].startswith(b"---"):
                low = above
        elif not outer.flow_parent:
            # A node that starts its line, or the value of an explicit key
            # (": value"), belongs to the line of its key or dash above.
            if self.data[text.starts[low]:text.properties_start(outer.offset)].strip(b" \t") in (b"", b":"):
                low = next((i for i in range(low - 1, -1, -1) if text.is_content(i)), low)
        if head:
            while low > 0 and not self.text.is_content(low - 1):
                low -= 1
        return low, outer.last_line + 1

    @functools.cached_property
    def by_path(self):
        return {(s.document, s.path): s for s in self.spots}

    def find(self, document, path):
        return self.by_path.get((document, path))

    # -------------------------------------------------------- shapes

    def shapes(self):
        """(shape, spot) of every shape the input has: its first, middle
        and last leaf with text of its own, and the middle one of its empty
        values, literal or folded scalars, plain or quoted scalars over
        several lines, flow collection items, aliases, anchored nodes,
        tagged nodes, nested collections and nested flow collections; the
        last item of its middle block sequence, the first key of its middle
        mapping that is a block sequence item, and the roots of its first
        and last document. Nothing below a merge key."""
        editable = [s for s in self.leaves if s.has_text and not s.is_alias and not s.merged]
        nested = [s for s in self.spots if s.collection and not s.is_alias and s.path and not s.merged]
        found = []

        def pick(shape, spots):
            if spots:
                found.append((shape, spots[len(spots) // 2]))

        if editable:
            found += [("first leaf", editable[0]), ("last leaf", editable[-1])]
        pick("middle leaf", editable)
        pick("empty value", [s for s in self.leaves if not s.has_text and not s.merged and s.value is None])
        pick("block scalar", [s for s in editable if s.style in ("literal", "folded")])
        pick("multi-line scalar", [s for s in editable if s.style in ("plain", "single", "double")
                                   and s.last_line > s.first_line])
        pick("flow item", [s for s in self.spots if s.flow_parent and not s.merged and not s.is_alias])
        pick("alias", [s for s in self.spots if s.is_alias and not s.merged])
        pick("anchored", [s for s in self.spots if s.anchor is not None and not s.merged])
        pick("tagged", [s for s in self.spots if s.tag is not None and not s.is_alias and not s.merged])
        pick("collection", nested)
        pick("flow collection", [s for s in nested if s.style == "flow"])
        sequences = [s for s in nested if s.kind == "sequence" and s.style == "block" and s.size]
        if sequences:
            sequence = sequences[len(sequences) // 2]
            pick("last item", [self.find(sequence.document, sequence.path + (sequence.size - 1,))])
        pick("first key in an item", [s for s in self.spots if s.first_key_of_item and not s.merged])
        for document in sorted({0, self.count - 1}):
            root = self.find(document, ())
            if root is not None:
                found.append(("root", root))
        return [(shape, spot) for shape, spot in found if spot is not None]


# ------------------------------------------------------------ edits


@dataclasses.dataclass
class Edit:
    family: str
    label: str
    apply: object  # (document) -> None
    regions: list = dataclasses.field(default_factory=list)  # input lines [low, high) it may change
    spot: Spot = None
    same_kind: bool = False  # a oneline edit with a value of the leaf's own kind
    refusal: type = None  # a refused edit: the exception it must raise
    prepare: object = None  # (document) -> None: an edit made first, part of the document the edit is made on


def reach(subject, doc, spot):
    """(root, node) of a spot in a freshly loaded document."""
    root = root_of(doc, subject.count, spot.document)
    return root, node_at(root, spot.path)


def assign(subject, spot, value, road):
    """An edit giving the spot's node `value` through its parent's view
    ("view") or through node.value ("node"), or (road "key") adding the
    key NEW_KEY with `value` to the mapping at the spot."""

    def apply(doc):
        if road == "key":
            view_at(root_of(doc, subject.count, spot.document), spot.path)[NEW_KEY] = value
        elif road == "view" and spot.path:
            root = root_of(doc, subject.count, spot.document)
            view_at(root, spot.path[:-1])[spot.path[-1]] = value
        elif road == "view" and subject.count > 1:
            doc[spot.document] = value
        else:
            reach(subject, doc, spot)[1].value = value
    return apply


def set_attribute(subject, spot, name, value):
    def apply(doc):
        setattr(reach(subject, doc, spot)[1], name, value)
    return apply


def own_value_edit(subject, road):
    """Every leaf of the input assigned its own value, on one load."""

    def apply(doc):
        failures = []
        for spot in subject.leaves:
            try:
                root, node = reach(subject, doc, spot)
                if road == "node" or not spot.path and subject.count == 1:
                    node.value = node.value
                elif spot.path:
                    view = view_at(root, spot.path[:-1])
                    view[spot.path[-1]] = view[spot.path[-1]]
                elif not spot.collection:
                    doc[spot.document] = doc[spot.document]
            except Exception as error:  # noqa: BLE001 - reported with the leaf
                failures.append(f"{subject.where(spot)}: {type(error).__name__}: {error}")
        if failures:
            raise AssertionError(f"{len(failures)} leaves refused their own value, the first {failures[0]}")

    label = "assigning every leaf its own value " + \
        ("through its parent's view" if road == "view" else "through node.value")
    return Edit("own", label, apply)


def own_edits(subject):
    return [own_value_edit(subject, road) for road in ("view", "node")] if subject.leaves else []


def next_value(value):
    """A value of the same kind as `value`, other than it (a string for an
    empty value)."""
    if isinstance(value, bool):
        return not value
    if isinstance(value, int):
        return value + 1
    if isinstance(value, float):
        if not math.isfinite(value) or value + 1 == value:
            return 1.5
        return value + 1
    if isinstance(value, str):
        return value + "x"
    if value is None:
        return NEW_STRING
    return None


ONE_LINE_VALUES = [v for v in VALUES if not isinstance(v, (list, dict))] + ["[x]", "{y}", "ends\\", "  lead"]


def oneline_edits(subject):
    leaves = [s for s in subject.leaves if not s.merged and (not s.has_text or s.line == s.last_line)
              and next_value(s.value) is not None]
    edits = []
    for index, spot in enumerate(leaves):
        roads = ("view", "node") if index % 2 == 0 else ("node", "view")
        other = next(value for k in range(index, index + 3)
                     for value in [ONE_LINE_VALUES[k % len(ONE_LINE_VALUES)]] if not same(value, spot.value))
        for same_kind, value, road in ((True, next_value(spot.value), roads[0]), (False, other, roads[1])):
            label = f"assigning {value!r} to {subject.where(spot)} " + \
                ("through its parent's view" if road == "view" and spot.path else "through node.value")
            edits.append(Edit("oneline", label, assign(subject, spot, value, road), spot=spot,
                              same_kind=same_kind))
    return edits


def operation_edits(subject):
    edits = []
    turn = 0
    anchored = [s for s in subject.leaves if s.has_text and not s.is_alias and not s.merged]
    for shape, spot in subject.shapes():
        where = f"{subject.where(spot)} ({shape})"
        entry = subject.entry(spot)
        parent = subject.find(spot.document, spot.path[:-1]) if spot.path else None

        def add(label, apply, regions=None, prepare=None):
            edits.append(Edit("operations", f"{label} {where}", apply, regions or [entry], spot, prepare=prepare))

        turn += 1
        value = VALUES[turn * 7 % len(VALUES)]
        if spot.path or subject.count > 1:
            add(f"assigning {value!r} through the view to", assign(subject, spot, value, "view"))
        value = VALUES[turn * 11 % len(VALUES)]
        add(f"setting node.value = {value!r} on", assign(subject, spot, value, "node"))
        value = NESTED[turn % len(NESTED)]
        add(f"assigning {value!r} to", assign(subject, spot, value, "view"))
        value = MULTILINE[turn % len(MULTILINE)]
        add(f"assigning {value!r} to", assign(subject, spot, value, "node"))
        if not spot.is_alias:
            add(f"anchoring as &{ANCHOR}", set_attribute(subject, spot, "anchor", ANCHOR))
        value = COMMENTS[turn % len(COMMENTS)]
        add(f"setting the comment {value!r} on", set_attribute(subject, spot, "comment", value))
        value = HEAD_COMMENTS[turn % len(HEAD_COMMENTS)]
        low, high = subject.entry(spot, head=True)
        if spot.first_key_of_item:
            # The first key of a sequence item: above the dash will do.
            low = min(low, subject.entry(parent, head=True)[0])
        add(f"setting the comment before {value!r} on", set_attribute(subject, spot, "comment_before", value),
            [(low, high)])
        if spot.is_alias:
            add("detaching", lambda doc, spot=spot: reach(subject, doc, spot)[1].detach())
        if parent is not None and not parent.is_alias:
            # An edit, then the collection holding it replaced.
            first, then = VALUES[turn * 13 % len(VALUES)], NESTED[(turn + 1) % len(NESTED)]
            add(f"assigning {first!r} and then {then!r} to the collection holding",
                assign(subject, parent, then, "view"), [subject.entry(parent)],
                prepare=assign(subject, spot, first, "view"))
        mapping = spot if spot.kind == "mapping" else parent if parent is not None and parent.kind == "mapping" \
            else None
        if mapping is not None and not mapping.merged:
            value = (VALUES + NESTED + MULTILINE)[turn * 5 % (len(VALUES) + len(NESTED) + len(MULTILINE))]
            low, high = subject.entry(mapping)
            add(f"adding the key {NEW_KEY!r}: {value!r} to the mapping of",
                assign(subject, mapping, value, "key"), [(low, subject.text.next_content(high))])
        earlier = [s for s in anchored if s.document == spot.document and s.order < spot.order
                   and spot.path[:len(s.path)] != s.path and (s.end <= spot.offset or not spot.has_text)]
        if earlier and spot.path:
            first = earlier[0]
            add(f"making an alias of {subject.where(first)} out of",
                alias_of(subject, spot, first.anchor or ANCHOR), sorted([subject.entry(first), entry]),
                prepare=None if first.anchor else set_attribute(subject, first, "anchor", ANCHOR))
    return edits


# ------------------------------------------------------------ refusals


class Cycle(list):
    """A list that holds itself."""

    def __init__(self):
        super().__init__([1])
        self.append(self)


def deep(levels):
    value = "leaf"
    for _ in range(levels):
        value = [value]
    return value


def attribute(name, value):
    return lambda subject, spot: set_attribute(subject, spot, name, value)


def given(value, road="view"):
    return lambda subject, spot: assign(subject, spot, value, road)


# (label, the exception it must raise, (subject, spot) -> the edit, None
# where the spot does not take it, or (edit, an accepted edit made first)).
REFUSALS = [
    ("an empty anchor", ValueError, attribute("anchor", "")),
    *[(f"the anchor {name!r}", ValueError, attribute("anchor", name))
      for name in ("a b", "x,y", "[", "a\nb", "\x01")],
    ("an anchor another node holds", ValueError, lambda subject, spot: taken_anchor(subject, spot)),
    ("removing an anchor an alias uses", ValueError, lambda subject, spot: removing_used_anchor(subject, spot)),
    ("replacing a node that holds an anchor an alias outside it uses", ValueError,
     lambda subject, spot: replacing_used_anchor(subject, spot)),
    *[(f"the comment {text!r}", ValueError, attribute("comment", text)) for text in ("a\nb", "a\rb", "\x00")],
    *[(f"the comment before {text!r}", ValueError, attribute("comment_before", text))
      for text in ("a\rb", "\x07")],
    ("an alias of a missing anchor", ValueError, lambda subject, spot: alias_of(subject, spot, "qm_missing")),
    ("an alias of a later anchor", ValueError, lambda subject, spot: later_alias(subject, spot)),
    ("an alias inside the node it names", ValueError, lambda subject, spot: inner_alias(subject, spot)),
    ("the value object()", TypeError, given(object(), "node")),
    ("a list ending in object()", TypeError, given([1, "a", object()])),
    ("a mapping ending in object()", TypeError, given({"a": {"b": 1}, "c": object()})),
    ("a list that holds itself", ValueError, given(Cycle(), "node")),
    ("a list 1,100 levels deep", ValueError, given(deep(1100))),
    ("an item past the end", IndexError, lambda subject, spot: past_the_end(subject, spot)),
    ("a key that is not a string", TypeError, lambda subject, spot: integer_key(subject, spot)),
    ("deleting", NotImplementedError, lambda subject, spot: delete(subject, spot)),
]


def taken_anchor(subject, spot):
    names = [s.anchor for s in subject.spots
             if s.anchor not in (None, spot.anchor) and s.document == spot.document]
    return set_attribute(subject, spot, "anchor", names[0]) if names else None


def removing_used_anchor(subject, spot):
    return set_attribute(subject, spot, "anchor", None) if used_anchor(subject, spot) else None


def replacing_used_anchor(subject, spot):
    inner = [s for s in subject.spots if s.document == spot.document and len(s.path) > len(spot.path)
             and s.path[:len(spot.path)] == spot.path]
    return assign(subject, spot, 1, "node") if any(used_anchor(subject, s, spot) for s in inner) else None


def used_anchor(subject, spot, outside=None):
    """Whether an alias outside the spot (outside the spot `outside`)
    uses its anchor, which no other node of the document defines."""
    if spot.anchor is None:
        return False
    outside = outside or spot
    names = [s.anchor for s in subject.spots if s.document == spot.document]
    return names.count(spot.anchor) == 1 and any(
        s.alias_name(subject.data) == spot.anchor and s.document == spot.document
        and s.path[:len(outside.path)] != outside.path for s in subject.spots)


def alias_of(subject, spot, name):
    if not spot.path:
        return None

    def apply(doc):
        reach(subject, doc, spot)[1].make_alias(name)
    return apply


def later_alias(subject, spot):
    later = [s for s in subject.spots if s.anchor is not None and s.document == spot.document
             and s.offset > spot.end]
    return alias_of(subject, spot, later[0].anchor) if later else None


def inner_alias(subject, spot):
    """An alias made inside the collection `spot`, of its own anchor."""
    if not spot.collection or spot.is_alias:
        return None
    inner = [s for s in subject.spots if s.document == spot.document and len(s.path) > len(spot.path)
             and s.path[:len(spot.path)] == spot.path and not s.merged]
    if not inner:
        return None

    def apply(doc):
        reach(subject, doc, inner[-1])[1].make_alias(spot.anchor or ANCHOR)
    return apply, None if spot.anchor is not None else set_attribute(subject, spot, "anchor", ANCHOR)


def past_the_end(subject, spot):
    if spot.kind != "sequence":
        return None

    def apply(doc):
        view_at(root_of(doc, subject.count, spot.document), spot.path)[spot.size] = 1
    return apply


def integer_key(subject, spot):
    if spot.kind != "mapping":
        return None

    def apply(doc):
        view_at(root_of(doc, subject.count, spot.document), spot.path)[1] = "x"
    return apply


def delete(subject, spot):
    if not spot.path:
        return None

    def apply(doc):
        del view_at(root_of(doc, subject.count, spot.document), spot.path[:-1])[spot.path[-1]]
    return apply


def refused_edits(subject):
    spots = [(shape, spot) for shape, spot in subject.shapes()
             if shape in ("middle leaf", "collection", "root", "anchored")]
    edits = []
    for label, error, make in REFUSALS:
        for shape, spot in spots:
            apply = make(subject, spot)
            if apply is not None:
                # An edit given with a preparing edit: (apply, prepare).
                apply, prepare = apply if isinstance(apply, tuple) else (apply, None)
                edits.append(Edit("refused", f"{label} on {subject.where(spot)} ({shape})", apply,
                                  spot=spot, refusal=error, prepare=prepare))
                break
    return edits


FAMILIES = {"own": own_edits, "oneline": oneline_edits, "operations": operation_edits, "refused": refused_edits}


# ------------------------------------------------------------ outcomes


def state(doc, subject, spot, whole=True):
    """What a refused edit must leave as it was: the text and the data
    (when `whole`), the spot's node's attributes and the document's
    anchors."""
    attributes = None
    if spot is not None:
        try:
            node = reach(subject, doc, spot)[1]
            attributes = (node.anchor, node.tag, node.comment, node.comment_before, node.is_alias)
        except Exception as error:  # noqa: BLE001 - a handle that no longer reaches the node
            attributes = f"{type(error).__name__}: {error}"
    text, data = (doc.to_yaml(), doc.to_dict()) if whole else (None, None)
    return text, data, attributes, sorted(doc.anchors)


def unchanged(before, after):
    return before[0] == after[0] and same(before[1], after[1]) and before[2:] == after[2:]


class Judge:
    """Runs edits on one input and says which aspects each fails."""

    def __init__(self, subject):
        self.subject = subject
        self.lines = subject.data.splitlines(keepends=True)
        self.inherent = None
        self.fresh = None

    def state_before(self, spot, prepare=None):
        """The state of a freshly loaded document (prepared)."""
        doc = q.loads(self.subject.data, option=RT)
        if prepare is not None:
            prepare(doc)
            return state(doc, self.subject, spot)
        if self.fresh is None:
            self.fresh = state(doc, self.subject, None)[:2]
        return self.fresh + state(doc, self.subject, spot, whole=False)[2:]

    def peers_of_input(self):
        if self.inherent is None:
            self.inherent = {reader.name: peer_differences(self.subject.data, reader) for reader in PEERS}
        return self.inherent

    def run(self, edit):
        """{aspect: failure message} of the aspects the edit fails."""
        subject = self.subject
        doc = q.loads(subject.data, option=RT)
        if edit.prepare is not None:
            try:
                edit.prepare(doc)
            except ValueError:
                return {}  # the edit made first is refused: nothing to judge
        if edit.family == "refused":
            return self.refusal(doc, edit)
        try:
            edit.apply(doc)
            out = doc.to_yaml()
            data = doc.to_dict()
        except ValueError as error:
            if edit.family == "operations":
                before = self.state_before(edit.spot, edit.prepare)
                return {} if unchanged(before, state(doc, subject, edit.spot)) else {
                    "refused": f"{edit.label} was refused ({error}) but changed the document"}
            return {edit.family: f"{edit.label}: ValueError: {error}"}
        except Exception as error:  # noqa: BLE001 - every aspect fails with it
            message = f"{edit.label}: {type(error).__name__}: {error}"
            return dict.fromkeys(("own", "oneline", "form", "reload", "peers", "local"), message)
        comparison = Comparison(self.lines, out.splitlines(keepends=True))
        if edit.family == "own":
            return {} if out == subject.data else {"own": f"{edit.label} changed the text:\n{comparison.diff()}"}
        if edit.family == "oneline":
            return self.oneline(edit, out, comparison)
        failures = {}
        reload = self.reload(out, data)
        if reload:
            failures["reload"] = f"after {edit.label} {reload}\n{comparison.diff()}"
        if len(subject.data) <= PEER_SIZE and len(subject.spots) <= PEER_NODES:
            failure = peer_failure(out, subject.data, data, self.peers_of_input())
            if failure:
                failures["peers"] = f"after {edit.label} {failure}\n{comparison.diff()}"
        if not comparison.keeps_all_but(edit.regions):
            allowed = " and ".join(f"lines {low + 1}-{high}" for low, high in edit.regions)
            failures["local"] = f"{edit.label} changed lines outside {allowed}:\n" \
                                f"{comparison.diff(edit.regions[0][0])}"
        return failures

    def reload(self, out, data):
        try:
            reloaded = q.loads_all(out)
            again = q.loads(out, option=RT)
        except q.QuillmereError as error:
            return f"the text does not load: {error}"
        if not same(reloaded, [data] if self.subject.count == 1 else data):
            return "the text loads as other data"
        if again.to_yaml() != out:
            return "the text, loaded again, writes other bytes"
        return None

    def oneline(self, edit, out, comparison):
        spot, lines = edit.spot, self.lines
        after = out.splitlines(keepends=True)
        changed = [i for i, (a, b) in enumerate(zip(lines, after)) if not same_line(a, b)]
        wanted = [spot.line] if spot.has_text else changed[:1]
        failures = {}
        if len(after) != len(lines) or len(changed) != 1 or changed != wanted:
            where = f"line {spot.line + 1}" if spot.has_text else "one line"
            failures["oneline"] = f"{edit.label} changed more than {where}:\n" \
                                  f"{comparison.diff(changed[0] if changed else None)}"
        if edit.same_kind:
            form = self.form(edit, out)
            if form:
                failures["form"] = form
        return failures

    def form(self, edit, out):
        spot = edit.spot
        if not spot.has_text or spot.is_alias:
            return None
        source = self.subject.data[spot.offset:spot.end]
        prefix = source.lstrip(b"+-")[:2].lower() if isinstance(spot.value, int) else b""
        if not isinstance(spot.value, str) and prefix not in (b"0x", b"0o"):
            return None
        try:
            node = reach(self.subject, q.loads(out, option=RT), spot)[1]
        except Exception as error:  # noqa: BLE001 - the text or the path is lost
            return f"after {edit.label} the leaf cannot be read: {type(error).__name__}: {error}"
        written = out[node.offset:node.end_offset]
        if isinstance(spot.value, str) and node.style != spot.style:
            return f"{edit.label} wrote a {spot.style} string as {node.style}: {source!r} -> {written!r}"
        if prefix and written.lstrip(b"+-")[:2].lower() != prefix:
            return f"{edit.label} lost the base of {source!r}: {written!r}"
        return None

    def refusal(self, doc, edit):
        before = self.state_before(edit.spot, edit.prepare)
        try:
            edit.apply(doc)
        except edit.refusal as error:
            after = state(doc, self.subject, edit.spot)
            if not unchanged(before, after):
                changed = [name for name, a, b in zip(("the text", "the data", "the node", "the anchors"),
                                                      before, after) if not same(a, b)]
                return {"refused": f"{edit.label} was refused ({type(error).__name__}: {error}) but changed "
                                   f"{', '.join(changed)}"}
            return {}
        except Exception as error:  # noqa: BLE001 - the wrong refusal
            return {"refused": f"{edit.label} raised {type(error).__name__}: {error}, "
                               f"not {edit.refusal.__name__}"}
        return {"refused": f"{edit.label} was accepted"}


# ------------------------------------------------------------ measuring


# property -> (the edit families it judges, what a pass means)
PROPERTIES = {
    "own": (("own",), "assigning every leaf its own value gives the input back"),
    "oneline": (("oneline",), "a one-line leaf given a one-line value changes exactly one line"),
    "form": (("oneline",), "a leaf given a value of its kind keeps its form"),
    "reload": (("operations",), "every operation's text loads as the document's data and writes itself again"),
    "peers": (("operations",), "PyYAML and ruamel.yaml read every operation's text as quillmere does"),
    "local": (("operations",), "every operation changes only the lines of the entry it edits"),
    "refused": (("refused", "operations"), "a refused edit changes nothing"),
}

# (property, collection, share of measured cases that must pass, a Pending
# case counted as passing; None: every failing case must be listed).
CHECKS = [
    ("own", "corpus", 1.0),
    ("own", "suite", 0.98),
    ("oneline", "corpus", 1.0),
    ("form", "corpus", 1.0),
    ("reload", "corpus", None),
    ("reload", "suite", None),
    ("peers", "corpus", None),
    ("peers", "suite", None),
    ("local", "corpus", None),
    ("local", "suite", None),
    ("refused", "corpus", None),
    ("refused", "suite", None),
]

# The families each collection is measured with.
COLLECTION_FAMILIES = {"corpus": tuple(FAMILIES), "suite": ("own", "operations", "refused")}

# Why the listed cases fail today. Each Pending one is to pass once the
# writer is mended: an assignment equal to the current value changes
# nothing, a replaced scalar keeps its form, and no edit writes more than
# the entry that holds it.
PLAIN_QUESTION_MARK = MayPass("PyYAML refuses an anchor before a plain scalar that starts with '?' in a flow "
                              "sequence ([&a ?x]), which YAML reads as the string '?x'")
HEAD_COMMENT = Pending("a comment before replaces a comment outside the entry (a head comment above '---', "
                       "the comment of the entry or document before)")
TAB_LINE = Pending("a value given a text that is not plain, or a comment, before a blank line holding a tab: "
                   "readers of YAML 1.1 take that line only inside a plain scalar, so the document is written "
                   "anew, the line empty")
REWRITTEN = Pending("the splicer gives up and writes more than the edited entry anew (a replaced root's "
                    "'---' and '...', explicit keys, flow entries or multi-line scalars around it, a "
                    "tab-only line after it)")

# (property, case name) -> reason.
KNOWN_EDIT_LOSSES: dict[tuple[str, str], str] = {
    ("peers", "HM87/01"): PLAIN_QUESTION_MARK,
    ("local", "A2M4"): HEAD_COMMENT,
    ("local", "DK95/04"): TAB_LINE,
    ("local", "DK95/05"): TAB_LINE,
    ("local", "W42U"): HEAD_COMMENT,
    ("local", "5WE3"): HEAD_COMMENT,
    ("local", "6HB6"): HEAD_COMMENT,
    ("local", "6ZKB"): HEAD_COMMENT,
    ("local", "JTV5"): HEAD_COMMENT,
    ("local", "RZP5"): HEAD_COMMENT,
    ("local", "XW4D"): HEAD_COMMENT,
    ("local", "ansible-for-devops/kube-flannel-vagrant.yml"): HEAD_COMMENT,
    ("local", "argo-cd/redis-ha__upstream.yaml"): HEAD_COMMENT,
    ("local", "F8F9"): REWRITTEN,
    ("local", "JEF9/02"): REWRITTEN,
    ("local", "L24T/01"): REWRITTEN,
    ("local", "T26H"): REWRITTEN,
}


@functools.cache
def subject_of(collection, index):
    name, data = collection_inputs(collection)[index]
    return Subject(name, data)


@functools.cache
def edits_of(collection, index, family):
    """The family's edits of the input, an even sample of them for a large
    input."""
    subject = subject_of(collection, index)
    edits = FAMILIES[family](subject)
    if family in FAMILY_BYTES:
        limit = max(MIN_EDITS, FAMILY_BYTES[family] // max(len(subject.data), 1))
        if len(edits) > limit:
            edits = [edits[i * len(edits) // limit] for i in range(limit)]
    return edits


def measure_families(task):
    """(name, {family: outcomes}) of one input's edits of the given
    families: the work of one worker process."""
    collection, index, families = task
    subject = subject_of(collection, index)
    judge_ = Judge(subject)
    return subject.name, {family: [(edit.label, judge_.run(edit))
                                   for edit in edits_of(collection, index, family)] for family in families}


@functools.cache
def collection_outcomes(collection):
    """{case name: {family: [(label, failures)]}} of every input of the
    collection, measured in forked worker processes (in this one where fork
    is not to be had), the largest inputs first."""
    inputs = collection_inputs(collection)
    families = COLLECTION_FAMILIES[collection]
    order = sorted(range(len(inputs)), key=lambda index: -len(inputs[index][1]))
    tasks = [(collection, index, group) for index in order
             for group in ([families] if len(inputs[index][1]) >= WHOLE_SIZE else [(f,) for f in families])]
    results = {name: {} for name, _ in inputs}
    for name, outcomes in in_workers(measure_families, tasks):
        results[name].update(outcomes)
    return results


def measure(prop, collection):
    """{case name: failure messages} of the cases the property measures
    (those with at least one edit of its families); an empty list is a
    pass."""
    families = PROPERTIES[prop][0]
    results = {}
    for name, outcomes in collection_outcomes(collection).items():
        edits = [edit for family in families for edit in outcomes.get(family, [])]
        if edits:
            results[name] = [failures[prop] for _, failures in edits if prop in failures]
    return results


@pytest.mark.parametrize("prop, collection, target", CHECKS, ids=[f"{p}-{c}" for p, c, _ in CHECKS])
def test_edits_are_written_exactly(prop, collection, target):
    if not collection_inputs(collection):
        pytest.skip(f"no {collection} inputs under {SHARED_DIR}")
    if prop == "peers" and len(PEERS) < 2:
        pytest.skip("PyYAML (with libyaml) and ruamel.yaml are not both installed")
    line, *problems = judge(prop, collection, measure(prop, collection), target, KNOWN_EDIT_LOSSES,
                            PROPERTIES[prop][1])
    print(line)
    assert not problems, "\n".join([line, *problems])


def test_every_known_edit_loss_names_a_checked_property_and_case():
    assert not unchecked(KNOWN_EDIT_LOSSES, CHECKS)


if __name__ == "__main__":
    shown = sys.argv[1:] or list(PROPERTIES)
    for collection in ("corpus", "suite"):
        for prop in shown:
            if (prop, collection) not in {(p, c) for p, c, _ in CHECKS}:
                continue
            results = measure(prop, collection)
            print(judge(prop, collection, results, None, {}, "")[0])
            for name, failures in results.items():
                if failures:
                    print(f"  {name}: {len(failures)} failing edit(s); {failures[0]}")
