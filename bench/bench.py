#!/usr/bin/env python3
"""Speed and peak memory of mux_files against a peer muxer and a plain copy of the same bytes.

    bench/bench.py [--build build/release] [--runs 3]

Inputs are made once by ffmpeg and cached in BUILD/bench/media: a 20 s clip is encoded once and its elementary
stream repeated, so long inputs cost little to make. Outputs go to a RAM-backed folder (/dev/shm) and are removed
after each run. Each file that mux_files writes is also read back, every block of every stream, by our read modules
(BUILD/bench/read_blocks) and by `ffmpeg -c copy -f null`. Every command runs RUNS times; the table shows medians of
wall time and of peak resident memory (the maximum resident set size that /usr/bin/time reports). BENCH_QUICK=1
shortens every input to a quarter for a quick look (the 20 s ones stay as they are).

This is a benchmark, not a test: it judges nothing, it only measures and prints.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

CLIP_SECONDS = 20
QUICK = os.environ.get("BENCH_QUICK", "") not in ("", "0")


@dataclass(frozen=True)
class Clip:
    """A 20 s elementary stream made by one ffmpeg command (`{out}` is the file it writes)."""

    name: str
    command: str


# A moving test picture with grain, so that the encoders really spend the bit rate asked of them.
PICTURE_720P = f"-f lavfi -i testsrc2=size=1280x720:rate=25:duration={CLIP_SECONDS},noise=alls=12:allf=t"
PICTURE_LOW = f"-f lavfi -i testsrc2=size=320x180:rate=25:duration={CLIP_SECONDS}"
TONE = f"-f lavfi -i sine=frequency=440:sample_rate=48000:duration={CLIP_SECONDS} -ac 2"
RATE_8M = "-b:v 8M -minrate 8M -maxrate 8M -bufsize 8M"

CLIPS = {
    "h264": Clip("h264.h264", f"{PICTURE_720P} -c:v libx264 -preset veryfast {RATE_8M} -g 50 -bf 2 "
                              "-x264-params nal-hrd=cbr -f h264 {out}"),
    "hevc": Clip("hevc.hevc", f"{PICTURE_720P} -c:v libx265 -preset ultrafast {RATE_8M} "
                              "-x265-params keyint=50:bframes=2:repeat-headers=1:log-level=error -f hevc {out}"),
    "mpeg4": Clip("mpeg4.m4v", f"{PICTURE_720P} -c:v mpeg4 -b:v 8M -minrate 8M -maxrate 8M -bufsize 8M -g 50 "
                               "-f m4v {out}"),
    "ac3": Clip("ac3.ac3", f"{TONE} -c:a ac3 -b:a 448k -f ac3 {{out}}"),
    "low": Clip("low.h264", f"{PICTURE_LOW} -c:v libx264 -preset veryfast -b:v 150k -g 250 -bf 2 -f h264 {{out}}"),
    "aac": Clip("aac.aac", f"{TONE} -c:a aac -b:a 96k -f adts {{out}}"),
    # Heavy grain and one group of pictures for the whole clip: Clusters of many MiB, the case that shows whether
    # memory grows with the bit rate.
    "grain": Clip("grain.h264", f"-f lavfi -i testsrc2=size=1280x720:rate=25:duration={CLIP_SECONDS},"
                                "noise=alls=40:allf=t -c:v libx264 -preset veryfast -b:v 8M -g 600 -keyint_min 600 "
                                "-sc_threshold 0 -bf 2 -f h264 {out}"),
}


@dataclass(frozen=True)
class Case:
    """One muxing job: repeated clips in, one container out, and the peer that does the same job."""

    title: str
    video: str
    audio: str
    minutes: float
    format: str  # mux_files' --format
    peer: str  # "mkvmerge" or "ffmpeg"


CASES = [
    Case("H.264 + AC-3 -> Matroska, 10 min", "h264", "ac3", 10, "mkv", "mkvmerge"),
    Case("HEVC + AC-3 -> Matroska, 10 min", "hevc", "ac3", 10, "mkv", "mkvmerge"),
    Case("MPEG-4 Part 2 + AC-3 -> AVI 2.0, 10 min", "mpeg4", "ac3", 10, "avi2", "ffmpeg"),
    Case("low-rate H.264 + AAC -> Matroska, 2 h", "low", "aac", 120, "mkv", "mkvmerge"),
    Case("H.264 + AC-3 -> Matroska, 40 min", "h264", "ac3", 40, "mkv", "mkvmerge"),
    Case("grainy 8 Mbit/s H.264, one long GOP, + AC-3 -> Matroska, 20 s", "grain", "ac3", 1 / 3, "mkv",
         "mkvmerge"),
]


def run_quietly(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"bench: {command if isinstance(command, str) else ' '.join(map(str, command))} failed "
                 f"({result.returncode}):\n{result.stderr[-2000:]}")


def make_clip(media: Path, key: str) -> Path:
    clip = CLIPS[key]
    path = media / "clips" / clip.name
    if not path.exists():
        path.parent.mkdir(parents=True, exist_ok=True)
        draft = path.with_name("draft-" + clip.name)
        print(f"  encoding {clip.name}", flush=True)
        run_quietly("ffmpeg -v error -nostdin -y " + clip.command.replace("{out}", str(draft)), shell=True)
        draft.rename(path)
    return path


def repeat_count(minutes: float) -> int:
    return max(1, round(minutes * 60 / CLIP_SECONDS))


def make_input(media: Path, key: str, minutes: float) -> Path:
    """The clip repeated to the given length, by concatenating its elementary stream."""
    clip = make_clip(media, key)
    repeats = repeat_count(minutes)
    path = media / f"{repeats}x-{clip.name}"
    if not path.exists():
        print(f"  repeating {clip.name} {repeats} times", flush=True)
        draft = path.with_name("draft-" + path.name)
        with open(clip, "rb") as source:
            piece = source.read()
        with open(draft, "wb") as out:
            for _ in range(repeats):
                out.write(piece)
        draft.rename(path)
    return path


NOISE_MIB = 8


def make_noise(media: Path) -> Path:
    """Random bytes in which no format can be found (the same bytes every time)."""
    path = media / f"noise-{NOISE_MIB}MiB.bin"
    if not path.exists():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(random.Random(14).randbytes(NOISE_MIB << 20))
    return path


@dataclass
class Measure:
    seconds: float
    peak_bytes: int
    output_bytes: int


def measure(command, output: Path | None, accept=(0,)) -> Measure:
    """Runs the command once under /usr/bin/time, whose own small process forks it: the peak resident size is then
    the command's alone (a child forked from this interpreter would start with the interpreter's pages)."""
    folder = output.parent if output else None
    with tempfile.NamedTemporaryFile("r", prefix="qvamux-bench-time-", dir=folder) as report:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", report.name, *command],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
        seconds = time.perf_counter() - start
        peak_kib = report.read().strip().splitlines()
    if result.returncode not in accept or not peak_kib:
        sys.exit(f"bench: {' '.join(map(str, command))} failed ({result.returncode}):\n{result.stderr[-2000:]}")
    size = output.stat().st_size if output and output.exists() else 0
    if output and output.exists():
        output.unlink()
    return Measure(seconds, int(peak_kib[-1]) * 1024, size)


def median_of(runs, command, output, accept=(0,)) -> Measure:
    results = [measure(command, output, accept) for _ in range(runs)]
    return Measure(statistics.median(r.seconds for r in results), int(statistics.median(r.peak_bytes for r in results)),
                   results[-1].output_bytes)


def commands(case: Case, mux_files: Path, video: Path, audio: Path, out_dir: Path):
    """(label, command, output, accepted exit codes) for our muxer, the peer and the plain copy."""
    ending = "mkv" if case.format == "mkv" else "avi"
    ours = out_dir / f"ours.{ending}"
    peer = out_dir / f"peer.{ending}"
    copy = out_dir / "copy.bin"
    rows = [("mux_files", [mux_files, "--format", case.format, "-o", ours, video, audio], ours, (0,))]
    if case.peer == "mkvmerge":
        # mkvmerge exits with 1 when it only warned.
        rows.append(("mkvmerge", ["mkvmerge", "-q", "-o", peer, video, audio], peer, (0, 1)))
    else:
        rows.append(("ffmpeg -c copy", ["ffmpeg", "-v", "error", "-nostdin", "-y", "-fflags", "+genpts", "-r", "25",
                                        "-i", video, "-i", audio, "-c", "copy", "-map", "0", "-map", "1", peer],
                     peer, (0,)))
    # dd reads each input once and writes it to one file, in large pieces.
    rows.append(("dd (plain copy)", ["sh", "-c", 'dd if="$1" of="$3" bs=4M status=none && '
                                                 'dd if="$2" of="$3" bs=4M oflag=append conv=notrunc status=none',
                                     "dd", video, audio, copy], copy, (0,)))
    return rows


def mib(count: int) -> str:
    return f"{count / 2**20:8.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release", type=Path, help="the build folder (holds examples/)")
    parser.add_argument("--runs", default=3, type=int, help="runs of each command (the median is shown)")
    parser.add_argument("--out", default="/dev/shm", type=Path, help="a RAM-backed folder for the outputs")
    args = parser.parse_args()

    mux_files = args.build / "examples" / "mux_files"
    read_blocks = args.build / "bench" / "read_blocks"
    for program in (mux_files, read_blocks):
        if not program.exists():
            sys.exit(f"bench: {program} is missing; build it first (make bench)")
    for tool in ("ffmpeg", "mkvmerge", "dd", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit(f"bench: {tool} is missing")
    media = args.build / "bench" / "media"
    scale = 0.25 if QUICK else 1.0

    print("Making the inputs (once; cached in %s)" % media, flush=True)
    inputs = [(case, make_input(media, case.video, case.minutes * scale), make_input(media, case.audio,
                                                                                      case.minutes * scale))
              for case in CASES]

    out_dir = Path(tempfile.mkdtemp(prefix="qvamux-bench-", dir=args.out))
    print(f"Measuring: medians of {args.runs} runs, outputs in {out_dir}" + (" (BENCH_QUICK: a quarter of the length)"
                                                                              if QUICK else ""), flush=True)
    table = []
    try:
        for case, video, audio in inputs:
            # A first read puts the inputs in the page cache, so that every command reads them from memory.
            for path in (video, audio):
                with open(path, "rb") as f:
                    while f.read(1 << 20):
                        pass
            input_bytes = video.stat().st_size + audio.stat().st_size
            shortened = repeat_count(case.minutes * scale) != repeat_count(case.minutes)
            title = f"{case.title} (x0.25)" if shortened else case.title
            results = [(label, median_of(args.runs, command, output, accept))
                       for label, command, output, accept in commands(case, mux_files, video, audio, out_dir)]
            table.append((title, input_bytes, results))
            print_case(table[-1])
            print_reading(args.runs, read_blocks, commands(case, mux_files, video, audio, out_dir)[0])
        print_noise(table[0], median_of(args.runs, [mux_files, "-o", out_dir / "noise.mkv", make_noise(media)],
                                        out_dir / "noise.mkv", accept=(1,)))
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)


def print_reading(runs, read_blocks: Path, mux_row):
    """Reading every block of the file that mux_files wrote, by our read modules and by ffmpeg, from memory."""
    _, mux_command, written, _ = mux_row
    run_quietly(mux_command)
    try:
        ours = median_of(runs, [read_blocks, written], None)
        peer = median_of(runs, ["ffmpeg", "-v", "error", "-nostdin", "-i", written, "-map", "0", "-c", "copy", "-f",
                                "null", "-"], None)
    finally:
        written.unlink(missing_ok=True)
    print("  reading mux_files' output back, every block of every stream:")
    for label, result in (("read_blocks", ours), ("ffmpeg -f null", peer)):
        ratio = result.seconds / ours.seconds
        print(f"  {label:<18}{result.seconds:9.3f}{mib(result.peak_bytes):>10}{'':>10}{ratio:9.2f}")
    print(f"  reading takes {ours.seconds / peer.seconds:.2f} x ffmpeg -c copy -f null's time", flush=True)


def print_noise(first_case, refusal: Measure):
    """Refusing noise against muxing 100 MiB at the speed of the first case."""
    _, input_bytes, results = first_case
    per_100_mib = results[0][1].seconds * (100 << 20) / input_bytes
    print(f"\nRefusing {NOISE_MIB} MiB of noise: mux_files fails in {refusal.seconds:.3f} s, peak "
          f"{refusal.peak_bytes / 2**20:.1f} MiB (muxing 100 MiB of the first case takes {per_100_mib:.3f} s)",
          flush=True)


def print_case(entry):
    title, input_bytes, results = entry
    ours = results[0][1]
    print(f"\n{title}: {input_bytes / 2**20:.0f} MiB in")
    print(f"  {'command':<18}{'wall s':>9}{'peak MiB':>10}{'out MiB':>10}{'x ours':>9}")
    for label, result in results:
        ratio = result.seconds / ours.seconds if ours.seconds else float("nan")
        print(f"  {label:<18}{result.seconds:9.3f}{mib(result.peak_bytes):>10}{mib(result.output_bytes):>10}"
              f"{ratio:9.2f}")
    peer, copy = results[1][1], results[2][1]
    print(f"  mux_files takes {ours.seconds / peer.seconds:.2f} x {results[1][0]}'s time and "
          f"{ours.seconds / copy.seconds:.2f} x the plain copy's", flush=True)


if __name__ == "__main__":
    main()
