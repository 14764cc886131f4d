"""python3 -m travik plot FILE -o PNG: bus load per channel over time and
message rate per identifier of a log file, drawn into a PNG."""
import argparse
import sys

from . import plot
from ._optional import need


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m travik", description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    drawing = commands.add_parser("plot", help="draw bus load and message rates into a PNG")
    drawing.add_argument("file", help="the log file")
    drawing.add_argument("-o", "--output", required=True, help="the PNG to write")
    drawing.add_argument("--interval", type=float, default=1.0,
                         help="seconds per bus-load step (default 1)")
    drawing.add_argument("--bitrate", type=float, help="bit/s, to show the load in percent of it")
    drawing.add_argument("--top", type=int, default=25, help="identifiers to show (default 25)")
    options = parser.parse_args(argv)
    need("matplotlib", "python3 -m travik plot").use("Agg")
    figure = plot.overview(options.file, options.interval, options.bitrate, options.top)
    figure.savefig(options.output, dpi=80)
    print(f"{options.output}: bus load and message rates of {options.file}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
