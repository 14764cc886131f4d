"""The pictures engineers look at first: bus load per channel over time
and message rate per identifier, drawn with matplotlib.

    import travik.plot
    figure = travik.plot.overview("drive.tlog")     # both, one above the other
    figure.savefig("drive.png")
    travik.plot.bus_load("drive.tlog", ax=ax)       # onto axes of your own

`python3 -m travik plot FILE -o PNG` draws the overview into a file. Bus
load is estimated from the frames' lengths: the bits of each frame without
stuffing bits (a CAN FD data phase counted at the nominal rate), per second;
as a share of a bitrate when one is given.
"""
from typing import Any, Optional, Union

from ._optional import need
from ._session import Reader

Source = Union[str, Reader]

# Bits of a frame besides its data bytes: start of frame to interframe space.
STANDARD_FRAME_BITS, EXTENDED_FRAME_BITS = 47, 67
FD_EXTRA_BITS = 8  # the FD control bits and a longer CRC, about


def _frames(source: Source):
    if isinstance(source, Reader):
        return source.frames("canfd")
    with Reader(source) as reader:
        return reader.frames("canfd")


def frame_bits(frames) -> Any:
    """The estimated bits of each CAN frame on the bus."""
    np = need("numpy", "travik.plot")
    bits = np.where(frames["extended"], EXTENDED_FRAME_BITS, STANDARD_FRAME_BITS)
    return bits + 8 * frames["length"].astype("i8") + np.where(frames["fd"], FD_EXTRA_BITS, 0)


def _axes(ax):
    if ax is not None:
        return ax.figure, ax
    figure = need("matplotlib.figure", "travik.plot").Figure(figsize=(9, 4), layout="constrained")
    return figure, figure.add_subplot()


def bus_load(source: Source, ax=None, interval: float = 1.0, bitrate: Optional[float] = None):
    """Draws the load of each CAN channel over time, in intervals of that
    many seconds: kbit/s, or percent of bitrate (bit/s). Returns the figure."""
    np = need("numpy", "travik.plot")
    frames = source if isinstance(source, dict) else _frames(source)
    figure, ax = _axes(ax)
    seconds = frames["time_ns"] / 1e9
    bins = (seconds // interval).astype("i8")
    bits = frame_bits(frames)
    count = int(bins.max()) + 1 if len(bins) else 0
    for channel in np.unique(frames["channel"]):
        mine = frames["channel"] == channel
        load = np.bincount(bins[mine], weights=bits[mine], minlength=count) / interval
        load = load / bitrate * 100 if bitrate else load / 1000
        ax.step(np.arange(count) * interval, load, where="post", label=f"channel {channel}")
    ax.set_xlabel("time since the start of the measurement (s)")
    ax.set_ylabel(f"bus load (% of {bitrate:g} bit/s)" if bitrate else "bus load (kbit/s)")
    ax.set_title("Bus load per channel")
    ax.set_ylim(bottom=0)
    if len(frames["channel"]):
        ax.legend(loc="upper right", fontsize="small")
    ax.grid(alpha=0.3)
    return figure


def message_rate(source: Source, ax=None, top: int = 25):
    """Draws the messages per second of the most frequent identifiers (per
    channel; extended identifiers end in x). Returns the figure."""
    np = need("numpy", "travik.plot")
    frames = source if isinstance(source, dict) else _frames(source)
    figure, ax = _axes(ax)
    times = frames["time_ns"]
    span = (times.max() - times.min()) / 1e9 if len(times) > 1 else 1.0
    keys = (frames["channel"].astype("u8") << 33 | frames["extended"].astype("u8") << 32
            | frames["id"].astype("u8"))
    unique, counts = np.unique(keys, return_counts=True)
    order = np.argsort(counts)[::-1][:top][::-1]
    labels = [f"{key >> 33}: {key & 0xFFFFFFFF:#x}{'x' if key >> 32 & 1 else ''}"
              for key in unique[order].tolist()]
    ax.barh(np.arange(len(order)), counts[order] / (span or 1.0), color="tab:blue")
    ax.set_yticks(np.arange(len(order)), labels, fontsize="x-small")
    ax.set_xlabel("messages per second")
    ax.set_ylabel("channel: identifier")
    ax.set_title(f"Message rate per identifier (the {len(order)} most frequent)")
    ax.grid(axis="x", alpha=0.3)
    return figure


def overview(source: Source, interval: float = 1.0, bitrate: Optional[float] = None,
             top: int = 25):
    """A figure of the bus load above the message rates."""
    frames = source if isinstance(source, dict) else _frames(source)
    figure = need("matplotlib.figure", "travik.plot").Figure(figsize=(9, 9), layout="constrained")
    load, rate = figure.subplots(2, 1, height_ratios=(2, 3))
    bus_load(frames, load, interval, bitrate)
    message_rate(frames, rate, top)
    return figure
