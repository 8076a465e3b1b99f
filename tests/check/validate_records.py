"""Validates velunor-check's JSON Lines against the record's schema.

    validate_records.py SCHEMA RECORDS FILE_LIST [COMPARE_SCHEMA COMPARISONS PAIR_LIST]

Each line must be one JSON object (UTF-8, no NaN or Infinity, no raw control character),
valid against the schema, and name the file of the same line of FILE_LIST. With the last
three, each line of COMPARISONS (velunor-check --compare --json) is valid against the
comparison's schema, which refers to the record's, and names the two files of the same line
of PAIR_LIST (A, a tab, B).
"""
import json
import sys

import jsonschema


def refuse_constant(name):
    raise ValueError(f"{name} is not JSON")


def read_lines(records_path, count):
    """The lines of a JSON Lines file, each checked to be one JSON value; None for a failure."""
    with open(records_path, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\n"):
        sys.exit(f"{records_path}: the last line has no line feed")
    lines = data.split(b"\n")[:-1] if data else []
    if len(lines) != count:
        sys.exit(f"{records_path}: {len(lines)} lines for {count} files")
    values = []
    for number, line in enumerate(lines, 1):
        try:
            text = line.decode("utf-8")
            if any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in text):
                raise ValueError("a raw control character")
            values.append(json.loads(text, parse_constant=refuse_constant))
        except ValueError as error:
            print(f"{records_path} line {number}: not valid JSON: {error}", file=sys.stderr)
            values.append(None)
    return values


def comparison_validator(record_schema, compare_schema):
    """A validator of the comparison's schema that finds the record's by its $id."""
    try:
        from referencing import Registry, Resource

        registry = Registry().with_resources(
            [(s["$id"], Resource.from_contents(s)) for s in (record_schema, compare_schema)]
        )
        return jsonschema.Draft202012Validator(compare_schema, registry=registry)
    except ImportError:
        store = {s["$id"]: s for s in (record_schema, compare_schema)}
        resolver = jsonschema.RefResolver.from_schema(compare_schema, store=store)
        return jsonschema.Draft202012Validator(compare_schema, resolver=resolver)


def validate_comparisons(record_schema, compare_path, comparisons_path, pairs_path):
    with open(compare_path, encoding="utf-8") as f:
        compare_schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(compare_schema)
    validator = comparison_validator(record_schema, compare_schema)
    with open(pairs_path, encoding="utf-8", errors="surrogateescape") as f:
        pairs = [line.split("\t") for line in f.read().splitlines()]
    failures = 0
    for number, (value, pair) in enumerate(zip(read_lines(comparisons_path, len(pairs)), pairs), 1):
        where = f"comparison {number} ({pair[0]} and {pair[1]})"
        if value is None:
            failures += 1
            continue
        errors = sorted(validator.iter_errors(value), key=lambda e: list(e.absolute_path))
        for error in errors[:5]:
            path = "/".join(str(p) for p in error.absolute_path)
            print(f"{where}: at /{path}: {error.message[:300]}", file=sys.stderr)
        names = [n.encode("utf-8", "surrogateescape").decode("utf-8", "replace") for n in pair]
        if errors:
            failures += 1
        elif [value["a"]["file"], value["b"]["file"]] != names:
            print(f"{where}: names {value['a']['file']!r} and {value['b']['file']!r}", file=sys.stderr)
            failures += 1
    if failures:
        sys.exit(f"{failures} of {len(pairs)} comparisons do not meet the schema")
    print(f"record_schema: {len(pairs)} comparisons valid")


def main():
    schema_path, records_path, list_path = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    with open(list_path, encoding="utf-8", errors="surrogateescape") as f:
        files = f.read().splitlines()
    with open(records_path, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\n"):
        sys.exit("the last record has no line feed")
    lines = data.split(b"\n")[:-1] if data else []
    if len(lines) != len(files):
        sys.exit(f"{len(lines)} records for {len(files)} files")
    failures = 0
    for number, (line, name) in enumerate(zip(lines, files), 1):
        where = f"record {number} ({name})"
        try:
            text = line.decode("utf-8")
            if any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in text):
                raise ValueError("a raw control character")
            record = json.loads(text, parse_constant=refuse_constant)
        except ValueError as error:
            print(f"{where}: not valid JSON: {error}", file=sys.stderr)
            failures += 1
            continue
        errors = sorted(validator.iter_errors(record), key=lambda e: list(e.absolute_path))
        for error in errors[:5]:
            path = "/".join(str(p) for p in error.absolute_path)
            print(f"{where}: at /{path}: {error.message[:300]}", file=sys.stderr)
        if errors:
            failures += 1
        elif record["file"] != name.encode("utf-8", "surrogateescape").decode("utf-8", "replace"):
            print(f"{where}: names {record['file']!r}", file=sys.stderr)
            failures += 1
    if failures:
        sys.exit(f"{failures} of {len(lines)} records do not meet the schema")
    print(f"record_schema: {len(lines)} records valid")
    if len(sys.argv) == 7:
        validate_comparisons(schema, *sys.argv[4:7])


if __name__ == "__main__":
    main()
