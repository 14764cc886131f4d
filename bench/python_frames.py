#!/usr/bin/env python3
"""Frame tables from Python against the C interface, in one run.

    python3 bench/python_frames.py [--frames N] [--repeat R] [--build DIR]

travik_c_rates writes N CAN frames (type 1, four channels, 8 data bytes) at
level 6 and reads them back with peek, read and free; then the package reads
the same file with Reader.frames("can") and Reader.to_pandas("can"), and
writes the frames it read with Writer.write_frames. Times are wall seconds
(the column reader reads on two threads), the best of R runs, each side in
turn; peak memory is that of a child process that
reads the file once, above its size before the read, against the bytes of
the arrays. Prints Markdown rows for docs/performance.md.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PEAK_CHILD = """
import sys, travik
def status(name):
    with open("/proc/self/status") as lines:
        return next(int(l.split()[1]) * 1024 for l in lines if l.startswith(name + ":"))
reader = travik.open(sys.argv[1])
import numpy
with open("/proc/self/clear_refs", "w") as reset:
    reset.write("5")  # the peak resident size starts again from here
before = status("VmRSS")
frames = reader.frames("can")
print(status("VmHWM") - before, sum(array.nbytes for array in frames.values()))
"""


def best(repeat, run):
    times = []
    for _ in range(repeat):
        started = time.perf_counter()
        run()
        times.append(time.perf_counter() - started)
    return min(times)


def c_rates(build, *arguments):
    result = subprocess.run([os.path.join(build, "bench", "travik_c_rates"), *arguments],
                            check=True, capture_output=True, text=True)
    count, seconds = result.stdout.split()
    return int(count), float(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=1000000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    options = parser.parse_args()
    os.environ.setdefault("TRAVIK_LIBRARY", os.path.join(options.build, "libtravik.so"))
    sys.path.insert(0, os.path.join(ROOT, "python"))
    import travik  # pylint: disable=import-outside-toplevel
    from travik import _library  # pylint: disable=import-outside-toplevel
    n, repeat = options.frames, options.repeat
    rows = []
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "can.tlog")
        copy = os.path.join(directory, "copy.tlog")
        c_write = min(c_rates(options.build, "write", path, str(n))[1] for _ in range(repeat))
        c_read = min(c_rates(options.build, "read", path)[1] for _ in range(repeat))
        with travik.open(path) as reader:
            frames = reader.frames("can")
            read = best(repeat, lambda: reader.frames("can"))
            pandas = best(repeat, lambda: reader.to_pandas("can"))
            middle = n * 100000 / 2e9  # the frames lie 100 us apart
            sliced = best(repeat, lambda: reader.frames("can", start=middle, stop=middle + 1))
            sliced_rows = len(reader.frames("can", start=middle, stop=middle + 1)["time_ns"])

        def write():
            with travik.create(copy) as writer:
                writer.write_frames("can", **frames)
        written = best(repeat, write)
        peak, arrays = map(int, subprocess.run(
            [sys.executable, "-c", PEAK_CHILD, path], check=True, capture_output=True,
            text=True, env=dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"))).stdout.split())
    reader_name = "column reader" if _library.columns else "Python path"
    print(f"{n} CAN frames, {reader_name}, Python {sys.version.split()[0]}\n")
    print("| Row | Python | C interface or reference | Ratio | Target | Met |")
    print("|---|---|---|---|---|---|")
    rows = [
        (f"frames() of {n} CAN frames", f"{read:.3f} s ({n / read / 1e6:.1f} M rows/s)",
         f"{c_read:.3f} s ({n / c_read / 1e6:.1f} M objects/s)", read / c_read, "<= 2.0"),
        ("to_pandas() against frames()", f"{pandas:.3f} s", f"{read:.3f} s", pandas / read,
         "<= 1.3"),
        ("peak memory of frames() against its arrays", f"{peak / 2**20:.1f} MiB",
         f"{arrays / 2**20:.1f} MiB", peak / arrays, "<= 1.5"),
        (f"write_frames() of {n} CAN frames, level 6", f"{written:.3f} s", f"{c_write:.3f} s",
         written / c_write, "<= 1.3"),
    ]
    rows.append((f"frames() of 1 s in the middle ({sliced_rows} rows), the time seek",
                 f"{sliced * 1000:.2f} ms", f"{read * 1000:.1f} ms for the whole file",
                 sliced / read, "<= 0.1"))
    for name, python, reference, ratio, target in rows:
        met = "yes" if ratio <= float(target.split()[1]) else "NO"
        print(f"| {name} | {python} | {reference} | {ratio:.2f} | {target} | {met} |")
    rate = n / read / 1e6
    print(f"| frames() rate | {rate:.1f} M rows/s |  |  | >= 10 M rows/s | "
          f"{'yes' if rate >= 10 else 'NO'} |")


if __name__ == "__main__":
    main()
