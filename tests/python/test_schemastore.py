"""Real JSON Schemas: the SchemaStore catalogue's schemas in the shared
data (schemastore/), each with the YAML files that the catalogue keeps as
valid and as invalid examples of it. No valid file may be rejected, on any
road: a keyword that is not checked may let an invalid file pass, never
fail a valid one. The roads agree on every file. How many invalid files
each schema catches is listed at the end of the run."""

import json

import pytest

import _quillmere as q
from quillmere import exceptions as ex
from conftest import SCHEMASTORE_COUNTS, SHARED_DIR

STORE = SHARED_DIR / "schemastore"
ROADS = {"plain": 0, "annotated": q.OPT_ANNOTATED, "round trip": q.OPT_ROUND_TRIP}


def schema_folders():
    if not STORE.is_dir():
        return []
    return sorted(folder for folder in STORE.iterdir() if (folder / "schema.json").is_file())


def examples(folder, kind):
    where = folder / kind
    return sorted(path for path in where.iterdir() if path.suffix in (".yaml", ".yml")) if where.is_dir() else []


def verdict(text, schema, option):
    """None when the file loads and passes, else the error's text (an
    invalid example may also be refused as YAML)."""
    try:
        q.loads(text, schema=schema, option=option)
    except ex.QuillmereError as error:
        return f"{type(error).__name__}: {error}"
    return None


def test_the_catalogue_is_there():
    assert len(schema_folders()) >= 100, f"missing {STORE}"


@pytest.mark.parametrize("folder", schema_folders(), ids=lambda folder: folder.name)
def test_no_valid_file_is_rejected(folder, request):
    schema = json.loads((folder / "schema.json").read_text(encoding="utf-8"))
    valid, invalid = examples(folder, "valid"), examples(folder, "invalid")
    rejected, disagreeing = {}, []
    for path in valid:
        text = path.read_bytes()
        for road, option in ROADS.items():
            error = verdict(text, schema, option)
            if error:
                rejected.setdefault(path.name, []).append(f"{road}: {error}")
    caught = 0
    for path in invalid:
        text = path.read_bytes()
        verdicts = {road: verdict(text, schema, option) is not None for road, option in ROADS.items()}
        if len(set(verdicts.values())) > 1:
            disagreeing.append(f"{path.name}: {verdicts}")
        caught += verdicts["plain"]
    counts = request.config.stash.setdefault(SCHEMASTORE_COUNTS, {})
    counts[folder.name] = (len(valid) - len(rejected), len(valid), caught, len(invalid))
    assert rejected == {}
    assert disagreeing == []
