"""What type checkers and help() see of the package: the stub package
_quillmere-stubs (python/ is laid out as the package is installed, the
stubs beside the quillmere package with its py.typed marker), every public
function and class documented, and the stubs' docstrings the module's own.

mypy --strict (Debian's python3-mypy) and pyright (from the npm registry,
installed into build/tools by scripts/deps.sh) check a user's script that
calls every function, reads every option and uses every class; the script
is also run."""

import ast
import inspect
import os
import subprocess

import _quillmere
import quillmere
from quillmere import exceptions
from conftest import PACKAGE_DIR, ROOT, run_python

STUBS = PACKAGE_DIR / "_quillmere-stubs" / "__init__.pyi"
SCRIPT = ROOT / "tests" / "python" / "typing" / "uses_every_name.py"
PYRIGHT = ROOT / "build" / "tools" / "node_modules" / ".bin" / "pyright"


def checker_environment():
    """The source tree's python/ folder alone on the path: what a checker
    finds there is what an installation holds."""
    env = dict(os.environ)
    env["PYTHONPATH"] = str(PACKAGE_DIR)
    return env


def test_mypy_strict_accepts_a_script_that_uses_everything(tmp_path):
    result = subprocess.run(["/usr/bin/python3", "-m", "mypy", "--strict", "--cache-dir", str(tmp_path), str(SCRIPT)],
                            env=checker_environment(), capture_output=True, text=True, timeout=600)
    assert "No module named mypy" not in result.stderr, "mypy is missing (scripts/deps.sh installs python3-mypy)"
    assert result.returncode == 0, result.stdout + result.stderr


def test_mypy_sees_the_types():
    # A wrong argument is an error: the names are typed, not Any.
    code = ("import quillmere\nfrom quillmere import *\n"
            "quillmere.loads(5)\nloads_all('a', option='x')\nvalue: str = dumps(1)\n"
            "error: QuillmereSchemaError = QuillmereParseError()\n")
    result = subprocess.run(["/usr/bin/python3", "-m", "mypy", "--strict", "--no-incremental", "-c", code],
                            env=checker_environment(), capture_output=True, text=True, timeout=600)
    errors = [line.split(": error: ")[1] for line in result.stdout.splitlines() if ": error: " in line]
    assert errors == [
        'Argument 1 to "loads" has incompatible type "int"; expected "Union[str, bytes, bytearray, memoryview]"  '
        '[arg-type]',
        'Argument "option" to "loads_all" has incompatible type "str"; expected "Optional[int]"  [arg-type]',
        'Incompatible types in assignment (expression has type "bytes", variable has type "str")  [assignment]',
        'Incompatible types in assignment (expression has type "QuillmereParseError", variable has type '
        '"QuillmereSchemaError")  [assignment]',
    ]


def test_pyright_accepts_a_script_that_uses_everything(tmp_path):
    assert PYRIGHT.exists(), f"pyright is missing at {PYRIGHT} (scripts/deps.sh installs it)"
    (tmp_path / "pyrightconfig.json").write_text('{"typeCheckingMode": "strict"}')
    (tmp_path / SCRIPT.name).write_text(SCRIPT.read_text())
    result = subprocess.run([str(PYRIGHT), "--pythonpath", "/usr/bin/python3"], cwd=tmp_path,
                            env=checker_environment(), capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "0 errors, 0 warnings" in result.stdout


def test_the_script_runs():
    result = run_python(f"import runpy; runpy.run_path({str(SCRIPT)!r}, run_name='__main__')", PACKAGE_DIR)
    assert (result.returncode, result.stdout.strip()) == (0, "ok"), result.stderr


def public_members(cls):
    return {name: member for name, member in vars(cls).items()
            if not name.startswith("_") or (name.startswith("__") and name.endswith("__") and name not in (
                "__doc__", "__module__", "__new__", "__init__", "__repr__", "__len__", "__getitem__",
                "__setitem__", "__delitem__", "__contains__", "__dict__", "__weakref__", "__slots__"))}


def test_every_public_function_and_class_has_a_docstring():
    undocumented = []
    for name in quillmere.__all__:
        value = getattr(quillmere, name)
        if isinstance(value, int):
            continue
        if not inspect.getdoc(value) or inspect.getdoc(value) == inspect.getdoc(object):
            undocumented.append(name)
        if isinstance(value, type) and not issubclass(value, BaseException):
            undocumented += [f"{name}.{member}" for member, attribute in public_members(value).items()
                             if not getattr(attribute, "__doc__", None)]
    assert undocumented == []


def stub_declarations():
    """{name: docstring} of the stubs' functions and classes, and of their
    methods and properties as "Class.member"."""
    tree = ast.parse(STUBS.read_text())
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    found = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            found[node.name] = ast.get_docstring(node)
        if isinstance(node, ast.ClassDef):
            # Its own members, then those of the stubs' own bases.
            bases = [classes[base.id] for base in node.bases if isinstance(base, ast.Name) and base.id in classes]
            for member in [member for owner in (node, *bases) for member in owner.body]:
                if isinstance(member, ast.FunctionDef) and not any(
                        isinstance(d, ast.Attribute) and d.attr == "setter" for d in member.decorator_list):
                    found.setdefault(f"{node.name}.{member.name}", ast.get_docstring(member))
    return found


def test_the_stubs_declare_every_name_with_the_module_s_docstrings():
    declared = stub_declarations()
    tree = ast.parse(STUBS.read_text())
    stub_all = next(ast.literal_eval(node.value) for node in tree.body
                    if isinstance(node, ast.Assign) and node.targets[0].id == "__all__")
    assert stub_all == _quillmere.__all__
    options = {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    differing = []
    for name in _quillmere.__all__:
        value = getattr(_quillmere, name)
        if name.startswith("OPT_"):
            assert name in options
            continue
        if declared.get(name) != inspect.getdoc(value):
            differing.append(name)
        if isinstance(value, type):
            for member, attribute in public_members(value).items():
                if declared.get(f"{name}.{member}", "missing") != inspect.getdoc(attribute):
                    differing.append(f"{name}.{member}")
    assert differing == []


def test_the_package_exports_every_name():
    assert quillmere.__all__ == [*_quillmere.__all__, *exceptions.__all__, "QuillmereAnnotatedStr",
                                 "QuillmereAnnotatedInt", "QuillmereAnnotatedFloat"]
    assert all(hasattr(quillmere, name) for name in quillmere.__all__)


def test_the_version_is_the_distribution_s():
    # The build reads the distribution's version from the package.
    assert all(part.isdigit() for part in quillmere.__version__.split("."))
    result = subprocess.run(["/usr/bin/python3", "setup.py", "--version"], cwd=ROOT, capture_output=True, text=True,
                            timeout=120)
    assert result.stdout.strip().splitlines()[-1] == quillmere.__version__, result.stderr
