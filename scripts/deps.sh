#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing,
# and pyright, the second type checker of the typing test, from the npm
# registry into build/tools; with --bench also the peers the benchmarks read
# beside quillmere, and valgrind, which counts the engine's instructions.
set -euo pipefail
cd "$(dirname "$0")/.."

# PyYAML and ruamel.yaml are the readers the tests compare written text with;
# acl's setfacl and getfacl make and read the ACLs that saves must keep.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
          python3-dev python3-pytest python3-numpy python3-hypothesis python3-setuptools python3-venv
          python3-pip python3-wheel-whl json-schema-test-suite python3-yaml python3-ruamel.yaml python3-ruamel.yaml.clib
          python3-mypy acl)
# npm comes with Debian's npm package, or with a nodejs that carries its own.
command -v npm >/dev/null 2>&1 || packages+=(npm)
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(libyaml-dev libfyaml-dev valgrind)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get install -y -q "${missing[@]}" >/dev/null 2>&1 || {
        $SUDO apt-get update -q >/dev/null
        $SUDO apt-get install -y -q "${missing[@]}" >/dev/null
    }
fi

pyright_version=1.1.414
pyright=build/tools/node_modules/pyright
if [[ "$(sed -n 's/^  "version": "\(.*\)",$/\1/p' "$pyright/package.json" 2>/dev/null)" != "$pyright_version" ]]; then
    echo "installing: pyright $pyright_version"
    npm install --prefix build/tools --no-audit --no-fund --silent "pyright@$pyright_version" >/dev/null
fi
