#!/usr/bin/env python3
"""Writes travik/_layouts.py, the record layouts of the public header.

The header is the one description of every record. This script reads its
struct declarations, lays the fields out by the C rules of the platform the
library requires (natural alignment, 64-bit pointers, 32-bit wchar_t), checks
every size and offset against the header's own layout assertions, and writes
the table the Python package decodes and encodes records with.

    make_layouts.py HEADER OUTPUT      write OUTPUT
    make_layouts.py --check HEADER OUTPUT   fail if OUTPUT is not current

An OUTPUT ending in .inc gets the same table as C++ initializers, for the
command-line tool (tools/RecordLayouts.inc).
"""
import pprint
import re
import sys

SCALARS = {  # C type: (struct format, size)
    "uint8_t": ("B", 1), "int8_t": ("b", 1), "char": ("c", 1),
    "uint16_t": ("H", 2), "int16_t": ("h", 2),
    "uint32_t": ("I", 4), "int32_t": ("i", 4), "wchar_t": ("I", 4),
    "uint64_t": ("Q", 8), "int64_t": ("q", 8), "double": ("d", 8),
}
POINTER_KINDS = {"text": "text", "raw": "raw", "wide text": "wide"}  # the pointers' comments
LAST_TYPE = 133
WITHOUT_RECORD = {0, 10, 52, 53}  # no record of their own; 10 is the container
HEADERS = ("KTRObjectHeaderBase_t", "KTRObjectHeader_t", "KTRObjectHeader2_t")

STRUCT = re.compile(r"(?:(/\*(?:(?!\*/).)*\*/)\s*)?typedef struct (\w+) \{(.*?)\} \2;", re.S)
FIELD = re.compile(r"^\s*(\w+)(\*?) (\w+)(?:\[(\d+)\])?;(?:\s*/\* (.*?) \*/)?\s*$")
ALIAS = re.compile(r"^typedef (KTR\w+_t) (KTR\w+_t);$", re.M)
SIZE = re.compile(r"^TRAVIK_SIZE\((\w+), (\d+)\);$", re.M)
LAYOUT = re.compile(r"^TRAVIK_LAYOUT\((\w+), (\w+), (\d+)\);$", re.M)


def comment_text(comment):
    """A C comment as one line of words."""
    lines = (line.strip().lstrip("/*").rstrip("*/") for line in (comment or "").splitlines())
    return " ".join(" ".join(lines).split())


def type_numbers(comment, struct_name, aliases):
    """The object types a record's comment gives, each with its record name.

    "Type 1: ...", "Types 6 to 9. ...", "Types 76 (KTRMOST150Message_t), 84
    (KTRMOST50Message_t), 77 and 85 (KTRMOST150Pkt_t, KTRMOST50Pkt_t) ..."."""
    text = comment_text(comment)
    if not re.match(r"Types? \d", text):
        return {}
    if text.startswith("Type "):
        return {int(re.match(r"Type (\d+)", text).group(1)): struct_name}
    clause = re.match(r"Types ([^.:]*)", text).group(1)
    ranged = re.match(r"(\d+) to (\d+)$", clause.strip())
    if ranged:
        return {n: struct_name for n in range(int(ranged.group(1)), int(ranged.group(2)) + 1)}
    numbers = {}
    # Groups of numbers, each followed by the record names they use in order.
    for group, names in re.findall(r"([\d ,and]+)\(([^)]*)\)", clause):
        group_numbers = [int(n) for n in re.findall(r"\d+", group)]
        group_names = [n.strip() for n in names.split(",")]
        if not all(n in aliases or n == struct_name for n in group_names):
            group_names = [struct_name]  # the parenthesis describes, it names nothing
        for i, number in enumerate(group_numbers):
            numbers[number] = group_names[min(i, len(group_names) - 1)]
    return numbers


def align(offset, alignment):
    return (offset + alignment - 1) // alignment * alignment


def lay_out(name, body, structs):
    """Fields of one struct: (name, offset, format, count, pointer kind)."""
    fields, offset, biggest = [], 0, 1
    for line in body.strip().splitlines():
        match = FIELD.match(line)
        if not match:
            raise SystemExit(f"{name}: cannot read the field line {line.strip()!r}")
        ctype, pointer, field, count, note = match.groups()
        count = int(count or 1)
        if pointer:
            size, alignment, fmt = 8, 8, "P"
        elif ctype in SCALARS:
            fmt, size = SCALARS[ctype]
            alignment = size
        elif ctype in structs:
            size, alignment, fmt = structs[ctype]["size"], structs[ctype]["align"], ctype
        else:
            raise SystemExit(f"{name}: unknown field type {ctype}")
        offset = align(offset, alignment)
        biggest = max(biggest, alignment)
        kind = None
        if pointer:
            kind = POINTER_KINDS.get((note or "").split(",")[0])
            if kind is None:
                raise SystemExit(f"{name}.{field}: the comment does not say text, raw or wide text")
        fields.append((field, offset, fmt, count, kind))
        offset += size * count
    return fields, align(offset, biggest), biggest


def flatten(fields, structs, prefix="", base=0):
    """Nested records become dotted names; the object header is left out."""
    flat = []
    for field, offset, fmt, count, kind in fields:
        if fmt in HEADERS:
            continue
        if fmt in structs:
            flat += flatten(structs[fmt]["fields"], structs, f"{prefix}{field}.", base + offset)
        else:
            flat.append((prefix + field, base + offset, fmt, count, kind))
    return flat


def blocks_of(name, fields, comment):
    """Data blocks: each pointer with its length field. A length is named
    after its pointer (name, nameLength) or, failing that, is the one the
    record's objectSize formula adds (firstData: validDataLength)."""
    formula = re.findall(r"\+ (\w+)", comment_text(comment))
    by_name = {f[0]: f for f in fields}
    blocks, used = [], set()
    for field, offset, fmt, count, kind in fields:
        if fmt != "P":
            continue
        length = by_name.get(field + "Length")
        if length is None:
            candidates = [by_name[f] for f in formula if f in by_name and f not in used]
            if len(candidates) != 1:
                raise SystemExit(f"{name}: no length field for the pointer {field}")
            length = candidates[0]
        used.add(length[0])
        blocks.append((field, length[0], length[1], length[2], offset, kind))
    return blocks


def written_size(name, size, comment, blocks):
    """What a host sets as objectSize before the data blocks' bytes are
    added ("objectSize = 56 + nameLength + dataLength"), and the fixed-part
    length that self-describing records carry in header.clientIndex."""
    if not blocks:
        return size, 0
    text = comment_text(comment)
    fixed = re.search(r"fixed part (\d+)", text)
    if fixed:
        return 32 + int(fixed.group(1)), int(fixed.group(1))
    stated = re.search(r"objectSize = (\d+) \+", text)
    if not stated:
        raise SystemExit(f"{name}: the comment does not state its objectSize")
    return int(stated.group(1)), 0


def build(header):
    aliases = dict((alias, target) for target, alias in ALIAS.findall(header))
    structs = {"KTRObjectHeaderBase_t": {"size": 16, "align": 4, "fields": []}}
    records = {}
    for comment, name, body in STRUCT.findall(header):
        fields, size, alignment = lay_out(name, body, structs)
        structs[name] = {"size": size, "align": alignment, "fields": fields}
        for number, record_name in type_numbers(comment, name, aliases).items():
            records[number] = (name, record_name, comment)
    for name, size in SIZE.findall(header):
        if name in structs and structs[name]["size"] != int(size):
            raise SystemExit(f"{name}: laid out as {structs[name]['size']} bytes, the header says {size}")
    for name, field, offset in LAYOUT.findall(header):
        if name not in structs:
            continue
        offsets = {f[0]: f[1] for f in structs[name]["fields"]}
        if offsets.get(field) != int(offset):
            raise SystemExit(f"{name}.{field}: laid out at {offsets.get(field)}, the header says {offset}")

    table = {}
    for number in sorted(records):
        struct_name, record_name, comment = records[number]
        if number == 10:
            continue  # containers never reach a host
        struct = structs[struct_name]
        flat = flatten(struct["fields"], structs)
        blocks = blocks_of(struct_name, flat, comment) if any(f[2] == "P" for f in flat) else []
        lengths = {b[1] for b in blocks}
        plain = tuple((f, o, fmt, n) for f, o, fmt, n, _ in flat
                      if fmt != "P" and f not in lengths and not f.startswith("reserved"))
        base, client_index = written_size(struct_name, struct["size"], comment, blocks)
        table[number] = (record_name[3:-2], struct["size"], base, client_index, plain,
                         tuple((b[0], b[2], b[3], b[4], b[5]) for b in blocks))
    missing = set(range(LAST_TYPE + 1)) - set(table) - WITHOUT_RECORD
    if missing:
        raise SystemExit(f"no record found for the types {sorted(missing)}: "
                         "does each record's comment still begin with its type?")
    return table


def render(table):
    return ('"""Record layouts of the public header, made by make_layouts.py: do not edit.\n\n'
            "RECORDS maps an object type to (name, record size, objectSize without the\n"
            "blocks, header.clientIndex, fields, blocks).\n"
            "A field is (name, offset, struct format, count); a block\n"
            "is (pointer name, length offset, length format, pointer offset, kind),\n"
            'kind being "text", "raw" or "wide".\n"""\n\n'
            "RECORDS = " + pprint.pformat(table, width=100, compact=True) + "\n")


def render_cpp(table):
    kinds = {"text": "BlockKind::Text", "raw": "BlockKind::Raw", "wide": "BlockKind::Wide"}
    lines = ["// Record layouts of the public header, made by python/make_layouts.py: do not edit.",
             "// {type, name, {{field, offset, format, count}...}, {{block, length offset,",
             "// length format, pointer offset, kind}...}}"]
    for number, (name, _, _, _, fields, blocks) in table.items():
        field_list = ", ".join(f'{{"{f}", {o}, \'{fmt}\', {n}}}' for f, o, fmt, n in fields)
        block_list = ", ".join(f'{{"{b}", {lo}, \'{lf}\', {po}, {kinds[k]}}}'
                               for b, lo, lf, po, k in blocks)
        lines.append(f'{{{number}, "{name}", {{{field_list}}}, {{{block_list}}}}},')
    return "\n".join(lines) + "\n"


def main(argv):
    check = argv[:1] == ["--check"]
    header_path, output_path = argv[1:] if check else argv
    with open(header_path, encoding="utf-8") as header:
        table = build(header.read())
    text = render_cpp(table) if output_path.endswith(".inc") else render(table)
    if check:
        with open(output_path, encoding="utf-8") as current:
            if current.read() != text:
                raise SystemExit(f"{output_path} is out of date: run make_layouts.py {header_path} {output_path}")
        return
    with open(output_path, "w", encoding="utf-8") as output:
        output.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
