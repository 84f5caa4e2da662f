"""The message-table generator's checks: each broken row fails the build."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_message_table as generator  # noqa: E402

ROWS = os.path.join(ROOT, "game", "lang", "MessageRows.tsv")


def row_line(key, english, group="startup", lookup="-"):
    return '%s\t%s\t"%s"\t"%s"' % (group, lookup, key, english)


class RowChecks(unittest.TestCase):
    def check(self, key, english, group="startup", lookup="-"):
        generator.check_row(group, lookup, generator.decode_text('"%s"' % key),
                            generator.decode_text('"%s"' % english))

    def test_good_rows_pass(self):
        for key, english in [
            ("格納先 %d 代入値「%s」", "Target %d value \"%s\""),
            ("FPS[描画%d=%I64d.%I64dms]", "FPS[Draw%d=%I64d.%I64dms]"),
            ("■V%d-%.2i:%5d(%s)", "V%d-%02i:%d(%s)"),  # flags and widths may differ
            ("横%d％", "X%d%%"),  # %% is no conversion
            ("Main 初期化開始\\n", "Main start\\n"),
        ]:
            with self.subTest(key=key):
                self.check(key, english)

    def test_broken_rows_are_caught(self):
        cases = [
            ("%d行]", "Line]", "specifiers differ"),
            ("%s が %d", "%d of %s", "specifiers differ"),
            ("読込 %I64d", "read %d", "specifiers differ"),
            ("読込 %d", "read %ld", "specifiers differ"),
            ("%d 行", "%d lines %s", "specifiers differ"),
            ("値 %", "value %", "incomplete conversion"),
            ("開始\\n", "Start", "line break"),
            ("開始", "", "empty"),
            ("開始\x01", "Start", "control character"),
        ]
        for key, english, message in cases:
            with self.subTest(key=key, english=english):
                with self.assertRaisesRegex(generator.RowError, message):
                    self.check(key, english)

    def test_unknown_group_and_lookup_are_caught(self):
        with self.assertRaisesRegex(generator.RowError, "unknown group"):
            self.check("a", "b", group="sound")
        with self.assertRaisesRegex(generator.RowError, "lookup"):
            self.check("a", "b", lookup="narrow")

    def test_notation(self):
        self.assertEqual(generator.decode_text('"a\\r\\n\\t\\v[\\\\"b"'), 'a\r\n\t\\v[\\\\"b')
        with self.assertRaisesRegex(generator.RowError, "double quotes"):
            generator.decode_text('"open')


class TableChecks(unittest.TestCase):
    """A copy of the real table with one row changed gives exactly the fault
    of that row."""

    def setUp(self):
        with open(ROWS, encoding="utf-8") as stream:
            self.lines = stream.read().split("\n")
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def faults(self, lines, raw=None):
        path = os.path.join(self.folder.name, "rows.tsv")
        with open(path, "wb") as stream:
            stream.write(raw if raw is not None else "\n".join(lines).encode("utf-8"))
        return generator.read_rows(path)[1]

    def index_of(self, prefix):
        return next(i for i, line in enumerate(self.lines) if line.split("\t")[2:3] == ['"%s"' % prefix])

    def test_real_table_passes_and_generates(self):
        rows, faults = generator.read_rows(ROWS)
        self.assertEqual(faults, [])
        self.assertEqual(len(rows), 376)
        generator.generate(rows, self.folder.name)
        with open(os.path.join(self.folder.name, "MessageTableKeys.h"), encoding="utf-8") as stream:
            self.assertIn("RowCount = 376", stream.read())

    def test_swapped_specifiers_in_one_row(self):
        at = self.index_of("シード読込 %d")
        lines = list(self.lines)
        lines[at] = row_line("シード読込 %d", "Seed read %s")
        faults = self.faults(lines)
        self.assertEqual(len(faults), 1)
        self.assertIn(":%d: conversion specifiers differ" % (at + 1), faults[0])

    def test_duplicate_key_and_counts(self):
        at = self.index_of("シード読込 %d")
        lines = list(self.lines)
        lines.insert(at + 1, lines[at])
        faults = self.faults(lines)
        self.assertTrue(any("key already on line %d" % (at + 1) in f for f in faults), faults)
        lines = list(self.lines)
        del lines[at]
        faults = self.faults(lines)
        self.assertEqual(len(faults), 1)
        self.assertIn("group startup has 120 rows, expected 121", faults[0])

    def test_wide_flag_count_and_group_order(self):
        lines = [line.replace("\twide\t", "\t-\t", 1) if line.startswith("data\twide") else line
                 for line in self.lines]
        self.assertIn("8 keys marked wide, expected 10", " ".join(self.faults(lines)))
        at = self.index_of("シード読込 %d")
        lines = list(self.lines)
        lines.append(lines.pop(at))
        faults = self.faults(lines)
        self.assertTrue(any("order" in f for f in faults), faults)

    def test_invalid_file_bytes(self):
        self.assertIn("not valid UTF-8", self.faults(None, b"startup\t-\t\"\xff\"\t\"x\"\n")[0])
        self.assertIn("carriage return", self.faults(None, b"startup\t-\t\"a\"\t\"b\"\r\n")[0])
        self.assertIn("4 tab-separated fields", self.faults(None, b"startup\t-\t\"a\"\n")[0])

    def test_a_broken_table_fails_the_command(self):
        at = self.index_of("シード読込 %d")
        lines = list(self.lines)
        lines[at] = row_line("シード読込 %d", "Seed read")
        path = os.path.join(self.folder.name, "bad.tsv")
        with open(path, "w", encoding="utf-8") as stream:
            stream.write("\n".join(lines))
        out = os.path.join(self.folder.name, "out")
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors):
            self.assertEqual(generator.main([path, out]), 1)
        self.assertIn("bad.tsv:%d: conversion specifiers differ" % (at + 1), errors.getvalue())
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
