"""Edited round-trip documents are written as their source text with only
the edited places written anew: every byte an edit did not change comes
back as it stood."""

import pytest

import _quillmere as q

RT = q.OPT_ROUND_TRIP


def set_item(*path_and_value):
    *path, value = path_and_value

    def edit(doc):
        view = doc
        for step in path[:-1]:
            view = view[step]
        view[path[-1]] = value
    return edit


def on_node(path, attribute, value):
    def edit(doc):
        node = doc.node
        for step in path:
            node = node[step]
        setattr(node, attribute, value)
    edit.path, edit.attribute, edit.value = path, attribute, value
    return edit


def alias(path, name):
    def edit(doc):
        node = doc.node
        for step in path:
            node = node[step]
        node.make_alias(name)
    return edit


CASES = [
    # A value keeps the padding before it and the comment after it.
    ("web:    8080   # public\ndb: x\n", set_item("web", 9090), "web:    9090   # public\ndb: x\n"),
    # Comments elsewhere keep their own text and column, blank lines stay.
    ("## @param a  \na: 1\n\n#x\nb: 2  #  two\n", set_item("a", 2),
     "## @param a  \na: 2\n\n#x\nb: 2  #  two\n"),
    # Line breaks of the source, for the new lines too.
    ("a: 1\r\nb: 2\r\n", set_item("c", {"x": 1}), "a: 1\r\nb: 2\r\nc:\r\n  x: 1\r\n"),
    # New entries at the indentation of the mapping they go into.
    ("db:\n    host: a\n    port: 1\nweb: 2\n", set_item("db", "user", "admin"),
     "db:\n    host: a\n    port: 1\n    user: admin\nweb: 2\n"),
    ("- name: x\n  run: y\n", set_item(0, "env", "z"), "- name: x\n  run: y\n  env: z\n"),
    # After a block scalar that ends the mapping, and at the end of a text
    # without a final line break.
    ("a: |\n  x\n\nb: 1\n", set_item("c", 2), "a: |\n  x\n\nb: 1\nc: 2\n"),
    ("s:\n  k: |+\n    x\n\nt: 1\n", set_item("s", "m", 2), "s:\n  k: |+\n    x\n\n  m: 2\nt: 1\n"),
    ("a: 1", set_item("b", 2), "a: 1\nb: 2"),
    # A multi-line scalar stays as it was when its neighbour changes, and
    # becomes one line when it is the one assigned.
    ("d: one\n  two\nx: 1\n", set_item("x", 2), "d: one\n  two\nx: 2\n"),
    ("d: one\n  two\nx: 1\n", set_item("d", "z"), "d: z\nx: 1\n"),
    # A block value replaced: its lines go, the blank line after it stays.
    ("a: |\n  x\n\nb: 1\n", set_item("a", 5), "a: 5\n\nb: 1\n"),
    ("a:\n  x: 1\n  y: 2\nb: 1\n", set_item("a", [1]), "a:\n- 1\nb: 1\n"),
    ("a: 1  # c\nb: 2\n", set_item("a", {"x": 1}), "a:  # c\n  x: 1\nb: 2\n"),
    # Sequence items.
    ("- a  # one\n- b\n", set_item(1, "c"), "- a  # one\n- c\n"),
    ("- a\n- b\n", set_item(0, {"k": 1, "l": 2}), "- k: 1\n  l: 2\n- b\n"),
    # Flow collections: an item written in its place, an entry added before
    # the closing brace.
    ("l: [1, 2, 3]  # c\n", set_item("l", 1, "x"), "l: [1, x, 3]  # c\n"),
    ("m: { a: 1 }\n", set_item("m", "b", 2), "m: { a: 1, b: 2 }\n"),
    ("m: {}\n", set_item("m", "b", 2), "m: {b: 2}\n"),
    # A value with nothing after its ":".
    ("a:\nb: 1\n", set_item("a", 5), "a: 5\nb: 1\n"),
    ("a:  # c\nb: 1\n", set_item("a", {"x": 1}), "a:  # c\n  x: 1\nb: 1\n"),
    # Comments set from Python.
    ("a: 1    # old\nb: 2\n", on_node(["a"], "comment", "new"), "a: 1    # new\nb: 2\n"),
    ("a: 1\nb: 2\n", on_node(["a"], "comment", "new"), "a: 1 # new\nb: 2\n"),
    ("a: 1  # old\nb: 2\n", on_node(["a"], "comment", None), "a: 1\nb: 2\n"),
    ("a: |  # old\n  x\n", on_node(["a"], "comment", "new"), "a: |  # new\n  x\n"),
    ("a: 1\nb: 2\n", on_node(["b"], "comment_before", "about b\nsecond"),
     "a: 1\n# about b\n# second\nb: 2\n"),
    ("a: 1\n\n# old\n  # older\nb: 2\n", on_node(["b"], "comment_before", "new"), "a: 1\n\n# new\nb: 2\n"),
    ("x:\n  a: 1\n", on_node(["x", "a"], "comment_before", "first"), "x:\n  # first\n  a: 1\n"),
    # The comment behind "x:" is the mapping's own (its comment): it stays.
    ("x:   # on the key line\n  a: 1\n", on_node(["x", "a"], "comment_before", "first"),
     "x:   # on the key line\n  # first\n  a: 1\n"),
    ("# top\n--- |\n  text\n", on_node([], "comment_before", None), "--- |\n  text\n"),
    # Anchors and aliases.
    ("a: 1\nb: 2\n", on_node(["a"], "anchor", "n"), "a: &n 1\nb: 2\n"),
    ("a:\n  x: 1\n", on_node(["a"], "anchor", "n"), "a: &n\n  x: 1\n"),
    ("a: &old  # c\n  x: 1\n", on_node(["a"], "anchor", "n"), "a: &n  # c\n  x: 1\n"),
    ("a: &n 1\nb: 2\n", on_node(["a"], "anchor", None), "a: 1\nb: 2\n"),
    ("a: &n 1\nb: 2  # c\n", alias(["b"], "n"), "a: &n 1\nb: *n  # c\n"),
    # Markers, directives and the lines around them stay.
    ("%YAML 1.2\n# c\n--- # start\n[1, 2]\n...\n", on_node([], "value", {"a": 1}),
     "%YAML 1.2\n# c\n--- # start\na: 1\n...\n"),
    ("--- text  # c\n", on_node([], "value", {"a": 1}), "---   # c\na: 1\n"),
    ("--- text\n", on_node([], "value", {"a": 1}), "---\na: 1\n"),
    ("a:  # c\nb: 1\n", set_item("a", 5), "a: 5  # c\nb: 1\n"),
    # A document replaced whole keeps the comments around it, as a value
    # does: a file's opening comment lines above its first document stay.
    ("a: 1\n---\n# about b\nb: 2\n...\n", set_item(1, {"b": 3}), "a: 1\n---\n# about b\nb: 3\n...\n"),
    ("t # note\n...\n0\n", set_item(0, 5), "5 # note\n...\n0\n"),
    ("- debug:  # noqa name[missing]\n    msg: x\n- y\n", set_item(1, "z"),
     "- debug:  # noqa name[missing]\n    msg: x\n- z\n"),
    # A change that cannot be written inside a flow collection writes that
    # collection anew where it stands; the rest stays.
    ("a: [1, 2]\nb: 3   # keep\n", on_node(["a", 0], "comment", "c"), "a: [\n    1, # c\n    2\n  ]\nb: 3   # keep\n"),
    # Edits that were once accepted and then written as other data, as a
    # text that does not load, or not at all.
    ("a: &x 1\nb:\n", alias(["b"], "x"), "a: &x 1\nb: *x\n"),
    ("a: &x 1\nf: {b: }\n", alias(["f", "b"], "x"), "a: &x 1\nf: {b: *x }\n"),
    ("a: &x 1\n? b\n", alias(["b"], "x"), "a: &x 1\n? b\n: *x\n"),
    ("[1.2.3.4, 001:db8::]\n", set_item(1, "001:db8:", 5), "[1.2.3.4, 001:db8:: 5]\n"),
    ("a: |\n  x", set_item("a", "new\n"), "a: |\n  new\n"),
    ("foo: |-\n bar", set_item("foo", "\n"), "foo: |+\n\n"),
    ("[a: b, c: d]\n", on_node([0], "anchor", "y"), "[&y {a: b}, c: d]\n"),
    ("key: &anchor\n !!map\n  a: b\n", on_node(["key"], "anchor", "z"), "key: !!map &z\n  a: b\n"),
    (" - a\n - b\n", on_node([], "anchor", "x"), "&x\n - a\n - b\n"),
    ("\ufeffa: 1\n", on_node([], "anchor", "x"), "\ufeff&x\na: 1\n"),
    ("\ufeffa: 1\n", on_node(["a"], "comment_before", "hi"), "\ufeff# hi\na: 1\n"),
    ("\t[\n\t]\n", on_node([], "value", 5), "5\n"),
    ("{a: }\n", set_item("b", 1), "{a: , b: 1 }\n"),
    ("a: x\n \t#c\n", set_item("b", "x: y"), 'a: x\nb: "x: y"\n \t#c\n'),
    ("foo: 1\n\t\nbar: 2\n", set_item("foo", 2), "foo: 2\n\t\nbar: 2\n"),
    ("--- |+\n ab\n...\n", on_node([], "value", [1]), "---\n- 1\n...\n"),
    ("a:\nb: [ 1 ]\n", on_node(["a"], "anchor", "n"), "a: &n null\nb: [ 1 ]\n"),
    ("a:  # c\nb: [ 1 ]\n", on_node(["a"], "comment", "n"), "a: null # n\nb: [ 1 ]\n"),
    ("? &a a\n: &b b\n: *a\n", set_item("a", {"k": 1}), "? &a a\n: &b\n  k: 1\n: *a\n"),
    ("- { single line, a: b}\n- { multi\n  line, a: b}\n", set_item(1, "multi line", {"k": 1}),
     "- { single line, a: b}\n- { ? multi\n  line: {k: 1}, a: b}\n"),
    ('!!str &a1 "foo":\n  !!str bar\n&a2 baz : *a1\n', on_node(["foo"], "value", None),
     '!!str &a1 "foo": null\n&a2 baz : *a1\n'),
    ("# auto\n---\n# source\nk: 1\n", on_node(["k"], "comment_before", "new"), "---\n# new\nk: 1\n"),
    # Comments that were accepted and never written: each goes where reading
    # the text back finds it on the same node.
    ("- a\n# old\n- c\n", on_node([1], "comment_before", "new"), "- a\n# new\n- c\n"),
    ("- f: 1\n", on_node([0, "f"], "comment_before", "new"), "-\n  # new\n  f: 1\n"),
    # Inside braces the lines above the first key are the key's own.
    ("- {a: 1}\n", on_node([0, "a"], "comment_before", "q"), "- {\n    # q\n    a: 1\n  }\n"),
    ("a: {x: 1, y: 2}\n", on_node(["a", "x"], "comment_before", "new"), "a: {\n    # new\n    x: 1,\n    y: 2\n  }\n"),
    ("a: {\n  # old\n  x: 1}\n", on_node(["a", "x"], "comment_before", "new"), "a: {\n    # new\n    x: 1\n  }\n"),
    ("- - a\n", on_node([0, 0], "comment", "new"), "- - a # new\n"),
    ('a: "x\n  y"\nb: 1\n', on_node(["a"], "comment", "c"), 'a: "x y" # c\nb: 1\n'),
    ("a: | # old\n  t\nb: 2\n", on_node(["a"], "comment", None), "a: |\n  t\nb: 2\n"),
    ("a: 1\r\nb:   [ 1 ]\r\n", on_node([], "comment", "x"), "# x\r\na: 1\r\nb:   [ 1 ]\r\n"),
    ("a: 1\n:\n", on_node([], "value", 5), "5\n"),
    ("? - s\n: # c\n", set_item("new", 1), "? - s\n: # c\nnew: 1\n"),
    ("[ {a: b}: c ]\n", on_node([0], "anchor", "n"), "[ &n {{a: b}: c} ]\n"),
    ("{k: ! x}\n", on_node(["k"], "value", None), "{k: ! }\n"),
    ("- 1\n- 2", on_node([0], "comment_before", "h"), "-\n  # h\n  1\n- 2"),
    ("? a\n? c\n: d\n", set_item("a", 1), "? a\n: 1\n? c\n: d\n"),
    ("-\n- b\n", on_node([0], "comment_before", "h"), "-\n  # h\n  null\n- b\n"),
    # A block collection that is an item has no line of its own for an
    # inline comment: it goes on a line below the dash.
    ("- a: 1\n", on_node([0], "comment", "c"), "-\n  # c\n  a: 1\n"),
    ("- - 1\n", on_node([0], "comment", "c"), "-\n  # c\n  - 1\n"),
    # Comment lines below a dash start where the item's content stands,
    # which keeps its column and its lines.
    ("-   repo: x\n    rev: 1\n- c\n", on_node([0, "repo"], "comment_before", "h"),
     "-\n    # h\n    repo: x\n    rev: 1\n- c\n"),
    ("k:\n  - &x a\n  - b\n", on_node(["k", 0], "comment_before", "h"), "k:\n  -\n    # h\n    &x a\n  - b\n"),
    # A comment set below a new value inside brackets is written, with the
    # collection around it over several lines.
    ("{a: 1, b: x}\n", lambda doc: (doc.__setitem__("a", [1, "t"]), setattr(doc.node["a"][1], "comment", "c")),
     "{\n  a: [\n    1,\n    t # c\n  ],\n  b: x\n}\n"),
    # An empty value of a pair in a flow sequence has no place of its own:
    # the pair is written anew.
    ("[foo: \n]\n", on_node([0, "foo"], "anchor", "n"), "[{foo: &n null} \n]\n"),
    # A tag with no content ends with itself: the comment lines after it
    # are the next node's.
    ("- !!str\n-\n  a: 1\n", on_node([1], "comment_before", "h"), "- !!str\n# h\n-\n  a: 1\n"),
    # The data a merge key brings in, merged sources of its own included,
    # assigned back changes nothing.
    ("a: &a {x: 1}\nd: &d\n  <<: *a\n  y: 2\ns:\n  <<: *d\n  z: 3\n",
     lambda doc: doc["s"].__setitem__("<<", doc["s"]["<<"]),
     "a: &a {x: 1}\nd: &d\n  <<: *a\n  y: 2\ns:\n  <<: *d\n  z: 3\n"),
    ("a: &a {x: 1}\ns:\n  <<: *a\n  z: 3\n", lambda doc: doc.__setitem__("s", {"z": 3, "x": 1}),
     "a: &a {x: 1}\ns:\n  <<: *a\n  z: 3\n"),
    # A tag with no content ends its line: its comment goes behind it.
    ("!g\n\n", on_node([], "comment", "c"), "!g # c\n\n"),
    # A root replaced after its last value was takes in that value's old
    # empty last item too.
    ("one:\n- 2\n-\n", lambda doc: (doc.__setitem__("one", [1]), setattr(doc.node, "value", [2])), "- 2\n"),
    ("one:\n- 2\n-\n", lambda doc: (doc.__setitem__("one", "x"), setattr(doc.node, "value", {"z": 1})), "z: 1\n"),
    # A root written anew takes its comment on a line above it too.
    ("- a\n", lambda doc: (setattr(doc.node, "value", [{}, 1]), setattr(doc.node, "comment", "c")),
     "# c\n- {}\n- 1\n"),
    # A root's comment goes above its entries, a new one among them too.
    ("a: 1\n", lambda doc: (doc.__setitem__("new", 2), setattr(doc.node, "comment", "c")), "# c\na: 1\nnew: 2\n"),
    # A flow collection written over several lines has its comment behind
    # its opening bracket. A comment line between a key and its value is the
    # value's, and stays below the key.
    ('---\n{ "foo" # c\n  :bar }\n', on_node([], "comment", "x"), '---\n{ # x\n  "foo":\n    # c\n    bar\n}\n'),
    ("x: {a: {b: 1, c: 2}, d: 3}\n", on_node(["x", "a", "b"], "comment_before", "note"),
     "x: {\n    a: {\n      # note\n      b: 1,\n      c: 2\n    },\n    d: 3\n  }\n"),
    # A mapping whose last key is a "?" sequence ending in an empty item
    # reaches past that item's dash, also after a key was added.
    ("?\n- ?\n-\n", set_item("new", "k: v"), '?\n- ?\n-\nnew: "k: v"\n'),
    # The first item of a sequence that begins below its parent's dash has
    # its comment lines below its own dash: above it they are the sequence's.
    ("-\n  - a: 1\n  - b\n", on_node([0, 0], "comment_before", "c"), "-\n  -\n    # c\n    a: 1\n  - b\n"),
    # A comment set before a value is replaced is still written after it.
    ("Sno?", lambda doc: (setattr(doc.node, "comment_before", "c"), setattr(doc.node, "value", True)), "# c\ntrue"),
    # A new entry of a flow mapping with a comment is written over lines.
    ("{}\n", lambda doc: (doc.__setitem__("a", 1), setattr(doc.node["a"], "comment", "c")), "{\n  a: 1 # c\n}\n"),
    # A pair of a flow sequence written anew stays without braces, where its
    # key's comment lines read back as the pair's.
    ("- [ YAML : separate ]\n", on_node([0, 0, "YAML"], "comment_before", "a"), "- [\n    # a\n    YAML: separate\n  ]\n"),
    # An anchor with no content ends with itself: the lines set after it
    # are the next key's.
    ("a: &b\nk: x\n", on_node(["k"], "comment_before", "u"), "a: &b\n# u\nk: x\n"),
    ("- a\n- !!\n", on_node([1], "comment", "c"), "- a\n- !! # c\n"),
    # A sequence whose last item ends with "?" alone reaches past it.
    ("!t\n- \n- ? \n- \r  ? x\n", on_node([0], "anchor", "x"), "!t\n- &x null\n- ? \n- \r  ? x\n"),
    # A comment no node takes (after a "?" alone) stays where it stands
    # when an item before it is written anew.
    ("!t\n- ?\n- ? # c\n", on_node([0], "anchor", "x"), "!t\n- &x\n  null:\n- ? # c\n"),
    # The anchor of a collection that replaces an empty value stays before
    # the comment on the key's line.
    ("hr:  #3493\nz: 1\n", lambda doc: (setattr(doc.node["hr"], "anchor", "x"), setattr(doc.node["hr"], "value", {"a": 1})),
     "hr: &x  #3493\n  a: 1\nz: 1\n"),
    # A tab may stand before a flow collection that starts its line, not
    # before properties: the anchor starts the line.
    ("\t{0~: true}\n", on_node([], "anchor", "n1"), "&n1 {0~: true}\n"),
    # A root block scalar keeps its content at column 0 unless a line would
    # read as a document marker there.
    (">-\n-u\n", on_node([], "value", "---"), ">-\n  ---\n"),
    (">-\n-u\n", on_node([], "value", "-v"), ">-\n-v\n"),
    # Without its properties, content at the left margin would read as a
    # document marker, a byte-order mark or a directive: it is quoted.
    ("---\n&a ---\n<<\n", on_node([], "anchor", None), '---\n"--- <<"\n'),
    ("&a \ufeffx\n", on_node([], "anchor", None), '"\\uFEFFx"\n'),
    ("&x\n\ufeff: 1\n", on_node([], "anchor", None), '"\\uFEFF": 1\n'),
    ("&x %[i\n  d,\n m\n", on_node([], "anchor", None), '"%[i d, m"\n'),
    # An item of "?" alone ends at its "?": the next item's dash is found.
    ("- ?\n- 3\n", set_item(1, 5), "- ?\n- 5\n"),
    (" !\nJ:\n- ?\n-\n:\n :\n", set_item("J", 1, 5), " !\nJ:\n- ?\n- 5\n:\n :\n"),
    # A head comment behind indicators alone stays behind them, or goes.
    ("--- # old\n  a b\n", on_node([], "comment_before", "new"), "---\n  # new\n  a b\n"),
    ("a: 1\n? # old\n k\n: 2\n", on_node(["k"], "comment_before", None), "a: 1\n?\n k\n: 2\n"),
    # A byte-order mark after blank lines still opens the document: it is
    # no column of the line.
    (" \n\ufeff! ? ?-\n", on_node(["?-"], "anchor", "x"), " \n\ufeff! ? ?-\n  : &x null\n"),
    # Comment lines set on a new first entry of a flow mapping go inside
    # its braces.
    ("{ }\n", lambda doc: (doc.__setitem__("t", 1), setattr(doc.node["t"], "comment_before", "c")),
     "{\n  # c\n  t: 1\n}\n"),
    # A block scalar that keeps its final line breaks ends inside the
    # indentation of the comment lines after it: lines set there start the
    # line, or they would add a line to the scalar.
    ("keep: |+\n  x\n\n # c\n  # d\nk: 1\n", on_node(["k"], "comment_before", "new"),
     "keep: |+\n  x\n\n# new\nk: 1\n"),
    # A block scalar key that ends the text without a line break would gain
    # one before a new entry: the entry that ends with it is written anew.
    ("c:\n ? >\n  aa", set_item("k", 1), "c:\n  ? >-\n    aa\nk: 1"),
    # So would one that ends a key with no value, deeper down.
    ("x:\n  ? - q: |\n        aa", set_item("k", 1), "x:\n  ?\n    - q: |-\n        aa\nk: 1"),
    # An entry of "?" alone stands between the comment lines above it and
    # the next key's.
    ("# a\n?\nk: 1\n", on_node(["k"], "comment_before", "c"), "# a\n?\n# c\nk: 1\n"),
    # The comment behind a "?" with no key or value is that entry's own.
    ("? #\nk: 1\n", on_node(["k"], "comment_before", "c"), "? #\n# c\nk: 1\n"),
    # A comment line left of a new block scalar's lines is none of them: it
    # stays as it stands.
    ("o: |-\n  x\n # c\nk: 1\n", set_item("o", "y"), "o: |-\n  y\n # c\nk: 1\n"),
    ("o: |-\n    x\n   # c\nk: 1\n", set_item("o", "y"), "o: |-\n    y\n   # c\nk: 1\n"),
    # A flow collection over several lines ends its first line with its
    # comment, which is set and cleared there.
    ("- [\n    10 # u\n  ]\n", on_node([0], "comment", "c"), "- [ # c\n    10 # u\n  ]\n"),
    ("a: [ # old\n    10 # u\n  ]\n", on_node(["a"], "comment", None), "a: [\n    10 # u\n  ]\n"),
    # A byte-order mark after blank lines opens the document too: what is
    # set above the root goes after it.
    (" \n\ufeff-\n-\n", on_node([], "anchor", "x"), " \n\ufeff&x\n-\n-\n"),
    ("\n\ufeff:\n", on_node([], "comment_before", "c"), "\n\ufeff# c\n:\n"),
    # Comment lines after a byte-order mark are cleared, the mark stays.
    ("\ufeff# note\n {}\n", on_node([], "comment_before", None), "\ufeff {}\n"),
    # Several marks in a row open the text alike: all of them stay first.
    ("\ufeff\ufeff    - a\n", on_node([], "anchor", "x"), "\ufeff\ufeff&x\n    - a\n"),
    ("\ufeff\ufeff# note\n- a\n", on_node([], "comment_before", "c"), "\ufeff\ufeff# c\n- a\n"),
    # A comment after a pair would read back as its value's: it gets braces.
    ("[ a: b, c ]\n", on_node([0], "comment", "h"), "[\n  {a: b}, # h\n  c\n]\n"),
    # A pair in a flow sequence has no braces to take a new key: it gets them.
    ("[c: {d: 1}]\n", set_item(0, "new", "x"), "[{c: {d: 1}, new: x}]\n"),
    # An entry without a key leaves the others of its mapping in place.
    (":\nb:\n  c:\n  - 1\nd: x\n", set_item("b", "c", False), ":\nb:\n  c: false\nd: x\n"),
    # An item's comment lines below its dash stay when its comment is set.
    ("k:\n# above\n-\n  # below\n  x: y\n", on_node(["k", 0], "comment", "zz"),
     "k:\n# above\n-\n  # below\n  # zz\n  x: y\n"),
    ("- &a\n  # c\n  x: y\n", on_node([0], "comment", "zz"), "-\n  # c\n  # zz\n  &a\n  x: y\n"),
    # A byte-order mark before a line's indentation is not part of it.
    ("\ufeff ? R\n", on_node(["R"], "anchor", "x"), "\ufeff ? R\n : &x null\n"),
    # A key without a value on the text's last line, with no line break
    # after it: its ":" line goes below it and ends the text the same way.
    ("? a # c\n? b", set_item("b", 1), "? a # c\n? b\n: 1"),
    ("? a\r\n? b", set_item("b", {"k": 1}), "? a\r\n? b\r\n:\r\n  k: 1"),
    # A key of several lines in a flow mapping takes a value as an explicit
    # key: an implicit one stands on one line.
    ("{a: 1,\n  b\n  c,\n  d: 2}\n", set_item("b c", 5), "{a: 1,\n  ? b\n  c: 5,\n  d: 2}\n"),
    ("{a: 1,\n  ? b\n  c,\n  d: 2}\n", set_item("b c", 5), "{a: 1,\n  ? b\n  c: 5,\n  d: 2}\n"),
    ("{x: 1, !t\n  b\n  c}\n", on_node(["b c"], "anchor", "n"), "{x: 1, ? !t\n  b\n  c: &n null}\n"),
    ("{\n? # c\nb\n c}\n", set_item("b c", []), "{\n? # c\nb\n c: []}\n"),
    # A "?" behind other text on a line above may be the key's own (or a
    # comment's text): the mapping is written anew rather than give the key
    # a second one.
    ("{a,?\n# c\nb\n c}\n", set_item("b c", 1), "{\n  a: null,\n  # c\n  b c: 1\n}\n"),
    ("- {a,?\n  # c\n  b\n   c}\n", set_item(0, "b c", 1), "- {\n    a: null,\n    # c\n    b c: 1\n  }\n"),
    # An empty item written anew below its new head comments keeps its
    # comment.
    ("k:\n- # c\n- 1\n", on_node(["k", 0], "comment_before", "h"), "k:\n-\n  # h\n  null # c\n- 1\n"),
    # The comment of a value left out stands behind its key and stays
    # there when the value is set; the new value's line does not repeat it.
    ("? a # c\nb: 1\n", set_item("a", 1), "? a # c\n: 1\nb: 1\n"),
    # Comment lines before the closing bracket of a flow collection written
    # anew are the next node's: they go after it, not away.
    ("m: {a: 1,\n  b: 2\n  # foot\n  }\n", on_node(["m"], "comment", "x"), "m: {a: 1, b: 2} # x\n# foot\n"),
    ("m: [\n  1\n  # foot\n  ]\n", on_node(["m", 0], "comment", "x"), "m: [\n    1 # x\n  ]\n# foot\n"),
    # The comment behind the ":" of a block collection is its own: comment
    # lines set above its first entry go below it.
    ("k:\n  m: # note\n    a: 1\n", on_node(["k", "m", "a"], "comment_before", "h"),
     "k:\n  m: # note\n    # h\n    a: 1\n"),
    # Comment lines below an item's dash stay above its new value.
    ("-\n  # note\n  x\n- y\n", set_item(0, {"a": 1}), "-\n  # note\n  a: 1\n- y\n"),
    # A comment after a root scalar of several lines is the document's last:
    # it stays, below, when the scalar is replaced.
    ("t\nG # c\n", on_node([], "value", 1), "1\n# c\n"),
    ("- !\n#\n", on_node([], "value", "@x"), '"@x"\n#\n'),
    # Comment lines between a root's properties and its content are its
    # head comments: written anew, they go above the properties.
    ("! # c\ng\n", on_node([], "anchor", "x"), "# c\n! &x g\n"),
    ("&a\n# c\nTR: 1\n", on_node([], "value", None), "# c\n&a null\n"),
    ("k: ! # c\n  g\n", on_node(["k"], "anchor", "x"), "k:\n  # c\n  ! &x g\n"),
    # The comment behind an empty value's ":" is that value's.
    (': #f\n"no": 1\n', on_node(["no"], "comment_before", "h"), ': #f\n# h\n"no": 1\n'),
    ("k: # c\nj: 1\n", on_node(["j"], "comment_before", "h"), "k: # c\n# h\nj: 1\n"),
    # Head comments that stand below an item's dash are replaced there.
    ('- []\n-\n  # old\n  k: 1\n', on_node([1, "k"], "comment_before", "new"), '- []\n-\n  # new\n  k: 1\n'),
    # A comment behind properties on their own line is among the head
    # comments it replaces.
    ("! #\nl\n", on_node([], "comment_before", "note"), "# note\n! l\n"),
    # Without its anchor a block mapping cannot start on its key's line.
    ("a: &x : v\nb: 1\n", on_node(["a"], "anchor", None), "a:\n  null: v\nb: 1\n"),
    # Nor keep its column behind properties that change their width; of
    # the same width they stay.
    ("a: !t ? k\n      : 1\nb: 2\n", on_node(["a"], "anchor", "x"), "a: !t &x\n  k: 1\nb: 2\n"),
    ("a: &y\t? k\n      : 1\n", on_node(["a"], "anchor", "*x"), "a: &*x\n  k: 1\n"),
    ("a: &y\t? k\n      : 1\n", on_node(["a"], "anchor", "x"), "a: &x\t? k\n      : 1\n"),
    # A detached alias keeps its own comment; the anchored node keeps its.
    ("a: &x 1 # def\nb: *x # al\n", lambda doc: doc.node["b"].detach(), "a: &x 1 # def\nb: 1 # al\n"),
    # A "?" alone on the line above its key: the value's ":" line goes below
    # the key, and the comment lines between stay.
    ("a: 1\n? # c\n  # d\n  t\nb: 2\n", set_item("t", 5), "a: 1\n? # c\n  # d\n  t\n: 5\nb: 2\n"),
    # Head comments set on a sequence and on its first item's mapping, which
    # begin one line: the sequence's replace the lines above it, the item's
    # go below its dash.
    ("# note\n- a: 1\n", lambda doc: (setattr(doc.node[0]["a"], "comment_before", "h"),
                                       setattr(doc.node, "comment_before", "top")),
     "# top\n-\n  # h\n  a: 1\n"),
    # The comment behind a "?" key with no value is that value's: comment
    # lines set on the next key go below it.
    ("? a # s\nk: 1\n", on_node(["k"], "comment_before", "h"), "? a # s\n# h\nk: 1\n"),
    ("? ! #s\nk: 1\n", on_node(["k"], "comment_before", "h"), "? ! #s\n# h\nk: 1\n"),
    # A mapping that starts on its key's line takes no new lines: it is
    # written anew below the key.
    ("e: : h\nf: 1\n", set_item("e", "n", 2), 'e:\n  null: h\n  "n": 2\nf: 1\n'),
    # A value ending with an empty one, given to a "?" key, would take the
    # properties that start the next line: the mapping is written anew.
    ("? <\n!!str : x\n", set_item("<", {"a": None}), "<:\n  a:\n? !!str\n: x\n"),
    # So would an item written anew that ends with an empty value.
    ("a:\n- ? r\n  ?\n! b: 1\n", set_item("a", 0, {"r": 1, None: None}), "a:\n- r: 1\n  null:\n? ! b\n: 1\n"),
    # A tab on the lines of the item after the place is that item's.
    ("- |\n x\n- 1\n- >\n \t\n y\n", set_item(1, "z"), "- |\n x\n- z\n- >\n \t\n y\n"),
    # Clearing a comment that is not there changes nothing.
    ("a: 1   \nb:   [ 1 ]\n", on_node(["a"], "comment", None), "a: 1   \nb:   [ 1 ]\n"),
    ("a: 1\r\nb:   [ 1 ]\r\n", on_node([], "comment", None), "a: 1\r\nb:   [ 1 ]\r\n"),
]


def reads(doc, path, attribute):
    node = doc.node
    for step in path:
        node = node[step]
    return getattr(node, attribute)


# A document's block collection, or one that is a sequence item, has no line
# of its own for a comment to end: its comment is written on a line above
# its content, which reads back as its comment_before.
NOT_READ_BACK = {("a: 1\r\nb:   [ 1 ]\r\n", "comment", "'x'"), ("- a: 1\n", "comment", "'c'"),
                 ("- - 1\n", "comment", "'c'"), ("k:\n# above\n-\n  # below\n  x: y\n", "comment", "'zz'"),
                 ("- &a\n  # c\n  x: y\n", "comment", "'zz'")}


@pytest.mark.parametrize("text, path, attribute, value", [
    (text, edit.path, edit.attribute, edit.value) for text, edit, _ in CASES
    if hasattr(edit, "attribute") and (text, edit.attribute, repr(edit.value)) not in NOT_READ_BACK])
def test_a_comment_or_anchor_set_reads_back_on_its_node(text, path, attribute, value):
    doc = q.loads(text, option=RT)
    setattr_path = on_node(path, attribute, value)
    setattr_path(doc)
    again = q.loads(doc.to_yaml(), option=RT)
    assert reads(again, path, attribute) == reads(doc, path, attribute)


@pytest.mark.parametrize("text, edit, expected", CASES)
def test_an_edit_writes_only_its_own_place(text, edit, expected):
    doc = q.loads(text, option=RT)
    edit(doc)
    out = doc.to_yaml()
    assert out.decode() == expected
    data = doc.to_dict()
    assert q.loads_all(out) == (data if len(q.loads_all(text)) > 1 else [data])
    assert q.loads(out, option=RT).to_yaml() == out


def test_an_unchanged_mark_gives_the_source_back():
    text = "a:   'x'   # c\nb: \"\\u00e9\"\nc: 0x1F\nd: [ 1,2 ]\n"
    doc = q.loads(text, option=RT)
    for key in "abcd":
        doc.node[key].anchor = None
    assert doc.to_yaml() == text.encode()
