"""crestal result readers: a UTF-16 result file of 2,000 sections x 20 extremes (about 400 MB) and a small one
of 20 sections, read through every reader, streaming and whole-file, against the plain-Python ElementTree
transcription in crestal_readers_py.py. The parse alone (the same chunks fed to XMLPullParser, each section
cleared) is the floor both add to.

Each run is a fresh process, so its peak RSS is its own. Set ZARNIK_BENCH_CRESTAL_SECTIONS to shrink the
large file.
"""
import io
import json
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from common import report

HERE = pathlib.Path(__file__).resolve().parent
READERS = ("capacity", "shear", "torsion", "interaction", "crack_width", "detailing", "stress_limitation", "fatigue")
WHOLE_READERS = ("capacity", "shear", "crack_width", "detailing", "stress_limitation", "fatigue")


def run_floor(path):
    with open(path, "rb") as f:
        parser = ET.XMLPullParser(events=("end",))
        while True:
            data = f.read(1 << 16)
            if data:
                parser.feed(data)
            else:
                parser.close()
            for _, element in parser.read_events():
                if element.tag == "SectionConcreteCheckResult":
                    del element[:]
            if not data:
                return


def run_stream_ours(path):
    from zarnik.external.crestal.crestal import CrestalOutputFileParser

    with open(path, "rb") as f:
        for section in CrestalOutputFileParser(f).section_results():
            for reader in READERS:
                getattr(section, reader)()


def run_stream_py(path):
    sys.path.insert(0, str(HERE))
    import crestal_readers_py

    with open(path, "rb") as f:
        for section in crestal_readers_py.stream_sections(f):
            for reader in READERS:
                getattr(section, reader)()


def run_whole_ours(path):
    from zarnik.external.crestal.crestal import OutputFileParser

    parser = OutputFileParser(io.BytesIO(pathlib.Path(path).read_bytes()))
    for section_id in parser.section_ids:
        for reader in WHOLE_READERS:
            getattr(parser, f"{reader}_results")(section_id)


def run_whole_py(path):
    sys.path.insert(0, str(HERE))
    import crestal_readers_py

    for section in crestal_readers_py.whole_sections(pathlib.Path(path).read_bytes()):
        for reader in WHOLE_READERS:
            getattr(section, reader)()


RUNS = {"floor": run_floor, "stream-ours": run_stream_ours, "stream-py": run_stream_py,
        "whole-ours": run_whole_ours, "whole-py": run_whole_py}


def measure(mode, path):
    """Seconds and peak RSS (MB) of one run in a fresh process."""
    out = subprocess.run([sys.executable, __file__, "--run", mode, str(path)], capture_output=True, text=True,
                         check=True)
    return json.loads(out.stdout)


def compare(label, path, repeat):
    size = path.stat().st_size / 1e6
    best = {}
    for mode in RUNS:
        runs = [measure(mode, path) for _ in range(repeat)]
        best[mode] = min(runs, key=lambda r: r["seconds"])
        r = best[mode]
        print(f"{label:<6} {mode:<12} {r['seconds']:8.3f} s  {size / r['seconds']:7.1f} MB/s  "
              f"peak RSS {r['rss_mb']:7.1f} MB", flush=True)
    floor = best["floor"]["seconds"]
    for kind in ("stream", "whole"):
        ours, theirs = best[f"{kind}-ours"]["seconds"], best[f"{kind}-py"]["seconds"]
        report(f"crestal {label} {kind} all readers", ours, "Python transcription", theirs)
    share_ours = best["stream-ours"]["seconds"] - floor
    share_py = best["stream-py"]["seconds"] - floor
    print(f"{label}: readers above the parse floor: ours {share_ours:.3f} s, transcription {share_py:.3f} s "
          f"({share_ours / share_py:.2f} of it); streaming peak RSS {best['stream-ours']['rss_mb']:.0f} MB")


def main():
    sections = int(os.environ.get("ZARNIK_BENCH_CRESTAL_SECTIONS", "2000"))
    sys.path.insert(0, str(HERE))
    import crestal_result_xml

    with tempfile.TemporaryDirectory() as folder:
        small = pathlib.Path(folder) / "small.xml"
        large = pathlib.Path(folder) / "large.xml"
        crestal_result_xml.write(small, 20, 20)
        start = time.perf_counter()
        size = crestal_result_xml.write(large, sections, 20)
        print(f"generated {sections} x 20 extremes, UTF-16: {size / 1e6:.0f} MB in {time.perf_counter() - start:.0f} s")
        compare("small", small, 5)
        compare("large", large, 1)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--run"]:
        sys.path.insert(0, str(HERE))
        import crestal_readers_py  # noqa: F401  imports are not part of the run
        import zarnik.external.crestal.crestal  # noqa: F401
        start = time.perf_counter()
        RUNS[sys.argv[2]](sys.argv[3])
        seconds = time.perf_counter() - start
        rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
        print(json.dumps({"seconds": seconds, "rss_mb": rss}))
    else:
        main()
