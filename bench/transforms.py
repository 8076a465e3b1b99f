#!/usr/bin/env python3
"""The transforms' figures, as Markdown tables, over the profiles under FOLDER (default
/usr/share/color) and the tests' LUT fixtures (written by build/bench/gamut_figures):
  count        profiles with a gamut in velunor-check --json, this build against --old's
  agreement    velunor-lookup against lcms2's transicc (relative colorimetric): forward mean and
               max CIEDE2000 of random device values, and the inverse taken forward again
  volumes      gamut volumes against the exact surface volume and Argyll's iccgamut, and the
               CMYK volumes at two resolutions
  instructions instructions a lookup (callgrind): (count of N colours - count of 0) / N
  throughput   velunor-lookup, transicc and xicclu on 1 M colours, in turns, median and best
    bench/transforms.py [--old OLD_VELUNOR_CHECK] [--build FOLDER] [--runs N]
                        [--extra FOLDER]... [FIGURE...]
--extra adds the profiles under another folder to the agreement and the volumes (RawTherapee's
camera LUT profiles, say: `apt-get download rawtherapee-data && dpkg-deb -x rawtherapee-data_*.deb
rt`, then `--extra rt/usr/share/rawtherapee/iccprofiles`), named from that folder.
transicc, xicclu and iccgamut are run as black boxes; a figure whose tool is missing says so."""
import argparse
import json
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def profiles_under(folder):
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if name.lower().endswith((".icc", ".icm")) and os.path.isfile(path) \
                    and not os.path.islink(path):
                found.append(path)
    return sorted(found)


ROOTS = []  # the folders profiles are named from: FOLDER, then each --extra


def short(path):
    for root in ROOTS:
        if path.startswith(root + os.sep):
            return os.path.relpath(path, root)
    return os.path.basename(path)


def header_of(path):
    with open(path, "rb") as f:
        head = f.read(128)
    if len(head) < 128:
        return None
    return {"version": head[8], "class": head[12:16].decode("latin-1"),
            "space": head[16:20].decode("latin-1")}


def have(tool):
    return shutil.which(tool) is not None


def table(rows, heads):
    print("| " + " | ".join(heads) + " |")
    print("|" + "---|" * len(heads))
    for row in rows:
        print("| " + " | ".join(str(cell) for cell in row) + " |")
    print()


def grouped(value, decimals=0):
    return f"{value:,.{decimals}f}".replace(",", " ")


# --- count ----------------------------------------------------------------------------------

def why_none(record):
    header = record.get("header") or {}
    kind, space = header.get("class"), (header.get("colour_space") or "").strip()
    reasons = {"nmcl": "named colour profile: no device transform",
               "abst": "abstract profile: CIELAB to CIELAB, no device",
               "spac": "colour space profile, not a device class",
               "link": "device link: no connection space end"}
    if kind in reasons:
        return reasons[kind]
    if space in ("Lab", "XYZ"):
        return f"device space is {'CIELAB' if space == 'Lab' else 'XYZ'}: no device cube"
    return "no transform that reaches the connection space"


def gamuts(check, files):
    out = subprocess.run([check, "--json", *files], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout.decode()
    records = [json.loads(line) for line in out.splitlines() if line.strip()]
    return {r["file"]: r for r in records}


def figure_count(args, files):
    print(f"## Profiles with a gamut ({len(files)} profiles under {args.folder})\n")
    now = gamuts(os.path.join(args.build, "velunor-check"), files)
    before = gamuts(args.old, files) if args.old else None
    with_now = [f for f in files if now[f].get("gamut")]
    line = f"after: {len(with_now)} of {len(files)}"
    if before is not None:
        with_before = [f for f in files if before[f].get("gamut")]
        line = f"before ({args.old}): {len(with_before)} of {len(files)}; " + line
    print(line + "\n")
    if before is not None:
        gained = [f for f in files if now[f].get("gamut") and not before[f].get("gamut")]
        rows = [(short(f), now[f]["gamut"]["shape"], now[f]["gamut"]["source"],
                 grouped(now[f]["gamut"]["volume"]) if now[f]["gamut"]["volume"] else "")
                for f in gained]
        print("Gained a gamut:\n")
        table(rows, ["profile", "shape", "source", "volume"])
        both = [f for f in files if now[f].get("gamut") and before[f].get("gamut")]
        moved = [(short(f), grouped(before[f]["gamut"]["volume"], 1),
                  grouped(now[f]["gamut"]["volume"], 1)) for f in both
                 if before[f]["gamut"]["volume"] != now[f]["gamut"]["volume"]]
        print(f"Of the {len(both)} with a gamut before and after, {len(moved)} changed volume"
              + (":\n" if moved else ".\n"))
        if moved:
            table(moved, ["profile", "before", "after"])
    rows = [(short(f), why_none(now[f])) for f in files if not now[f].get("gamut")]
    print("Without a gamut:\n")
    table(rows, ["profile", "why"])


# --- agreement ------------------------------------------------------------------------------

def ciede2000(p, q):
    c1, c2 = math.hypot(p[1], p[2]), math.hypot(q[1], q[2])
    c7 = ((c1 + c2) / 2) ** 7
    g = 0.5 * (1 - math.sqrt(c7 / (c7 + 25.0 ** 7)))
    a1, a2 = (1 + g) * p[1], (1 + g) * q[1]
    cp1, cp2 = math.hypot(a1, p[2]), math.hypot(a2, q[2])
    h1 = math.degrees(math.atan2(p[2], a1)) % 360 if cp1 else 0
    h2 = math.degrees(math.atan2(q[2], a2)) % 360 if cp2 else 0
    dl, dc = q[0] - p[0], cp2 - cp1
    dh = 0
    if cp1 * cp2:
        dh = h2 - h1
        dh = dh - 360 if dh > 180 else dh + 360 if dh < -180 else dh
    d_h = 2 * math.sqrt(cp1 * cp2) * math.sin(math.radians(dh / 2))
    l_mean, cp_mean = (p[0] + q[0]) / 2, (cp1 + cp2) / 2
    h_mean = h1 + h2
    if cp1 * cp2:
        if abs(h1 - h2) <= 180:
            h_mean = (h1 + h2) / 2
        else:
            h_mean = (h1 + h2 + 360) / 2 if h1 + h2 < 360 else (h1 + h2 - 360) / 2
    t = (1 - 0.17 * math.cos(math.radians(h_mean - 30)) + 0.24 * math.cos(math.radians(2 * h_mean))
         + 0.32 * math.cos(math.radians(3 * h_mean + 6))
         - 0.20 * math.cos(math.radians(4 * h_mean - 63)))
    d_theta = 30 * math.exp(-(((h_mean - 275) / 25) ** 2))
    cp7 = cp_mean ** 7
    rc = 2 * math.sqrt(cp7 / (cp7 + 25.0 ** 7))
    l50 = (l_mean - 50) ** 2
    sl, sc, sh = 1 + 0.015 * l50 / math.sqrt(20 + l50), 1 + 0.045 * cp_mean, 1 + 0.015 * cp_mean * t
    rt = -math.sin(math.radians(2 * d_theta)) * rc
    x, y, z = dl / sl, dc / sc, d_h / sh
    return math.sqrt(x * x + y * y + z * z + rt * y * z)


# Device channels and transicc's scale of them (0..255 RGB and grey, percent CMY(K)); CIELAB
# and XYZ device spaces as they are (XYZ in percent).
SPACES = {"RGB ": (3, 255), "GRAY": (1, 255), "CMYK": (4, 100), "CMY ": (3, 100),
          "Lab ": (3, 1), "XYZ ": (3, 100)}


def numbers(command, rows, width):
    text = "".join(" ".join(f"{v:.6f}" for v in row) + "\n" for row in rows)
    done = subprocess.run(command, input=text.encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        return None
    out = [[float(v) for v in line.split()] for line in done.stdout.decode().splitlines()]
    return out if len(out) == len(rows) and all(len(r) == width for r in out) else None


def device_rows(space, channels, count, rng):
    rows = [[rng.random() for _ in range(channels)] for _ in range(count)]
    if space == "Lab ":
        return [[100 * r[0], 200 * r[1] - 100, 200 * r[2] - 100] for r in rows]
    if space == "XYZ ":
        return [[0.9 * r[0], 0.9 * r[1], 0.8 * r[2]] for r in rows]
    return rows


def compare(path, lookup, count):
    header = header_of(path)
    if header is None or header["class"] in ("link", "nmcl"):
        return None
    abstract = header["class"] == "abst"
    space = "Lab " if abstract else header["space"]
    if space not in SPACES:
        return None
    channels, scale = SPACES[space]
    rng = random.Random(20270102)
    device = device_rows(space, channels, count, rng)
    theirs = ["transicc", "-i" + path, "-o*Lab", "-t1", "-n", "-c0"]

    def lcms_forward(rows):
        return numbers(theirs, [[v * scale for v in r] for r in rows], 3)

    reference = lcms_forward(device)
    if reference is None:
        return None
    ours = numbers([lookup, path], device, 3)
    if ours is None:
        return {"failure": "velunor-lookup failed forward"}
    d = [ciede2000(a, b) for a, b in zip(ours, reference)]
    result = {"mean": statistics.fmean(d), "max": max(d)}
    if abstract:
        return result
    # The inverse: lcms2's CIELAB of the device values back to the device by each engine,
    # then forward again by lcms2.
    theirs_back = numbers(["transicc", "-i*Lab", "-o" + path, "-t1", "-n", "-c0"], reference,
                          channels)
    ours_back = numbers([lookup, "--inverse", path], reference, channels)
    if theirs_back is None or ours_back is None:
        return result
    theirs_again = lcms_forward([[v / scale for v in r] for r in theirs_back])
    ours_again = lcms_forward(ours_back)
    if theirs_again is None or ours_again is None:
        return result
    result["back"] = max(ciede2000(a, b) for a, b in zip(ours_again, theirs_again))
    result["back_start"] = max(ciede2000(a, b) for a, b in zip(ours_again, reference))
    result["lcms_back_start"] = max(ciede2000(a, b) for a, b in zip(theirs_again, reference))
    return result


def figure_agreement(args, files):
    print(f"## velunor-lookup against transicc ({args.colours} random device values a profile, "
          "relative colorimetric)\n")
    if not have("transicc"):
        print("no transicc (Debian: liblcms2-utils): not measured\n")
        return
    lookup = os.path.join(args.build, "velunor-lookup")
    rows, results, skipped = [], [], []
    for path in files:
        r = compare(path, lookup, args.colours)
        if r is None:
            skipped.append(short(path))
            continue
        name = short(path)
        if "failure" in r:
            rows.append((name, r["failure"], "", "", "", ""))
            continue
        results.append((name, r))
        back = lambda key: f"{r[key]:.4f}" if key in r else ""
        rows.append((name, f"{r['mean']:.5f}", f"{r['max']:.5f}", back("back"),
                     back("back_start"), back("lcms_back_start")))
    table(rows, ["profile", "mean ΔE2000", "max ΔE2000", "inverse: max against lcms2's trip",
                 "ours to the start", "lcms2's to the start"])
    worst = sorted(results, key=lambda nr: -nr[1]["max"])[:5]
    print("Worst five, forward:\n")
    table([(n, f"{r['mean']:.5f}", f"{r['max']:.5f}") for n, r in worst],
          ["profile", "mean", "max"])
    backs = [(n, r) for n, r in results if "back" in r]
    print(f"Over all {len(results)}: the mean at most {max(r['mean'] for _, r in results):.5f}, "
          f"the max at most {max(r['max'] for _, r in results):.5f}. The inverse taken forward "
          f"again, on the {len(backs)} with one, against lcms2's own trip: worst five\n")
    worst = sorted(backs, key=lambda nr: -nr[1]["back"])[:5]
    table([(n, f"{r['back']:.4f}", f"{r['back_start']:.4f}", f"{r['lcms_back_start']:.4f}")
           for n, r in worst], ["profile", "against lcms2's trip", "ours to the start",
                                "lcms2's to the start"])
    print(f"{len(results)} compared; not compared (lcms2 does not read them, or no device end): "
          + ", ".join(skipped) + "\n")


# --- volumes --------------------------------------------------------------------------------

def argyll_volume(path, channels, scratch):
    copy = os.path.join(scratch, "p" + os.path.splitext(path)[1])
    shutil.copyfile(path, copy)
    limits = ["-l", "400", "-L", "100"] if channels == 4 else []
    done = subprocess.run(["iccgamut", "-v", "-d", "5", "-ir", *limits, copy], cwd=scratch,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    for line in done.stdout.decode(errors="replace").splitlines():
        if line.startswith("Total volume of gamut is"):
            return float(line.split()[5])
    return None


def percent(a, b):
    return f"{100 * (a / b - 1):+.3f} %"


def figure_volumes(args, files):
    print("## Gamut volumes (ΔE³)\n")
    figures = os.path.join(args.build, "bench", "gamut_figures")
    out = subprocess.run([figures, *files], stdout=subprocess.PIPE, check=True).stdout.decode()
    rows = [line.split("\t") for line in out.splitlines()[1:]]
    solids = [r for r in rows if len(r) == 10]
    scratch = tempfile.mkdtemp()
    argyll = {}
    if have("iccgamut"):
        for r in solids:
            argyll[r[0]] = argyll_volume(r[0], int(r[2]), scratch)
    shutil.rmtree(scratch)
    three = [r for r in solids if r[2] == "3"]
    print(f"Three channels ({len(three)}): the record's volume against the surface volume at 512 "
          "steps a face (its change from 256 steps in brackets); solid_gamut's at double its "
          "resolution; Argyll's. The LUT profiles:\n")

    def row(r, value):
        return (short(r[0]), r[1], grouped(float(value)), grouped(float(r[7])),
                f"({percent(float(r[7]), float(r[8]))})", percent(float(value), float(r[7])))

    heads = ["profile", "source", "volume", "surface", "(256 → 512)", "difference"]
    luts = sorted((r for r in three if r[1] != "rXYZ"),
                  key=lambda r: -abs(float(r[3]) / float(r[7]) - 1))
    table([row(r, r[3]) + (percent(float(r[5]), float(r[7])),
                           percent(argyll[r[0]], float(r[7])) if argyll.get(r[0]) else "",
                           f"{float(r[6]):.1f} ms")
           for r in luts], heads + ["at double", "Argyll", "time"])
    worst = sorted(three, key=lambda r: -abs(float(r[3]) / float(r[7]) - 1))[:5]
    print("The record's volume, worst five of all three-channel profiles:\n")
    table([row(r, r[3]) for r in worst], heads)
    matrices = [r for r in three if r[1] == "rXYZ"]
    worst = sorted(matrices, key=lambda r: -abs(float(r[4]) / float(r[7]) - 1))[:5]
    print("The matrix/TRC profiles through solid_gamut (the record has their exact volume), "
          "worst five:\n")
    table([row(r, r[4]) for r in worst], heads)
    if argyll:
        read = [r for r in solids if argyll.get(r[0])]
        print(f"Against Argyll's `iccgamut -d 5 -ir` (CMYK `-l 400 -L 100`), the {len(read)} it "
              f"reads (of {len(solids)}; it refuses version 4), worst five of those inside the "
              "spectral locus and of those reaching outside it (`gamut.imaginary`):\n")
        for inside in (True, False):
            group = [r for r in read if (r[9] == "real") == inside]
            if not group:
                continue
            worst = sorted(group, key=lambda r: -abs(float(r[3]) / argyll[r[0]] - 1))[:5]
            table([(short(r[0]), r[1], grouped(float(r[3])), grouped(argyll[r[0]]),
                    percent(float(r[3]), argyll[r[0]])) for r in worst],
                  ["profile", "source", "ours", "Argyll", "difference"])
            diffs = sorted(abs(float(r[3]) / argyll[r[0]] - 1) for r in group)
            print(f"{'Inside' if inside else 'Outside'} the locus: {len(group)}, median "
                  f"difference {100 * statistics.median(diffs):.3f} %.\n")
    else:
        print("no iccgamut (Debian: argyll): Argyll's volumes not measured\n")
    four = [r for r in solids if r[2] == "4"]
    print("CMYK at the default resolution and at double (SolidResolution's steps doubled, "
          "the column step halved):\n")
    table([(short(r[0]), r[1], grouped(float(r[4])), grouped(float(r[5])),
            percent(float(r[5]), float(r[4])), grouped(argyll[r[0]]) if argyll.get(r[0]) else "",
            f"{float(r[6]):.1f} ms") for r in four],
          ["profile", "source", "default", "double", "change", "Argyll", "time (default)"])


# --- instructions ---------------------------------------------------------------------------

def colour_file(path, channels, count, seed=1, scale=1.0, decimals=6):
    rng = random.Random(seed)
    with open(path, "w") as f:
        for _ in range(count):
            f.write(" ".join(f"{rng.random() * scale:.{decimals}f}" for _ in range(channels))
                    + "\n")


def lab_file(path, count, seed=1):
    rng = random.Random(seed)
    with open(path, "w") as f:
        for _ in range(count):
            f.write(f"{rng.uniform(5, 95):.6f} {rng.uniform(-40, 40):.6f} "
                    f"{rng.uniform(-40, 40):.6f}\n")


def instructions(command, stdin_path):
    with open(stdin_path) as stdin:
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                               *command], stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    for line in done.stderr.decode().splitlines():
        if "refs:" in line:
            return int(line.split("refs:")[1].replace(",", ""))
    sys.exit(f"transforms: callgrind gave no count for {command}")


def lookup_cases(args, fixtures):
    colord = os.path.join(args.folder, "icc/colord/sRGB.icc")
    cmyk = os.path.join(args.folder, "icc/ghostscript/default_cmyk.icc")
    return [("matrix/TRC, colord sRGB.icc", colord, [], 3),
            ("matrix/TRC, colord sRGB.icc, inverse", colord, ["--inverse"], "lab"),
            ("mft2 RGB, the tests' mft2.icc", os.path.join(fixtures, "mft2.icc"), [], 3),
            ("mft2 CMYK, Ghostscript default_cmyk.icc", cmyk, [], 4),
            ("mAB CMYK, cmyk_mab.icc (gamut_figures --fixtures)",
             os.path.join(fixtures, "cmyk_mab.icc"), [], 4)]


def figure_instructions(args, fixtures):
    count = 10000
    print(f"## Instructions a lookup (callgrind: {count} colours less none, over {count})\n")
    if not have("valgrind"):
        print("no valgrind: not measured\n")
        return
    lookup = os.path.join(args.build, "velunor-lookup")
    scratch = tempfile.mkdtemp()
    empty = os.path.join(scratch, "empty.txt")
    open(empty, "w").close()
    rows = []
    for name, path, options, inputs in lookup_cases(args, fixtures):
        colours = os.path.join(scratch, f"{inputs}.txt")
        if inputs == "lab":
            lab_file(colours, count)
        else:
            colour_file(colours, inputs, count)
        command = [lookup, *options, path]
        per = (instructions(command, colours) - instructions(command, empty)) / count
        rows.append((name, grouped(per)))
    shutil.rmtree(scratch)
    table(rows, ["profile", "instructions a colour"])


# --- throughput -----------------------------------------------------------------------------

def timed(command, stdin_path):
    with open(stdin_path) as stdin:
        start = time.perf_counter()
        done = subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"transforms: {' '.join(command)} failed")
    return elapsed


def figure_throughput(args):
    count = 1000000
    print(f"## Throughput on {count:,} colours".replace(",", " ")
          + f" (medians and best of {args.runs} runs each, in turns)\n")
    lookup = os.path.join(args.build, "velunor-lookup")
    scratch = tempfile.mkdtemp()
    # xicclu refuses version 4 profiles: colord's sRGB (para TRCs) is timed without it.
    cases = [("Argyll sRGB.icm (matrix/TRC, curv)",
              os.path.join(args.folder, "argyll/ref/sRGB.icm"), 3, 255),
             ("colord sRGB.icc (matrix/TRC, para)",
              os.path.join(args.folder, "icc/colord/sRGB.icc"), 3, 255),
             ("Ghostscript default_cmyk.icc (mft2)",
              os.path.join(args.folder, "icc/ghostscript/default_cmyk.icc"), 4, 100)]
    rows = []
    for name, path, channels, scale in cases:
        unit, lcms = os.path.join(scratch, "unit.txt"), os.path.join(scratch, "lcms.txt")
        colour_file(unit, channels, count)
        colour_file(lcms, channels, count, scale=scale, decimals=4)
        commands = {"velunor-lookup": ([lookup, path], unit)}
        if have("transicc"):
            commands["transicc"] = (["transicc", "-i" + path, "-o*Lab", "-t1", "-n"], lcms)
        if have("xicclu") and header_of(path)["version"] < 4:
            commands["xicclu"] = (["xicclu", "-v0", "-ff", "-ir", "-pl", path], unit)
        for command, stdin_path in commands.values():  # warm-up
            timed(command, stdin_path)
        times = {key: [] for key in commands}
        for turn in range(args.runs):
            keys = list(commands) if turn % 2 == 0 else list(commands)[::-1]
            for key in keys:
                times[key].append(timed(*commands[key]))
        ours = statistics.median(times["velunor-lookup"])
        for key in commands:
            median = statistics.median(times[key])
            rows.append((name, key, f"{median:.3f} s", f"{min(times[key]):.3f} s",
                         f"{median / ours:.2f}"))
    shutil.rmtree(scratch)
    table(rows, ["profile", "command", "median", "best", "over velunor-lookup's median"])


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--old", help="an earlier velunor-check, for the count before")
    parser.add_argument("--build", default="build")
    parser.add_argument("--folder", default="/usr/share/color")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--colours", type=int, default=1000)
    parser.add_argument("--extra", action="append", default=[])
    parser.add_argument("figures", nargs="*", default=[
        "count", "agreement", "volumes", "instructions", "throughput"])
    args = parser.parse_args()
    args.folder = os.path.abspath(args.folder)
    files = profiles_under(args.folder)
    ROOTS.append(args.folder)
    extra = []
    for folder in args.extra:
        ROOTS.append(os.path.abspath(folder))
        extra += profiles_under(ROOTS[-1])
    fixtures = tempfile.mkdtemp()
    subprocess.run([os.path.join(args.build, "bench", "gamut_figures"), "--fixtures", fixtures],
                   check=True)
    lut_fixtures = [os.path.join(fixtures, name) for name in ("mft2.icc", "mab.icc")]
    for figure in args.figures:
        if figure == "count":
            figure_count(args, files)
        elif figure == "agreement":
            figure_agreement(args, files + extra + lut_fixtures)
        elif figure == "volumes":
            figure_volumes(args, files + extra + lut_fixtures)
        elif figure == "instructions":
            figure_instructions(args, fixtures)
        elif figure == "throughput":
            figure_throughput(args)
        else:
            sys.exit(f"transforms: no figure '{figure}'")
        sys.stdout.flush()
    shutil.rmtree(fixtures)


main()
