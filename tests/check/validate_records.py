"""Validates velunor-check's JSON Lines against the record's schema.

    validate_records.py SCHEMA RECORDS FILE_LIST

Each line must be one JSON object (UTF-8, no NaN or Infinity, no raw control character),
valid against the schema, and name the file of the same line of FILE_LIST.
"""
import json
import sys

import jsonschema


def refuse_constant(name):
    raise ValueError(f"{name} is not JSON")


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


if __name__ == "__main__":
    main()
