"""Tests of frame tables: the column reader against the package's own path,
filters, slices and chunks, writing from arrays, pandas, dask and plots."""
import datetime
import importlib.util
import logging
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import travik
from travik import _library, _tables

HAVE = {name: importlib.util.find_spec(name) is not None
        for name in ("numpy", "pandas", "dask", "distributed", "matplotlib")}
if HAVE["numpy"]:
    import numpy as np
if HAVE["pandas"]:
    import pandas as pd

START = datetime.datetime(2024, 5, 17, 8, 30, 15, 250000, tzinfo=datetime.timezone.utc)
KINDS = ("can", "canfd", "lin", "ethernet", "error")
MS = 1000000


def write_every_family(path, frames=3000, start_time=START):
    """Frames of every family on three channels, a millisecond apart, with
    objects of other types between them."""
    with travik.create(path, start_time=start_time) as log:
        for i in range(frames):
            time_ns, channel = i * MS, 1 + i % 3
            data = bytes((i + k) % 256 for k in range(i % 9))
            log.can(time_ns, channel, i % 0x800, data, tx=i % 2 == 1)
            if i % 4 == 0:
                log.can(time_ns + 1, channel, (i * 7919) % 0x20000000, data, extended=True)
            if i % 7 == 0:
                log.can(time_ns + 2, channel, 0x7FF, remote=True, dlc=i % 16)
            if i % 5 == 0:
                fd_data = bytes(range(_kinds_length(i)))
                log.can_fd(time_ns + 3, channel, 0x100 + i % 64, fd_data, extended=i % 10 == 0,
                           brs=i % 3 == 0, esi=i % 15 == 0, tx=True)
                log.write(travik.record(101, time_ns + 4, channel=channel, dlc=15,
                                        validDataBytes=64, id=0x80000000 | i, flags=0x3, dir=1,
                                        data=bytes(range(64))))
                log.write(travik.record(86, time_ns + 5, channel=channel, flags=0x80, dlc=3,
                                        id=0x55))
            if i % 6 == 0:
                log.lin(time_ns + 6, channel, i % 64, data[:8], tx=True, crc=i % 65536)
                log.write(travik.record(57, time_ns + 7, channel=channel, id=9, dlc=2, dir=1,
                                        data=b"\x01\x02", checksum=0xAB))
                log.ethernet(time_ns + 8, channel, "02:00:00:00:00:01", b"\xff" * 6, 0x0800,
                             bytes(i % 200), tci=i % 4096)
                log.environment_variable(time_ns + 9, "Speed", i)
                wire = bytes.fromhex("ffffffffffff020000000002")
                tagged = wire + bytes.fromhex("8100a07b86dd") + bytes(i % 50)
                for kind, frame in ((120, wire + b"\x08\x00" + bytes(i % 70)), (121, tagged),
                                    (120, wire[:i % 14])):
                    log.write(travik.record(kind, time_ns + 9, channel=channel, dir=1,
                                            frameData=frame))
            if i % 50 == 0:
                log.write(travik.record(2, time_ns + 10, channel=channel, length=8))
                log.write(travik.record(73, time_ns + 11, channel=channel, ecc=0x22, position=17,
                                        dlc=8, id=0x80000123, data=bytes(range(8))))
                log.write(travik.record(104, time_ns + 12, channel=channel, ecc=3, dlc=13,
                                        validDataBytes=32, errorPosition=300, id=0x10,
                                        data=bytes(range(64))))


def _kinds_length(i):
    return travik._kinds.CANFD_LENGTHS[i % 16]  # pylint: disable=protected-access


def read(path, kind, use_extension=None, max_rows=_tables.WHOLE, **selection):
    with travik.open(path) as reader:
        choice = _tables.Selection(reader, kind, selection.get("channels"), selection.get("ids"),
                                   selection.get("start"), selection.get("stop"))
        return list(_tables.tables(reader, choice, max_rows, use_extension))


def joined(tables):
    return {name: np.concatenate([table[name] for table in tables]) for name in tables[0]
            if name not in ("payload", "payload_offsets")}


class FramesTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.mkdtemp(prefix="travik-frames-")
        cls.every = os.path.join(cls.directory, "every.tlog")
        write_every_family(cls.every)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.directory)

    def path(self, name):
        return os.path.join(self.directory, name)

    def assertTablesEqual(self, first, second):
        self.assertEqual(list(first), list(second))
        for name in first:
            with self.subTest(column=name):
                self.assertEqual(first[name].dtype, second[name].dtype)
                self.assertEqual(first[name].shape, second[name].shape)
                self.assertTrue(np.array_equal(first[name], second[name]))


@unittest.skipUnless(HAVE["numpy"], "needs numpy")
class ColumnReader(FramesTestCase):
    @unittest.skipUnless(_library.columns, "the column reader travik._columns is not built")
    def test_agrees_with_the_python_path_field_for_field(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                (built,) = read(self.every, kind, use_extension=True)
                (python,) = read(self.every, kind, use_extension=False)
                self.assertGreater(len(built["time_ns"]), 50)
                self.assertTablesEqual(built, python)

    def test_frames_decode_the_records(self):
        with travik.open(self.every) as reader:
            can, fd = reader.frames("can"), reader.frames("canfd")
            lin, ethernet = reader.frames("lin"), reader.frames("ethernet")
            errors = reader.frames("error")
        self.assertEqual(can["data"].shape[1], 8)
        self.assertEqual(fd["data"].shape[1], 64)
        self.assertEqual(set(np.unique(can["channel"])), {1, 2, 3})
        extended = can["extended"]
        self.assertTrue((can["id"][extended] > 0x7FF).any())
        self.assertTrue((can["id"] < 0x20000000).all())
        remote = can["remote"]
        self.assertTrue(remote.any() and (can["length"][remote] == 0).all())
        self.assertTrue((can["data"][remote] == 0).all())
        self.assertEqual(sorted(set(can["direction"])), [0, 1])
        self.assertEqual(set(fd["length"][fd["fd"]]), set(travik._kinds.CANFD_LENGTHS))  # pylint: disable=protected-access
        longest = np.argmax(fd["length"])
        self.assertEqual(bytes(fd["data"][longest]), bytes(range(64)))
        self.assertTrue(fd["brs"].any() and fd["esi"].any() and not fd["remote"][fd["fd"]].any())
        self.assertEqual(lin["checksum"][lin["id"] == 9][0], 0xAB)
        self.assertEqual(ethernet["source"][0], 0x020000000001)
        self.assertEqual(ethernet["destination"][0], 0xFFFFFFFFFFFF)
        tagged = ethernet["tpid"] == 0x8100
        self.assertTrue(tagged.any() and (ethernet["tci"][tagged] == 0xA07B).all())
        self.assertTrue((ethernet["ethertype"][tagged] == 0x86DD).all())
        self.assertTrue((ethernet["source"][tagged] == 0x020000000002).all())
        short = (ethernet["source"] == 0) & (ethernet["length"] < 14)
        self.assertTrue(short.any())
        lengths = np.diff(ethernet["payload_offsets"])
        self.assertTrue(np.array_equal(lengths, ethernet["length"]))
        self.assertEqual(len(ethernet["payload"]), lengths.sum())
        self.assertEqual(sorted(set(errors["ecc"])), [0, 3, 0x22])
        self.assertEqual(set(errors["length"]), {0, 8, 32})

    def test_filters(self):
        with travik.open(self.every) as reader:
            full = reader.frames("canfd")
        seconds = full["time_ns"] / 1e9
        # kind, selection, the rows of the full read it keeps
        cases = [
            ({"channels": 2}, full["channel"] == 2),
            ({"channels": [1, 3]}, full["channel"] != 2),
            ({"ids": [0x7FF, 0x55]}, np.isin(full["id"], [0x7FF, 0x55])),
            ({"ids": 0x10000}, full["id"] == 0x10000),
            ({"start": 1.5}, seconds >= 1.5),
            ({"stop": 0.25}, seconds < 0.25),
            ({"start": 0.5, "stop": datetime.timedelta(milliseconds=700)},
             (seconds >= 0.5) & (seconds < 0.7)),
            ({"start": START + datetime.timedelta(seconds=2)}, seconds >= 2),
            ({"channels": 1, "ids": range(0x100, 0x140), "start": 1, "stop": 2.5},
             (full["channel"] == 1) & (full["id"] >= 0x100) & (full["id"] < 0x140)
             & (seconds >= 1) & (seconds < 2.5)),
            ({"start": 10}, seconds >= 10),
            ({"channels": [9]}, full["channel"] == 9),
        ]
        paths = [True, False] if _library.columns else [False]
        for selection, kept in cases:
            for use_extension in paths:
                with self.subTest(selection=selection, extension=use_extension):
                    (table,) = read(self.every, "canfd", use_extension, **selection)
                    self.assertTablesEqual(table, {name: values[kept]
                                                   for name, values in full.items()})

    def test_bad_selections(self):
        with travik.open(self.every) as reader:
            for arguments, error, message in [
                    ({"kind": "flexray"}, ValueError, "kind"),
                    ({"channels": [-1]}, ValueError, "channels"),
                    ({"ids": ["1"]}, ValueError, "ids"),
                    ({"start": -1}, ValueError, "start"),
                    ({"stop": "soon"}, TypeError, "stop"),
                    ({"kind": "ethernet", "ids": [1]}, ValueError, "ids")]:
                with self.subTest(arguments=arguments):
                    with self.assertRaisesRegex(error, message):
                        reader.frames(**arguments)

    def test_a_slice_equals_that_slice_of_a_full_read(self):
        path = self.path("long.tlog")
        with travik.create(path) as log:  # 60000 frames over 60 s: an index of many entries
            for i in range(60000):
                log.can(i * MS, 1 + i % 2, i % 0x800, struct.pack("<I", i))
        with travik.open(path) as reader:
            full = reader.frames("can")
            for start, stop in ((0, 1), (17.25, 17.5), (30, None), (59.999, 70), (70, 80)):
                with self.subTest(start=start, stop=stop):
                    part = reader.frames("can", start=start, stop=stop)
                    seconds = full["time_ns"] / 1e9
                    kept = (seconds >= start) & (seconds < (stop or 1e9))
                    self.assertTablesEqual(part, {n: v[kept] for n, v in full.items()})

    def test_chunks_give_the_rows_of_one_read(self):
        with travik.open(self.every) as reader:
            for kind in ("canfd", "ethernet"):
                full = reader.frames(kind)
                for chunksize in (1, 997, 10 ** 6):
                    with self.subTest(kind=kind, chunksize=chunksize):
                        chunks = list(reader.frames(kind, chunksize=chunksize))
                        self.assertTrue(all(len(c["time_ns"]) <= chunksize for c in chunks))
                        self.assertTablesEqual(joined(chunks), joined([full]))
                        payload = b"".join(c["payload"].tobytes() for c in chunks
                                           if "payload" in c)
                        self.assertEqual(payload, full.get("payload", np.zeros(0, "u1")).tobytes())

    def test_a_damaged_file_is_reported(self):
        cut = self.path("cut.tlog")
        with open(self.every, "rb") as source, open(cut, "wb") as target:
            target.write(source.read()[:os.path.getsize(self.every) // 2])
        for use_extension in [True, False] if _library.columns else [False]:
            with self.subTest(extension=use_extension):
                with self.assertRaises(travik.DamagedFileError):
                    read(cut, "can", use_extension)


@unittest.skipUnless(HAVE["numpy"], "needs numpy")
class WritingFromArrays(FramesTestCase):
    def round_trip(self, kind, columns, use_extension, name):
        path = self.path(name)
        with travik.create(path) as log:
            _tables.write_frames(log, kind, columns, use_extension)
        (table,) = read(path, kind)
        return table

    def test_a_read_table_written_back_reads_the_same(self):
        with travik.open(self.every) as reader:
            for kind in ("can", "canfd", "lin", "ethernet"):
                original = reader.frames(kind)
                for use_extension in [True, False] if _library.columns else [False]:
                    with self.subTest(kind=kind, extension=use_extension):
                        again = self.round_trip(kind, original, use_extension, f"{kind}.tlog")
                        self.assertTablesEqual(again, original)

    def test_defaults_and_other_forms_of_data(self):
        table = self.round_trip("canfd", {"time_ns": [0, 1, 2], "channel": 1, "id": [1, 2, 3],
                                          "data": [b"", b"abc", bytes(13)],
                                          "direction": ["Rx", "Tx", "Tx"]}, None, "forms.tlog")
        self.assertEqual(table["length"].tolist(), [0, 3, 16])
        self.assertEqual(table["dlc"].tolist(), [0, 3, 10])
        self.assertEqual(table["fd"].tolist(), [True] * 3)
        self.assertEqual(table["brs"].tolist(), [True] * 3)
        self.assertEqual(table["direction"].tolist(), [0, 1, 1])
        self.assertEqual(bytes(table["data"][1, :4]), b"abc\0")

    def test_values_out_of_range_name_their_column(self):
        good = {"time_ns": [0, 1], "channel": [1, 2], "id": [1, 2]}
        cases = [
            ("can", {"id": [0x800, 1]}, "id"),
            ("can", {"id": [0x20000000, 1], "extended": True}, "id"),
            ("can", {"channel": [70000, 1]}, "channel"),
            ("can", {"time_ns": [-1, 0]}, "time_ns"),
            ("can", {"dlc": [16, 0]}, "dlc"),
            ("can", {"data": np.zeros((2, 9))}, "data"),
            ("can", {"fd": True}, "fd"),
            ("canfd", {"remote": True}, "remote"),
            ("canfd", {"length": [65, 0]}, "length"),
            ("can", {"direction": ["up", "Rx"]}, "direction"),
            ("can", {"colour": [1, 2]}, "colour"),
            ("can", {"id": [1, 2, 3]}, "id"),
            ("lin", {"id": [64, 1]}, "id"),
            ("ethernet", {"id": None, "payload": [bytes(70000), b""]}, "payload"),
            ("ethernet", {"id": None, "source": [1 << 48, 0]}, "source"),
            ("error", {}, "kind"),
        ]
        with travik.create(self.path("refused.tlog")) as log:
            for case, (kind, change, name) in enumerate(cases):
                columns = {key: value for key, value in dict(good, **change).items()
                           if value is not None}
                with self.subTest(case=case, kind=kind, column=name), self.assertRaisesRegex(
                        ValueError, f"^{name}:"):
                    log.write_frames(kind, **columns)


@unittest.skipUnless(HAVE["pandas"], "needs pandas")
class Pandas(FramesTestCase):
    def test_to_pandas_has_the_dtypes_of_frames(self):
        with travik.open(self.every) as reader:
            arrays = reader.frames("can")
            frame = reader.to_pandas("can", index="absolute")
        self.assertEqual(str(frame.index.dtype), "datetime64[ns, UTC]")
        self.assertEqual(frame.index[0], pd.Timestamp(START) + pd.Timedelta(arrays["time_ns"][0]))
        self.assertEqual(list(frame.direction.cat.categories), ["Rx", "Tx"])
        self.assertTrue(np.array_equal(frame.direction == "Tx", arrays["direction"] == 1))
        for name in ("time_ns", "channel", "id", "extended", "remote", "dlc", "length"):
            self.assertEqual(frame[name].dtype, arrays[name].dtype, name)
            self.assertTrue(np.array_equal(frame[name].to_numpy(), arrays[name]), name)
        self.assertTrue(np.array_equal(frame[[f"data{i}" for i in range(8)]].to_numpy(),
                                       arrays["data"]))

    def test_read_frames_in_one_call_and_in_chunks(self):
        whole = travik.read_frames(self.every, "ethernet", channels=[1, 2])
        chunks = list(travik.read_frames(self.every, "ethernet", channels=[1, 2], chunksize=40))
        self.assertGreater(len(chunks), 2)
        pd.testing.assert_frame_equal(pd.concat(chunks, ignore_index=True), whole)
        self.assertEqual(whole.payload.map(len).tolist(), whole.length.tolist())

    def test_a_written_data_frame_reads_back(self):
        with travik.open(self.every) as reader:
            frame = reader.to_pandas("canfd")
        path = self.path("from-pandas.tlog")
        with travik.create(path) as log:
            log.write_frames("canfd", **frame)
        pd.testing.assert_frame_equal(travik.read_frames(path, "canfd"), frame)


@unittest.skipUnless(HAVE["dask"] and HAVE["distributed"], "needs dask and distributed")
class Dask(FramesTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.fleet = []
        for vehicle in range(3):
            path = os.path.join(cls.directory, f"vehicle{vehicle}.tlog")
            write_every_family(path, 1000 + 500 * vehicle,
                               START + datetime.timedelta(hours=vehicle))
            cls.fleet.append(path)
        cls.pattern = os.path.join(cls.directory, "vehicle*.tlog")

    def counts_per_channel(self):
        counts = {}
        for path in self.fleet:
            with travik.open(path) as reader:
                for channel in reader.frames("can")["channel"].tolist():
                    counts[channel] = counts.get(channel, 0) + 1
        return counts

    def test_partitions_per_file_and_per_time_slice(self):
        import travik.dask  # pylint: disable=import-outside-toplevel
        per_file = travik.dask.read_frames(self.pattern, "can")
        sliced = travik.dask.read_frames(self.pattern, "can", rows_per_partition=2000)
        self.assertEqual(per_file.npartitions, 3)
        self.assertGreater(sliced.npartitions, 3)
        self.assertTrue(per_file.known_divisions and sliced.known_divisions)
        whole = pd.concat([travik.read_frames(path, "can", index="absolute")
                           for path in self.fleet])
        for frames in (per_file, sliced):
            pd.testing.assert_frame_equal(frames.compute(scheduler="sync"), whole)
        lookup = sliced.loc[START + datetime.timedelta(hours=1, seconds=1):
                            START + datetime.timedelta(hours=1, seconds=2)].compute()
        self.assertEqual(len(lookup), len(whole.loc[lookup.index.min():lookup.index.max()]))

    def test_files_without_absolute_times_or_overlapping_in_time(self):
        import travik.dask  # pylint: disable=import-outside-toplevel
        overlap = os.path.join(self.directory, "overlap.tlog")
        write_every_family(overlap, 500, START + datetime.timedelta(milliseconds=500))
        try:
            frames = travik.dask.read_frames([self.fleet[0], overlap], "lin")
            self.assertFalse(frames.known_divisions)
            self.assertEqual(len(frames.compute()), sum(
                len(travik.read_frames(path, "lin")) for path in (self.fleet[0], overlap)))
            relative = travik.dask.read_frames(self.fleet, "lin", index=None)
            self.assertFalse(relative.known_divisions)
        finally:
            os.remove(overlap)
        with self.assertRaises(FileNotFoundError):
            travik.dask.read_frames(os.path.join(self.directory, "none*.tlog"))

    def test_a_local_cluster_of_two_worker_processes(self):
        import travik.dask  # pylint: disable=import-outside-toplevel
        from dask.distributed import Client, LocalCluster  # pylint: disable=import-outside-toplevel
        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None, scheduler_port=0,
                               worker_dashboard_address=None, death_timeout=120,
                               silence_logs=logging.CRITICAL,
                               local_directory=os.path.join(self.directory, "workers"))
        try:
            with Client(cluster, timeout=120) as client:
                self.assertEqual(len(client.scheduler_info()["workers"]), 2)
                frames = travik.dask.read_frames(self.pattern, "can", rows_per_partition=1500)
                counts = frames.groupby("channel").size().compute()
        finally:
            cluster.close()
        self.assertEqual(counts.to_dict(), self.counts_per_channel())


@unittest.skipUnless(HAVE["matplotlib"] and HAVE["numpy"], "needs matplotlib and numpy")
@unittest.skipUnless(os.environ.get("TRAVIK_TOOL"), "TRAVIK_TOOL names the travik tool")
class Plot(FramesTestCase):
    def test_plot_writes_a_png_of_the_demo_recording(self):
        demo, picture = self.path("demo.tlog"), self.path("demo.png")
        subprocess.run([os.environ["TRAVIK_TOOL"], "demo", demo], check=True, capture_output=True)
        result = subprocess.run([sys.executable, "-m", "travik", "plot", demo, "-o", picture],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(picture, "rb") as png:
            head = png.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack(">II", head[16:24])
        self.assertTrue(400 <= width <= 2000 and 400 <= height <= 2000, (width, height))
        self.assertTrue(20000 < os.path.getsize(picture) < 500000, os.path.getsize(picture))

    def test_the_plot_functions_draw_on_given_axes(self):
        from matplotlib.figure import Figure  # pylint: disable=import-outside-toplevel
        import travik.plot  # pylint: disable=import-outside-toplevel
        figure = Figure()
        load, rate = figure.subplots(1, 2)
        self.assertIs(travik.plot.bus_load(self.every, ax=load, bitrate=500000), figure)
        self.assertEqual(len(load.get_lines()), 3)  # a line per channel
        travik.plot.message_rate(self.every, ax=rate, top=5)
        self.assertEqual(len(rate.patches), 5)


class WithoutOptionalPackages(unittest.TestCase):
    def test_import_works_and_frames_name_the_package_to_install(self):
        blocker = ("import sys\n"
                   "for name in ('numpy', 'pandas', 'dask', 'distributed', 'matplotlib'):\n"
                   "    sys.modules[name] = None\n"
                   "import travik, travik.plot, travik.dask\n"
                   "try:\n"
                   "    travik.open(sys.argv[1]).frames()\n"
                   "except ImportError as error:\n"
                   "    print(error)\n")
        directory = tempfile.mkdtemp(prefix="travik-frames-")
        self.addCleanup(shutil.rmtree, directory)
        path = os.path.join(directory, "one.tlog")
        with travik.create(path) as log:
            log.can(0, 1, 1)
        result = subprocess.run([sys.executable, "-c", blocker, path], capture_output=True,
                                text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("needs numpy: install it (Debian: apt-get install python3-numpy",
                      result.stdout)

    def test_the_version_is_the_library_version(self):
        expected = os.environ.get("TRAVIK_VERSION")
        if expected is None:
            self.skipTest("TRAVIK_VERSION names the version of the build")
        self.assertEqual(travik.__version__, expected)


if __name__ == "__main__":
    unittest.main()
