"""Tests of the Python package against the library and the travik tool."""
import csv
import datetime
import io
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import travik

TOOL = os.environ.get("TRAVIK_TOOL")
START = datetime.datetime(2024, 5, 17, 8, 30, 15, 250000, tzinfo=datetime.timezone.utc)


class LogTestCase(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="travik-python-")
        self.addCleanup(shutil.rmtree, self.directory)

    def path(self, name="log.tlog"):
        return os.path.join(self.directory, name)

    def write(self, objects, name="log.tlog", **options):
        with travik.create(self.path(name), **options) as writer:
            for obj in objects:
                writer.write(obj)
        return self.path(name)

    def read_all(self, path):
        with travik.open(path) as reader:
            return list(reader)


class HelperRoundTrips(LogTestCase):
    # helper, arguments, options, fields a read must give back
    CASES = [
        ("can", (1000, 1, 0x123, b"\x01\x02\x03"), {},
         {"channel": 1, "id": 0x123, "dlc": 3, "flags": 0, "data": b"\x01\x02\x03" + bytes(5)}),
        ("can", (1001, 2, 0x1ABCDEF, b""), {"extended": True, "tx": True, "remote": True, "dlc": 4},
         {"id": 0x1ABCDEF | 0x80000000, "flags": 0x81, "dlc": 4}),
        ("can_fd", (2000, 3, 0x7FF, bytes(range(12))), {},
         {"dlc": 9, "validDataBytes": 12, "canFdFlags": 3, "data": bytes(range(12)) + bytes(52)}),
        ("can_fd", (2001, 3, 0x10, bytes(range(13))), {"brs": False, "esi": True},
         {"dlc": 10, "validDataBytes": 16, "canFdFlags": 5}),
        ("lin", (3000, 1, 0x3C, b"ab"), {"tx": True, "crc": 0x5A},
         {"id": 0x3C, "dlc": 2, "dir": 1, "crc": 0x5A, "data": b"ab" + bytes(6)}),
        ("ethernet", (4000, 2, "02:00:00:00:00:01", b"\xff" * 6, 0x0800, b"payload!"), {},
         {"sourceAddress": bytes.fromhex("020000000001"), "destinationAddress": b"\xff" * 6,
          "type": 0x0800, "payload": b"payload!", "channel": 2}),
        ("ethernet", (4001, 1, bytes(6), bytes(6), 0x88F7, b""), {"tx": True},
         {"payload": b"", "dir": 1}),
        ("environment_variable", (5000, "EngineSpeed", 3200), {},
         {"name": "EngineSpeed", "data": "3200"}),
        ("environment_variable", (5001, "Ratio", 0.5), {}, {"name": "Ratio", "data": "0.5"}),
        ("environment_variable", (5002, "Gear", "fünf"), {}, {"name": "Gear", "data": "fünf"}),
        ("environment_variable", (5003, "Blob", b"\xff\x00\xfe"), {},
         {"name": "Blob", "data": b"\xff\x00\xfe"}),
        ("system_variable", (6000, "Bus::Load", "42 %"), {"variable_type": 3, "representation": 1},
         {"name": "Bus::Load", "data": "42 %", "type": 3, "representation": 1}),
        ("comment", (7000, "Fahrer wechselt ✓"), {"commented_type": 1},
         {"text": "Fahrer wechselt ✓", "commentedEventType": 1}),
        ("comment", (7001, ""), {}, {"text": ""}),
    ]
    TYPES = {"can": 1, "can_fd": 100, "lin": 11, "ethernet": 71, "system_variable": 72,
             "comment": 92}

    def test_every_helper_reads_back(self):
        with travik.create(self.path()) as writer:
            for helper, arguments, options, _ in self.CASES:
                getattr(writer, helper)(*arguments, **options)
        objects = self.read_all(self.path())
        self.assertEqual(len(objects), len(self.CASES))
        for obj, (helper, arguments, _, expected) in zip(objects, self.CASES):
            with self.subTest(helper=helper, time=arguments[0]):
                self.assertEqual(obj.time_ns, arguments[0])
                self.assertAlmostEqual(obj.seconds, arguments[0] / 1e9)
                if helper in self.TYPES:
                    self.assertEqual(obj.type, self.TYPES[helper])
                for name, value in expected.items():
                    self.assertEqual(obj.fields[name], value, name)

    def test_values_out_of_range_name_their_field(self):
        cases = [
            ("can", (-5, 1, 0x123), "time_ns: -5 is out of range"),
            ("can", (0, 70000, 0x123), "CANMessage.channel: 70000 is out of range 0 to 65535"),
            ("can", (0, 1, -1), "id: -0x1 is out of range"),
            ("can", (0, 1, 0x123, b""), "CANMessage.dlc: 300", {"dlc": 300}),
            ("lin", (0, 1, 3), "LINMessage.crc: 70000", {"crc": 70000}),
            ("ethernet", (0, 1, bytes(6), bytes(6), 0x10000), "EthernetFrame.type: 65536"),
        ]
        for helper, arguments, message, *options in cases:
            with self.subTest(helper=helper, message=message):
                with self.assertRaisesRegex(ValueError, "^" + message):
                    getattr(travik._frames, helper)(*arguments, **(options[0] if options else {}))

    def test_environment_variable_type_follows_the_value(self):
        kinds = [travik._frames.environment_variable(0, "v", value).type
                 for value in (1, 1.5, "text", b"\x00")]
        self.assertEqual(kinds, [6, 7, 8, 9])

    def test_helpers_refuse_what_the_record_cannot_hold(self):
        cases = [
            ("can", (0, 1, 0x123, bytes(9)), {}),
            ("can", (0, 1, 0x800, b""), {}),
            ("can", (0, 1, 0x20000000, b""), {"extended": True}),
            ("can_fd", (0, 1, 1, bytes(65)), {}),
            ("lin", (0, 1, 64, b""), {}),
            ("ethernet", (0, 1, "02:00", bytes(6), 0x800, b""), {}),
            ("ethernet", (0, 1, bytes(6), bytes(6), 0x800, bytes(70000)), {}),
        ]
        for helper, arguments, options in cases:
            with self.subTest(helper=helper, arguments=arguments[:4]):
                with self.assertRaises(ValueError):
                    getattr(travik._frames, helper)(*arguments, **options)


class RecordRoundTrips(LogTestCase):
    """Records without a helper, made from the header's field names."""

    CASES = [
        (46, {"channel": 1, "latitude": 48.137, "longitude": 11.575, "altitude": 519.0}),
        (96, {"groupName": "Group", "markerName": "Start", "description": "",
              "foregroundColor": 7}),
        (118, {"executingObjectName": "Test", "name": "Schritt ü", "text": "passed",
               "uniqueNo": 9}),
        (119, {"ecuQualifier": "ECU", "variantQualifier": "", "serviceQualifier": "Read"}),
        (120, {"channel": 1, "frameData": bytes(range(60)), "frameDuration": 123}),
        (131, {"text1": "a", "text2": "", "text3": "ccc", "text4": "dddd"}),
        (132, {"path": "/objects/door"}),
        (132, {"path": ""}),
        (90, {"flags": 0, "port": 2, "data": b"\x10\x20\x30", "data2": b""}),
        (90, {"flags": 0, "port": 2, "data": b"\x10", "data2": b"\x01\x02\x03\x04\x05"}),
        (90, {"flags": 8, "port": 3, "data": bytes(range(16))}),
        (106, {"channel": 2, "lineA.linkStatus": 1, "lineB.bitrate": 100000}),
        (109, {"channel": 1, "errorText": "CRC", "errorAttributes": "line=A"}),
    ]

    def objects(self):
        return [travik.record(kind, 1000 * i, fields)
                for i, (kind, fields) in enumerate(self.CASES)]

    def test_records_read_back_field_for_field(self):
        objects = self.read_all(self.write(self.objects()))
        self.assertEqual([obj.type for obj in objects], [kind for kind, _ in self.CASES])
        for obj, (kind, fields) in zip(objects, self.CASES):
            with self.subTest(type=kind, name=obj.type_name):
                for name, value in fields.items():
                    self.assertEqual(obj.fields[name], value, name)

    def test_objects_copied_from_one_file_to_another_are_equal(self):
        original = self.read_all(self.write(self.objects()))
        copy = self.read_all(self.write(original, name="copy.tlog"))
        self.assertEqual(copy, original)

    def test_a_read_object_with_changed_blocks_is_written_with_its_new_size(self):
        path = self.write([travik.record(72, 5, name="Bus::Load", data="1")])
        (variable,) = self.read_all(path)
        variable.blocks["data"] = b"a much longer value"
        copy = self.write([variable], name="copy.tlog")
        (changed,) = self.read_all(copy)
        self.assertEqual(changed.fields["data"], "a much longer value")
        self.assertEqual(changed.size, variable.size + len("a much longer value") - 1)

    def test_record_refuses_unknown_types_and_fields(self):
        with self.assertRaisesRegex(ValueError, "type 52"):
            travik.record(52)
        with self.assertRaisesRegex(ValueError, "CANMessage has no field colour"):
            travik.record(1, colour=3)
        with self.assertRaisesRegex(TypeError, "str or bytes"):
            travik.record(92, text=42)
        container = bytearray(travik.record(1).raw)
        container[12] = 10
        with travik.create(self.path()) as writer:
            for kind, raw in ((1, b""), (1, bytes(15)), (1, travik.record(1).raw[:40]),
                              (10, bytes(container)), (6, travik.record(1).raw)):
                with self.subTest(type=kind, length=len(raw)), self.assertRaises(ValueError):
                    writer.write(travik.Object(kind, 0, raw))


@unittest.skipUnless(TOOL, "TRAVIK_TOOL names the travik tool")
class FilesOfTheCLibrary(LogTestCase):
    def setUp(self):
        super().setUp()
        self.demo = self.path("demo.tlog")
        subprocess.run([TOOL, "demo", self.demo], check=True, capture_output=True)

    def tool(self, *arguments):
        return subprocess.run([TOOL, *arguments], check=True, capture_output=True,
                              text=True).stdout

    def test_reads_every_object_the_tool_exports(self):
        exported = self.tool("export", self.demo, "--format", "jsonl").splitlines()
        objects = self.read_all(self.demo)
        self.assertGreater(len(objects), 1000)
        self.assertEqual(len(objects), len(exported))
        for obj, line in zip(objects[::97], exported[::97]):
            row = json.loads(line)
            self.assertEqual(obj.type, row["type"])
            self.assertEqual(obj.size, row["size"])
            self.assertAlmostEqual(obj.seconds, float(row["time"]), places=9)

    def test_header_statistics_and_annotations(self):
        info = json.loads(self.tool("info", self.demo, "--json"))
        with travik.open(self.demo) as reader:
            self.assertEqual(reader.header.object_count, reader.statistics.object_count)
            self.assertEqual(reader.header.file_size, os.path.getsize(self.demo))
            self.assertEqual(reader.header.api_number, 5050600)
            self.assertEqual(reader.attributes, info["attributes"])
            self.assertEqual(len(list(reader.metadata())), len(info["metadata"]))
            names = {obj.type_name for obj in reader}
        self.assertTrue({"CANMessage", "CANFDMessage64", "LINMessage", "EthernetFrame"} <= names)

    def test_a_file_written_from_python_passes_verify(self):
        with travik.create(self.path(), level=9, application=(2, 1, 0, 7),
                           start_time=START) as writer:
            for i in range(5000):
                writer.can(i * 100000, 1 + i % 2, 0x100 + i % 50, bytes([i % 256] * 8))
                if i % 100 == 0:
                    writer.environment_variable(i * 100000 + 1, "Counter", i)
                    writer.ethernet(i * 100000 + 2, 1, bytes(6), bytes(6), 0x800, bytes(i % 1500))
            writer.comment(500000000, "end")
            writer.set_attribute("Vehicle", "Prototype 7")
            writer.add_metadata(1, b"<config/>" * 1000)
        result = subprocess.run([TOOL, "verify", self.path()], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with travik.open(self.path()) as reader:
            self.assertEqual(reader.header.application, (2, 1, 0, 7))
            self.assertEqual(reader.header.compression_level, 9)
            self.assertEqual(reader.header.start_time, START)


class Seeking(LogTestCase):
    def setUp(self):
        super().setUp()
        with travik.create(self.path()) as writer:  # one frame a millisecond for 20 s
            for i in range(20000):
                writer.can(i * 1000000, 1, i % 0x800, b"")

    def test_seek_lands_on_the_first_object_at_or_after_the_time(self):
        for seconds, first in ((0, 0), (7.5, 7500), (7.5000001, 7501), (19.999, 19999)):
            with self.subTest(seconds=seconds), travik.open(self.path()) as reader:
                self.assertTrue(reader.seek(seconds))
                self.assertEqual(next(iter(reader)).time_ns, first * 1000000)

    def test_seek_backwards_and_past_the_end(self):
        with travik.open(self.path()) as reader:
            self.assertTrue(reader.seek(15))
            self.assertTrue(reader.seek(2))
            self.assertEqual(next(iter(reader)).time_ns, 2000000000)
            self.assertFalse(reader.seek(20))
            self.assertEqual(list(reader), [])
            with self.assertRaises(ValueError):
                reader.seek(-1)


class Annotations(LogTestCase):
    def test_attributes_written_then_modified(self):
        with travik.create(self.path()) as writer:
            writer.can(0, 1, 1, b"")
            writer.set_attribute("Driver", "Ana")
            writer.set_attribute("Route", "A9 nördlich")
        with travik.open(self.path()) as reader:
            self.assertEqual(reader.attributes, {"Driver": "Ana", "Route": "A9 nördlich"})
        with travik.modify(self.path()) as modifier:
            modifier.set_attribute("Driver", "Ben")
            modifier.set_attribute("Weather", "")
            self.assertEqual(modifier.attributes["Driver"], "Ben")
        with travik.open(self.path()) as reader:
            self.assertEqual(reader.attributes,
                             {"Driver": "Ben", "Route": "A9 nördlich", "Weather": ""})
            self.assertEqual(len(list(reader)), 1)

    def test_metadata_records_in_writing_order(self):
        records = [(1, b"x"), (7, bytes(range(256)) * 400), (255, "ü".encode() * 10)]
        with travik.create(self.path()) as writer:
            for kind, data in records:
                writer.add_metadata(kind, data)
                writer.can(0, 1, 1, b"")
        with travik.open(self.path()) as reader:
            self.assertEqual(list(reader.metadata()), records)

    def test_attribute_and_metadata_arguments_are_checked(self):
        with travik.create(self.path()) as writer:
            for name, value, error in (("", "v", ValueError), ("a\0b", "v", ValueError),
                                       ("n", 3, TypeError)):
                with self.subTest(name=name), self.assertRaises(error):
                    writer.set_attribute(name, value)
            for kind, data in ((1, b""), (256, b"x"), (-1, b"x")):
                with self.subTest(kind=kind), self.assertRaises(ValueError):
                    writer.add_metadata(kind, data)


class Errors(LogTestCase):
    def sound_file(self, count=3000):
        with travik.create(self.path("sound.tlog")) as writer:
            for i in range(count):
                writer.can_fd(i * 1000, 1, i % 0x800, os.urandom(64))
        return self.path("sound.tlog")

    def test_files_that_cannot_be_opened(self):
        not_a_log = self.path("notes.txt")
        with open(not_a_log, "wb") as file:
            file.write(b"just some text, not a log file" * 10)
        cases = [
            (self.path("missing.tlog"), FileNotFoundError, "no such log file"),
            (self.directory, IsADirectoryError, "directory"),
            (not_a_log, travik.DamagedFileError, "not a travik log file"),
        ]
        for path, error, message in cases:
            for opener in (travik.open, travik.modify):
                with self.subTest(path=os.path.basename(path), opener=opener.__name__):
                    with self.assertRaisesRegex(error, message) as caught:
                        opener(path)
                    self.assertIn(path, str(caught.exception))

    def test_a_file_being_written_is_not_opened_for_writing_or_modifying(self):
        path = self.path("busy.tlog")
        with travik.create(path) as writer:
            writer.can(0, 1, 1, b"")
            for opener in (travik.create, travik.modify):
                with self.subTest(opener=opener.__name__):
                    with self.assertRaisesRegex(BlockingIOError, "being written") as caught:
                        opener(path)
                    self.assertIn(path, str(caught.exception))
            with travik.open(path) as reader:
                self.assertEqual(reader.attributes, {})
        with travik.open(path) as reader:
            self.assertEqual(len(list(reader)), 1)

    def test_a_file_cut_short_raises_while_reading(self):
        sound = self.sound_file()
        with open(sound, "rb") as file:
            data = file.read()
        cut = self.path("cut.tlog")
        with open(cut, "wb") as file:
            file.write(data[:len(data) // 2])
        with travik.open(cut) as reader:
            with self.assertRaisesRegex(travik.DamagedFileError, "damaged") as caught:
                for _ in reader:
                    pass
        self.assertIn(cut, str(caught.exception))

    def test_a_damaged_container_raises_while_reading(self):
        sound = self.sound_file()
        with open(sound, "r+b") as file:
            file.seek(144 + 5000)
            file.write(b"\x00" * 64)
        with travik.open(sound) as reader, self.assertRaises(travik.DamagedFileError):
            list(reader)

    def test_sessions_refuse_what_their_mode_cannot_do(self):
        sound = self.sound_file(1)
        with travik.open(sound) as reader:
            for call in (lambda: reader.write(travik.record(1)),
                         lambda: reader.set_attribute("a", "b"),
                         lambda: reader.add_metadata(1, b"x")):
                with self.assertRaisesRegex(travik.TravikError, "open for reading"):
                    call()
        with travik.modify(sound) as modifier:
            with self.assertRaisesRegex(travik.TravikError, "modifying"):
                modifier.write(travik.record(1))

    def test_a_closed_session_raises(self):
        reader = travik.open(self.sound_file(1))
        reader.close()
        reader.close()
        for call in (lambda: list(reader), lambda: reader.statistics, lambda: reader.attributes):
            with self.assertRaisesRegex(travik.TravikError, "closed"):
                call()

    def test_closing_in_the_middle_of_a_loop_ends_it_with_an_error(self):
        reader = travik.open(self.sound_file(10))
        objects = iter(reader)
        next(objects)
        reader.close()
        with self.assertRaisesRegex(travik.TravikError, "closed"):
            next(objects)

    def test_writer_arguments(self):
        for options in ({"level": 10}, {"level": -1}, {"application": (1, 256)}):
            with self.subTest(options=options), self.assertRaises(ValueError):
                travik.create(self.path(), **options)
        with self.assertRaises(OSError):
            travik.create(os.path.join(self.directory, "no", "such", "dir.tlog"))
        with travik.create(self.path()) as writer, self.assertRaises(TypeError):
            writer.write({"type": 1})


class Rows(LogTestCase):
    def test_rows_feed_csv_dict_writer(self):
        with travik.create(self.path()) as writer:
            writer.can(1500000, 1, 0x123, b"\xde\xad")
            writer.environment_variable(2500000, "Speed", 88)
        rows = list(travik.to_rows(self.path()))
        out = io.StringIO()
        table = csv.DictWriter(out, fieldnames=travik.columns(rows))
        table.writeheader()
        table.writerows(rows)
        lines = list(csv.DictReader(io.StringIO(out.getvalue())))
        self.assertEqual(travik.columns(rows)[:5], ["time", "time_ns", "type", "type_name", "size"])
        self.assertEqual(lines[0]["type_name"], "CANMessage")
        self.assertEqual(lines[0]["data"], "dead000000000000")
        self.assertEqual(float(lines[0]["time"]), 0.0015)
        self.assertEqual((lines[1]["name"], lines[1]["data"], lines[1]["id"]), ("Speed", "88", ""))

    def test_can_rows_split_the_extended_bit_and_name_the_direction(self):
        with travik.create(self.path()) as writer:
            writer.can(0, 1, 0x1ABCDEF, b"", extended=True, tx=True)
            writer.can(1, 1, 0x7FF, b"")
            writer.can_fd(2, 2, 0x100, b"x", extended=True, tx=True)
            writer.write(travik.record(101, 3, channel=1, id=0x80000005, dir=1))
        rows = list(travik.to_rows(self.path()))
        self.assertEqual([(row["id"], row["extended"], row["dir"]) for row in rows],
                         [(0x1ABCDEF, True, "Tx"), (0x7FF, False, "Rx"), (0x100, True, "Tx"),
                          (5, True, "Tx")])

    def test_rows_of_chosen_types_from_an_open_reader(self):
        with travik.create(self.path()) as writer:
            for i in range(10):
                writer.can(i, 1, i, b"")
                writer.comment(i, f"c{i}")
        with travik.open(self.path()) as reader:
            texts = [row["text"] for row in travik.to_rows(reader, types={92})]
            self.assertEqual(texts, [f"c{i}" for i in range(10)])
            self.assertEqual(reader.statistics.objects_read, 20)


if __name__ == "__main__":
    unittest.main()
