#!/usr/bin/env python3
"""Reading a log file from Python: objects per second through the iterator.

    python3 bench/python_read.py [--objects N] [--build DIR] [FILE]

Without FILE, `travik demo` records enough realistic traffic (CAN, CAN FD,
LIN, Ethernet, environment variables) for N objects (1 million by default).
Each pass reads the first N objects, the best of --repeat runs: the bare
iterator, the iterator with every object's fields decoded, and to_rows. A last pass traces Python's
allocations while iterating, to show that the iterator keeps no more than
the object it hands out.
"""
import argparse
import itertools
import os
import subprocess
import sys
import tempfile
import time
import tracemalloc

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO_OBJECTS_PER_SECOND = 2400  # what one second of `travik demo` holds, about


def passes(travik):
    def bare(reader):
        for _ in reader:
            yield

    def with_fields(reader):
        for obj in reader:
            obj.fields  # pylint: disable=pointless-statement
            yield
    return [("iterator", bare), ("iterator + fields", with_fields),
            ("to_rows", lambda reader: travik.to_rows(reader))]


def rate(travik, path, count, make):
    with travik.open(path) as reader:
        started = time.perf_counter()
        done = sum(1 for _ in itertools.islice(make(reader), count))
        elapsed = time.perf_counter() - started
    return done, done / elapsed


def traced_peak(travik, path, count):
    with travik.open(path) as reader:
        objects = iter(reader)
        next(objects)  # the first object sets up the buffer and the layout table
        tracemalloc.start()
        for _ in itertools.islice(objects, count):
            pass
        _, peak = tracemalloc.get_traced_memory()
        tracemalloc.stop()
    return peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file", nargs="?")
    parser.add_argument("--objects", type=int, default=1000000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    options = parser.parse_args()
    os.environ.setdefault("TRAVIK_LIBRARY", os.path.join(options.build, "libtravik.so"))
    sys.path.insert(0, os.path.join(ROOT, "python"))
    import travik  # pylint: disable=import-outside-toplevel

    with tempfile.TemporaryDirectory() as directory:
        path = options.file
        if path is None:
            path = os.path.join(directory, "demo.tlog")
            seconds = options.objects // DEMO_OBJECTS_PER_SECOND + 1
            subprocess.run([os.path.join(options.build, "tools", "travik"), "demo", path,
                            "--seconds", str(seconds)], check=True, stdout=subprocess.DEVNULL)
        print(f"{path}: {os.path.getsize(path) / 1e6:.1f} MB, Python {sys.version.split()[0]}")
        for name, make in passes(travik):
            done, per_second = max(rate(travik, path, options.objects, make)
                                   for _ in range(options.repeat))
            print(f"  {name:<18} {done:>9} objects  {per_second / 1e6:6.3f} M objects/s")
        peak = traced_peak(travik, path, min(options.objects, 100000))
        print(f"  allocations held while iterating 100000 objects: peak {peak} bytes")


if __name__ == "__main__":
    main()
