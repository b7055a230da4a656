"""The README's examples, run as written and held to the results they show.

Every fenced Python block runs, in README order, in one namespace and in a
fresh folder; a ```diff block right after a Python block is the change that
block made to the file it read. What a block shows is checked where it is
shown:

- an expression statement followed by a comment, on its line or on the
  comment lines right below it: the comment starts with the value's repr
  (blanks compared loosely, "…" standing for any text, prose may follow);
- a statement whose comment starts with an exception's class name and a
  colon: the statement raises that class, with that message (a message
  ending in "..." is a prefix);
- print(...) with a comment on its line or comment lines right below it:
  what it printed.

Comments at the top of a block that give files' texts (`# conf/db.yaml:
"port: 5432"`) or environment variables (`DB_HOST=db.internal`) set them up
before the block runs. The shell commands of the indented blocks are the
test command itself, the quick-start script and the benchmarks: they are
checked to exist and be executable; the install command of the ```sh block
is the one scripts/python-tests.sh runs."""

import ast
import builtins
import difflib
import inspect
import io
import os
import re
import shutil
import sys

import _quillmere
from quillmere import exceptions
from conftest import ROOT, SHARED_DIR

README = ROOT / "README.md"
# Files that README blocks read and that the test takes from the shared data.
SHARED_FILES = {"values.yaml": SHARED_DIR / "corpus" / "files" / "bitnami" / "thanos__values.yaml"}


def fenced_blocks(text):
    """(language, first line number of the code (1-based), code) of each
    fenced block, in order."""
    blocks, lines = [], text.split("\n")
    i = 0
    while i < len(lines):
        opening = re.match(r"^```(\w*)\s*$", lines[i])
        if not opening:
            i += 1
            continue
        start = i + 1
        i = start
        while not lines[i].startswith("```"):
            i += 1
        blocks.append((opening.group(1), start + 1, "\n".join(lines[start:i]) + "\n"))
        i += 1
    return blocks


def indented_commands(text):
    """The first word of each line of the indented (four-space) blocks
    outside fences."""
    commands, fenced, previous_blank = [], False, True
    for line in text.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and line.startswith("    ") and line.strip() and previous_blank:
            commands.append(line.split()[0])
        previous_blank = (not line.strip()) or (previous_blank and line.startswith("    "))
    return commands


def loosely(text):
    return " ".join(text.split())


def shows(shown, actual):
    """Whether the shown text starts with the actual one, "…" matching any
    text and blanks compared loosely; what follows it is prose."""
    shown, actual = loosely(shown), loosely(actual)
    for end in range(len(shown), 0, -1):
        if end < len(shown) and shown[end].isalnum():
            continue
        pattern = ".*?".join(re.escape(part) for part in shown[:end].split("…"))
        if re.fullmatch(pattern, actual):
            return True
    return False


def comments_after(lines, last_line):
    """The trailing comment of README line `last_line` and the comment lines
    right below it (without their "# ")."""
    own = None
    code = lines[last_line - 1]
    hashes = [m.start() for m in re.finditer(r"  #", code)]
    if hashes:
        own = code[hashes[0]:].strip()[1:].strip()
    below = []
    for line in lines[last_line:]:
        stripped = line.strip()
        if not stripped.startswith("#"):
            break
        below.append(stripped[2:] if stripped.startswith("# ") else stripped[1:])
    return own, below


def set_up(code, monkeypatch):
    """Creates the files and sets the variables that a block's comment lines
    describe: `# conf/db.yaml: "port: 5432", DB_HOST=db.internal`."""
    for line in code.split("\n"):
        if not line.startswith("#"):
            continue
        for path, literal in re.findall(r'([\w./-]+\.ya?ml):\s*("(?:[^"\\]|\\.)*")', line):
            os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
            with open(path, "w") as f:
                f.write(ast.literal_eval(literal))
        for name, value in re.findall(r"\b([A-Z][A-Z_]+)=(\S+)", line):
            monkeypatch.setenv(name, value)


class Recorder:
    """print, recording what each README line printed."""

    def __init__(self):
        self.printed = {}

    def __call__(self, *args, **kwargs):
        buffer = io.StringIO()
        builtins.print(*args, **{**kwargs, "file": buffer})
        line = sys._getframe(1).f_lineno
        self.printed[line] = self.printed.get(line, "") + buffer.getvalue()


def check_block(code, first_line, lines, namespace, recorder, failures):
    tree = ast.parse(code)
    ast.increment_lineno(tree, first_line - 1)
    for statement in tree.body:
        own, below = comments_after(lines, statement.end_lineno)
        claims = [text for text in (own, " ".join(below), "\n".join(below)) if text]
        where = f"README.md:{statement.lineno}"
        module = ast.Module(body=[statement], type_ignores=[])
        raised, value = None, None
        try:
            if isinstance(statement, ast.Expr):
                value = eval(compile(ast.Expression(statement.value), "README.md", "eval"), namespace)
            else:
                exec(compile(module, "README.md", "exec"), namespace)
        except Exception as error:  # noqa: BLE001 - compared with what the README shows
            raised = error
        if raised is not None:
            name = type(raised).__name__
            shown = next((text for text in claims if text.startswith(name + ":")), None)
            if shown is None:
                failures.append(f"{where}: raised {name}: {raised}")
                continue
            message = shown[len(name) + 1:].strip()
            if message.endswith("..."):
                ok = str(raised).startswith(message[:-3].rstrip())
            else:
                ok = str(raised) == message
            if not ok:
                failures.append(f"{where}: shows {shown!r}, raised {name}: {raised}")
            continue
        for line in range(statement.lineno, statement.end_lineno + 1):
            if line not in recorder.printed:
                continue
            printed = recorder.printed.pop(line).rstrip("\n")
            own_line, below_line = comments_after(lines, line)
            shown = [text for text in (own_line, "\n".join(below_line)) if text]
            if shown and not any(printed == text or loosely(printed) == loosely(text) for text in shown):
                failures.append(f"README.md:{line}: shows {shown[0]!r}, printed {printed!r}")
        # A call made for what it does (its value None) may say so in prose.
        if isinstance(statement, ast.Expr) and claims and value is not None and not (
                isinstance(statement.value, ast.Call) and getattr(statement.value.func, "id", "") == "print"):
            if not any(shows(text, repr(value)) for text in claims):
                failures.append(f"{where}: shows {claims[0]!r}, gives {value!r}")


def test_the_python_examples_show_what_they_do(tmp_path, monkeypatch):
    text = README.read_text(encoding="utf-8")
    lines = text.split("\n")
    blocks = fenced_blocks(text)
    assert [language for language, _, _ in blocks].count("python") >= 10
    monkeypatch.chdir(tmp_path)
    for name, source in SHARED_FILES.items():
        shutil.copyfile(source, tmp_path / name)
    recorder = Recorder()
    namespace = {"__name__": "readme", "print": recorder}
    failures = []
    for index, (language, first_line, code) in enumerate(blocks):
        if language != "python":
            continue
        with monkeypatch.context() as patch:
            set_up(code, patch)
            read_before = {name: (tmp_path / name).read_bytes() for name in SHARED_FILES}
            check_block(code, first_line, lines, namespace, recorder, failures)
        if index + 1 < len(blocks) and blocks[index + 1][0] == "diff":
            name = next(name for name in SHARED_FILES if name in code)
            after = namespace["doc"].to_yaml().decode().splitlines(keepends=True)
            diff = list(difflib.unified_diff(read_before[name].decode().splitlines(keepends=True), after))[2:]
            if "".join(diff) != blocks[index + 1][2]:
                failures.append(f"README.md:{blocks[index + 1][1]}: the diff shown is not the change made:\n"
                                + "".join(diff))
    assert not failures, "\n".join(failures)


def table_rows(text, heading):
    """The rows of the first table under `heading`, header left out, as
    lists of cells."""
    section = text.split(heading + "\n", 1)[1]
    rows = []
    for line in section.split("\n"):
        if line.startswith("|") and not line.startswith("|---"):
            cells = [cell.strip() for cell in line.strip("|").split("|")]
            rows.append(cells)
        elif rows and not line.startswith("|"):
            break
    return rows[1:]


def test_the_reference_tables_name_everything():
    text = README.read_text(encoding="utf-8")
    options = {cells[0].strip("`"): int(cells[1], 16) for cells in table_rows(text, "### Options")}
    assert options == {name: getattr(_quillmere, name) for name in _quillmere.__all__ if name.startswith("OPT_")}
    documented = {(function.strip("` "), cells[1].strip("`")) for cells in table_rows(text, "### Keyword arguments")
                  for function in cells[0].split(",")}
    keywords = {(name, parameter.name) for name in _quillmere.__all__ if callable(getattr(_quillmere, name))
                and not isinstance(getattr(_quillmere, name), type)
                for parameter in inspect.signature(getattr(_quillmere, name)).parameters.values()
                if parameter.kind is inspect.Parameter.KEYWORD_ONLY}
    assert documented == keywords
    classes = [cells[0].strip("`") for cells in table_rows(text, "### Exceptions")]
    assert sorted(classes) == sorted(exceptions.__all__)
    for cells in table_rows(text, "### Exceptions"):
        cls = getattr(exceptions, cells[0].strip("`"))
        for attribute in re.findall(r"`([a-z_]+)`", cells[3]):
            assert hasattr(cls, attribute), (cls, attribute)
        for base in re.findall(r"`(\w+)`", cells[1]):
            assert issubclass(cls, getattr(builtins, base, None) or getattr(exceptions, base)), (cls, base)


def test_the_commands_exist():
    commands = indented_commands(README.read_text(encoding="utf-8"))
    assert {"scripts/example.sh", "scripts/test.sh", "bench/run.sh"} <= set(commands)
    for command in commands:
        path = ROOT / command
        assert path.is_file() and os.access(path, os.X_OK), command


def test_the_install_command_is_the_tested_one():
    # scripts/python-tests.sh runs it in a fresh plain virtual environment.
    shown = re.findall(r"^env/bin/pip install (.*)$", README.read_text(encoding="utf-8"), re.M)
    script = (ROOT / "scripts" / "python-tests.sh").read_text(encoding="utf-8")
    tested = re.findall(r"^build/py-venv/bin/pip install -q (.*?) >", script, re.M)
    assert len(shown) == 1 and tested == shown
    assert '"$system_python" -m venv build/py-venv\n' in script
