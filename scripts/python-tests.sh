#!/usr/bin/env bash
# Builds the _quillmere module (and the test probe over its tree conversions)
# and runs the Python tests:
#   1. for Debian's /usr/bin/python3 (all tests);
#   2. for pyenv's 3.12 and 3.13 when they are installed (the tests that
#      need neither numpy nor hypothesis; pytest is borrowed from Debian's
#      packages when an interpreter has none);
#   3. against an AddressSanitizer + UndefinedBehaviorSanitizer build, with
#      the compiler's sanitizer runtimes preloaded into the interpreter (its
#      reports go to the terminal: pytest captures only Python's streams);
#   4. the README's offline install command, in a fresh plain virtual
#      environment (no system site packages), which must then import the
#      package and load YAML.
# Build folders: build/release and build/asan (configured by
# scripts/configure.sh, shared with the engine stages of scripts/test.sh,
# whose engine builds are reused), build/py312, build/py313, build/py-venv.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
system_python=/usr/bin/python3

# The newest pyenv interpreter of a minor version (3.12, 3.13), or nothing.
pyenv_python() {
    command -v pyenv >/dev/null 2>&1 || return 0
    local version
    version=$(pyenv versions --bare 2>/dev/null | grep -E "^${1//./\\.}(\.|\$)" | sort -V | tail -n 1 || true)
    [[ -n "$version" ]] && echo "$(pyenv root)/versions/$version/bin/python3"
    return 0
}

scripts/deps.sh

step() { printf '\n--> %s\n' "$*"; }

build_module() {  # folder
    ninja -C "$1" _quillmere _quillmere_tree_probe >/dev/null
}

step "python: $($system_python --version)"
scripts/configure.sh release
build_module build/release
PYTHONPATH="$root/build/release/python" "$system_python" -m pytest -q -p no:cacheprovider tests/python

for minor in 3.12 3.13; do
    python=$(pyenv_python "$minor")
    [[ -n "$python" && -x "$python" ]] || continue
    folder="build/py${minor/./}"
    step "python: $($python --version)"
    cmake -S . -B "$folder" -G Ninja -DPython3_EXECUTABLE="$python" -DQUILLMERE_TESTS=OFF \
        -DQUILLMERE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    build_module "$folder"
    pytest_path=""
    if ! "$python" -c "import pytest" 2>/dev/null; then
        # Debian's pytest and its dependencies are pure Python: link them in.
        pytest_path="$root/$folder/pytest"
        mkdir -p "$pytest_path"
        for name in pytest _pytest pluggy iniconfig packaging attr attrs py.py; do
            ln -sfn "/usr/lib/python3/dist-packages/$name" "$pytest_path/$name"
        done
    fi
    PYTHONPATH="$root/$folder/python${pytest_path:+:$pytest_path}" \
        "$python" -m pytest -q -p no:cacheprovider -W ignore::DeprecationWarning tests/python
done

step "python: AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/configure.sh asan
build_module build/asan
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/asan/CMakeCache.txt)
runtimes=()
for name in libasan.so libubsan.so libclang_rt.asan-x86_64.so libclang_rt.ubsan_standalone-x86_64.so; do
    file=$("$cxx" -print-file-name="$name")
    [[ "$file" == /* && -e "$file" ]] && runtimes+=("$file")
done
((${#runtimes[@]})) || { echo "no sanitizer runtime found for $cxx" >&2; exit 1; }
# The instrumented run is the slowest stage: the test files are dealt out to
# a few processes, each file whole, and every shard's report is printed. The
# save-race tests watch other processes for seconds at a time and run alone
# afterwards, on an otherwise idle machine.
shards=4
alone=tests/python/test_save_safety.py
files=()
for file in tests/python/test_*.py; do [[ "$file" == "$alone" ]] || files+=("$file"); done
pids=()
for ((shard = 0; shard < shards; shard++)); do
    mine=()
    for ((i = shard; i < ${#files[@]}; i += shards)); do mine+=("${files[i]}"); done
    LD_PRELOAD="${runtimes[*]}" ASAN_OPTIONS=detect_leaks=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 PYTHONMALLOC=malloc \
        PYTHONPATH="$root/build/asan/python" "$system_python" -m pytest -q -p no:cacheprovider --capture=sys \
        "${mine[@]}" >"build/asan/python-shard-$shard.log" 2>&1 &
    pids+=($!)
done
failed=0
for ((shard = 0; shard < shards; shard++)); do
    wait "${pids[shard]}" || failed=1
    echo "shard $shard: $(tail -n 1 "build/asan/python-shard-$shard.log")"
done
if ((failed)); then
    for ((shard = 0; shard < shards; shard++)); do cat "build/asan/python-shard-$shard.log"; done
    exit 1
fi
LD_PRELOAD="${runtimes[*]}" ASAN_OPTIONS=detect_leaks=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 PYTHONMALLOC=malloc \
    PYTHONPATH="$root/build/asan/python" "$system_python" -m pytest -q -p no:cacheprovider --capture=sys "$alone"

step "python: the offline install into a fresh plain venv"
rm -rf build/py-venv
"$system_python" -m venv build/py-venv
build/py-venv/bin/pip install -q --no-index --find-links /usr/share/python-wheels . >build/py-venv/pip.log 2>&1 || {
    tail -n 40 build/py-venv/pip.log
    exit 1
}
(cd /tmp && "$root/build/py-venv/bin/python" - <<'PY'
import importlib.metadata
import pathlib
import sys
import _quillmere
import quillmere

site = pathlib.Path(quillmere.__file__).parent.parent
assert not any("dist-packages" in path for path in sys.path), sys.path  # a plain environment
assert pathlib.Path(_quillmere.__file__).parent == site, _quillmere.__file__
assert (site / "_quillmere-stubs" / "__init__.pyi").is_file() and (site / "quillmere" / "py.typed").is_file()
assert importlib.metadata.version("quillmere") == quillmere.__version__
assert quillmere.loads("name: quillmere\nversion: [1, 2]") == {"name": "quillmere", "version": [1, 2]}
assert quillmere.loads_all("--- a\n--- b") == ["a", "b"]
try:
    quillmere.loads("[")
except quillmere.QuillmereParseError as error:
    assert (error.line, error.column) == (1, 2)
else:
    raise AssertionError("no parse error")
print("installed package at", site)
PY
)
# The installed types, as a type checker finds them for that environment.
(cd /tmp && /usr/bin/python3 -m mypy --strict --no-incremental --python-executable "$root/build/py-venv/bin/python" \
    "$root/tests/python/typing/uses_every_name.py")
