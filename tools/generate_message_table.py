#!/usr/bin/env python3
"""Builds the built-in message tables from game/lang/MessageRows.tsv.

Usage: generate_message_table.py ROWS.tsv OUTPUT_FOLDER
       generate_message_table.py --check ROWS.tsv

Writes OUTPUT_FOLDER/MessageTableKeys.h (the keys, sorted by UTF-16 code unit,
searchable at compile time) and OUTPUT_FOLDER/MessageTableRows.cpp (every row
with its Japanese and English texts in UTF-16 and UTF-8). Any broken row fails
the build with one line per fault naming the file and line.

Row format, tab-separated: group, lookup ("wide" or "-"), Japanese key,
English text. Texts stand between double quotes; inside them \\r, \\n and \\t
are a carriage return, a line feed and a tab, and every other character,
a backslash or a double quote included, stands for itself. Lines that are
empty or start with "#" are comments.
"""
import os
import re
import sys

# Rows per group, in table order, and how many keys the wide lookup serves.
GROUP_COUNTS = {
    "startup": 121,
    "data": 51,
    "interpreter": 104,
    "map": 22,
    "picture": 24,
    "message": 54,
}
GROUP_ENUMS = {
    "startup": "MESSAGE_GROUP_STARTUP",
    "data": "MESSAGE_GROUP_GAME_DATA",
    "interpreter": "MESSAGE_GROUP_INTERPRETER",
    "map": "MESSAGE_GROUP_MAP",
    "picture": "MESSAGE_GROUP_PICTURE",
    "message": "MESSAGE_GROUP_MESSAGE_WINDOW",
}
WIDE_LOOKUP_COUNT = 10

# printf conversion: flags, width, precision, size letters, conversion.
SPECIFIER = re.compile(
    r"%(?P<flags>[-+ #0]*)(?P<width>\*|\d+)?(?:\.(?P<precision>\*|\d+))?"
    r"(?P<size>I64|I32|hh|ll|[hlLqjztI])?(?P<conversion>[diouxXeEfFgGaAcspnCS%])")


class RowError(Exception):
    pass


def decode_text(field):
    if len(field) < 2 or field[0] != '"' or field[-1] != '"':
        raise RowError("text must stand between double quotes: %s" % field)
    inner = field[1:-1]
    return re.sub(r"\\[rnt]", lambda m: {"r": "\r", "n": "\n", "t": "\t"}[m.group()[1]], inner)


def specifiers(text):
    """The size letters and conversion of every conversion in the text, in
    order; flags, widths and precisions may differ between key and English."""
    found = []
    position = 0
    while True:
        start = text.find("%", position)
        if start < 0:
            return found
        match = SPECIFIER.match(text, start)
        if match is None:
            raise RowError("incomplete conversion specifier at %r" % text[start:start + 8])
        if match.group("conversion") != "%":
            found.append((match.group("size") or "") + match.group("conversion"))
        position = match.end()


def check_text(text, what):
    if not text:
        raise RowError("%s is empty" % what)
    for character in text:
        code = ord(character)
        if 0xD800 <= code <= 0xDFFF:
            raise RowError("%s holds an unpaired surrogate" % what)
        if code < 0x20 and character not in "\r\n\t":
            raise RowError("%s holds control character %#x" % (what, code))
        if code in (0xFFFE, 0xFFFF):
            raise RowError("%s holds the non-character %#x" % (what, code))


def check_row(group, lookup, key, english):
    if group not in GROUP_COUNTS:
        raise RowError("unknown group %r" % group)
    if lookup not in ("wide", "-"):
        raise RowError("lookup must be \"wide\" or \"-\", not %r" % lookup)
    check_text(key, "key")
    check_text(english, "English text")
    key_specifiers = specifiers(key)
    english_specifiers = specifiers(english)
    if key_specifiers != english_specifiers:
        raise RowError("conversion specifiers differ: key %s, English %s"
                       % (key_specifiers, english_specifiers))
    if key.endswith("\n") != english.endswith("\n"):
        raise RowError("key and English text must both end in a line break or both not")


def read_rows(path):
    """Returns the rows as (group, wide, key, english) and a list of faults."""
    rows = []
    faults = []
    try:
        with open(path, "rb") as stream:
            raw = stream.read()
    except OSError as error:
        return rows, ["%s: cannot be read: %s" % (path, error)]
    try:
        content = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        return rows, ["%s: not valid UTF-8 (byte %d)" % (path, error.start)]
    if content.startswith("\ufeff"):
        faults.append("%s: must not start with a byte-order mark" % path)
    seen = {}
    counted = []  # (group, wide) of every row, broken ones included
    for number, line in enumerate(content.split("\n"), 1):
        if line.endswith("\r"):
            faults.append("%s:%d: line ends with a carriage return" % (path, number))
            continue
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) >= 2:
            counted.append((fields[0], fields[1] == "wide"))
        try:
            if len(fields) != 4:
                raise RowError("expected 4 tab-separated fields, found %d" % len(fields))
            group, lookup = fields[0], fields[1]
            key, english = decode_text(fields[2]), decode_text(fields[3])
            check_row(group, lookup, key, english)
            if key in seen:
                raise RowError("key already on line %d" % seen[key])
            seen[key] = number
            rows.append((group, lookup == "wide", key, english))
        except RowError as error:
            faults.append("%s:%d: %s" % (path, number, error))
    faults.extend(check_counts(path, counted))
    return rows, faults


def check_counts(path, counted):
    faults = []
    counts = {}
    order = []
    for group, _ in counted:
        counts[group] = counts.get(group, 0) + 1
        if not order or order[-1] != group:
            order.append(group)
    for group, expected in GROUP_COUNTS.items():
        if counts.get(group, 0) != expected:
            faults.append("%s: group %s has %d rows, expected %d"
                          % (path, group, counts.get(group, 0), expected))
    if order != [g for g in GROUP_COUNTS if g in counts]:
        faults.append("%s: groups must follow each other in the order %s"
                      % (path, ", ".join(GROUP_COUNTS)))
    wide = sum(1 for _, is_wide in counted if is_wide)
    if wide != WIDE_LOOKUP_COUNT:
        faults.append("%s: %d keys marked wide, expected %d" % (path, wide, WIDE_LOOKUP_COUNT))
    return faults


def utf16_units(text):
    data = text.encode("utf-16-le")
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]


def wide_literal(text):
    parts = []
    for character in text:
        code = ord(character)
        if character == "\\":
            parts.append("\\\\")
        elif character == '"':
            parts.append('\\"')
        elif character == "?":  # no trigraphs
            parts.append("\\?")
        elif character in "\r\n\t":
            parts.append({"\r": "\\r", "\n": "\\n", "\t": "\\t"}[character])
        elif 0x20 <= code < 0x7F:
            parts.append(character)
        elif code <= 0xFFFF:
            parts.append("\\x%04X" % code if code < 0xA0 else "\\u%04X" % code)
        else:
            parts.append("\\U%08X" % code)
    # Hexadecimal escapes end at the next non-hexadecimal character; split
    # the literal where a hexadecimal digit follows one.
    literal = ""
    for index, part in enumerate(parts):
        if index and parts[index - 1].startswith("\\x") and re.match(r"[0-9A-Fa-f]", part):
            literal += '" u"'
        literal += part
    return 'u"' + literal + '"'


def narrow_literal(text):
    out = ""
    for byte in text.encode("utf-8"):
        if byte == 0x5C:
            out += "\\\\"
        elif byte == 0x22:
            out += '\\"'
        elif byte in (0x09, 0x0A, 0x0D):
            out += {0x09: "\\t", 0x0A: "\\n", 0x0D: "\\r"}[byte]
        elif byte == 0x3F:  # no trigraphs
            out += "\\?"
        elif 0x20 <= byte < 0x7F:
            out += chr(byte)
        else:
            out += "\\%03o" % byte
    return '"' + out + '"'


HEADER = "// Generated by tools/generate_message_table.py from game/lang/MessageRows.tsv; do not edit.\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as stream:
            if stream.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8", newline="\n") as stream:
        stream.write(text)


def generate(rows, folder):
    order = sorted(range(len(rows)), key=lambda r: utf16_units(rows[r][2]))
    sorted_position = {row: position for position, row in enumerate(order)}

    keys = [HEADER, "#pragma once\n#include <cstdint>\n#include <string_view>\n\n",
            "namespace MessageTableKeys {\n\n",
            "inline constexpr int32_t RowCount = %d;\n\n" % len(rows),
            "// Every key, in UTF-16 code-unit order.\n",
            "inline constexpr std::u16string_view SortedKeys[RowCount] = {\n"]
    for row in order:
        keys.append("    %s,\n" % wide_literal(rows[row][2]))
    keys.append("};\n\n// The table row of each sorted key.\ninline constexpr int16_t SortedRows[RowCount] = {\n")
    for start in range(0, len(order), 16):
        keys.append("    " + ", ".join(str(row) for row in order[start:start + 16]) + ",\n")
    keys.append("};\n\n"
                "// The table row of the key, -1 when no row has it; whole texts are\n"
                "// compared unit by unit, with no folding or trimming.\n"
                "constexpr int32_t FindRow(std::u16string_view key) {\n"
                "    int32_t low = 0;\n"
                "    int32_t high = RowCount;\n"
                "    while (low < high) {\n"
                "        const int32_t middle = low + (high - low) / 2;\n"
                "        const int order = SortedKeys[middle].compare(key);\n"
                "        if (order == 0) return SortedRows[middle];\n"
                "        if (order < 0) low = middle + 1;\n"
                "        else high = middle;\n"
                "    }\n"
                "    return -1;\n"
                "}\n\n"
                "}  // namespace MessageTableKeys\n")
    rows_cpp = [HEADER, '#include "lang/MessageLookup.h"\n\n',
                "const MessageTableRow MessageTable[MessageTableKeys::RowCount] = {\n"]
    for index, (group, wide, key, english) in enumerate(rows):
        rows_cpp.append("    {MessageTableKeys::SortedKeys[%d], %s,\n     %s,\n     %s,\n     %s, %s},\n"
                        % (sorted_position[index], narrow_literal(key), wide_literal(english),
                           narrow_literal(english), GROUP_ENUMS[group], "true" if wide else "false"))
    rows_cpp.append("};\n")
    os.makedirs(folder, exist_ok=True)
    write_if_changed(os.path.join(folder, "MessageTableKeys.h"), "".join(keys))
    write_if_changed(os.path.join(folder, "MessageTableRows.cpp"), "".join(rows_cpp))


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "--check":
        rows_path, folder = arguments[1], None
    elif len(arguments) == 2:
        rows_path, folder = arguments
    else:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    rows, faults = read_rows(rows_path)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    if folder is not None:
        generate(rows, folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
