#!/usr/bin/env python3
"""Assembles docs/performance.md and its scaling plot from the benchmarks' JSON reports.

Each benchmark binary writes, when ZN_BENCH_REPORT names a file, its figures (ratio, counter
and time limits with their verdicts) and the raw time of every case; scripts/bench collects
them in one folder and runs this script over it. Python 3 standard library only.
"""

import argparse
import datetime
import html
import json
import math
import os
import platform
import sys
from pathlib import Path

# The cases whose time against item count the plot shows: (label, case prefix, colour, dashed).
PLOT_SERIES = [
    ("picture map: showing the map again", "BM_ShowMap/", "#1f77b4", False),
    ("picture map baseline: bare items again", "BM_BareItems/", "#1f77b4", True),
    ("picture map: first showing", "BM_ShowMapFirstTime/", "#2ca02c", False),
    ("picture map baseline: bare items, first", "BM_BareItemsFirstTime/", "#2ca02c", True),
    ("GIS map: shown until drawn", "BM_ShowMapItems/", "#d62728", False),
    ("GIS peer: Leaflet + Supercluster", "BM_SuperclusterShow/", "#d62728", True),
    ("GIS peer: Leaflet.markercluster", "BM_MarkerClusterShow/", "#ff7f0e", True),
]
PLOT_COUNTS = [1000, 10000, 100000]


def seconds_text(seconds):
    if seconds is None:
        return "—"
    if seconds < 1e-6:
        return f"{seconds * 1e9:.1f} ns"
    if seconds < 1e-3:
        return f"{seconds * 1e6:.1f} µs"
    if seconds < 1:
        return f"{seconds * 1e3:.2f} ms" if seconds < 0.1 else f"{seconds * 1e3:.1f} ms"
    return f"{seconds:.2f} s"


def number_text(value):
    if value is None:
        return "—"
    if abs(value) >= 100:
        return f"{value:.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def row_of(fig):
    """One table row: hot path, ours, baseline, what the baseline does, ratio, target,
    verdict."""
    kind = fig["kind"]
    measured = "value" in fig
    if kind == "ratio":
        ours = seconds_text(fig.get("measuredSeconds"))
        base = f"{seconds_text(fig.get('baselineSeconds'))} (`{fig['baseline']}`)"
        ratio = f"{fig['value']:.2f}×" if measured else "—"
        target = f"≤ {number_text(fig['limit'])}× baseline"
    elif kind == "counter":
        ours = f"{number_text(fig.get('value'))} ({fig['counter']})" if measured else "—"
        base, ratio = "—", "—"
        target = f"≤ {number_text(fig['limit'])}" if "limit" in fig else "reported"
    else:  # time
        ours = seconds_text(fig["value"] / 1e3) if measured else "—"
        if "baselineSeconds" in fig:
            base = f"{seconds_text(fig['baselineSeconds'])} (`{fig['baseline']}`)"
            ratio = f"{fig['ratio']:.2f}×"
        else:
            base, ratio = "—", "—"
        target = f"≤ {number_text(fig['limit'])} ms" if "limit" in fig else "reported"
    if not measured:
        verdict = "not measured"
    elif "ok" not in fig:
        verdict = "—"
    else:
        verdict = "pass" if fig["ok"] else "**miss**"
    baseline_does = fig.get("baselineWhat") or "—"
    return [fig["what"], ours, base, baseline_does, ratio, target, verdict]


def markdown_table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    for row in rows:
        lines.append("| " + " | ".join(cell.replace("|", "\\|") for cell in row) + " |")
    return "\n".join(lines)


def series_points(cases, prefix):
    points = []
    for count in PLOT_COUNTS:
        case = cases.get(f"{prefix}{count}")
        if case and case["seconds"] > 0:
            points.append((count, case["seconds"] * 1e3))
    return points


def svg_plot(series, title="Time to show a map against its item count",
             xlabel="items on the map", annotate=True):
    """Time (ms) against item count, both on log scales: a straight line of slope 1 is linear
    growth, which the dotted guides show. Without `annotate`, one guide stands for all and the
    points carry no figures (a plot of many series, whose table gives them)."""
    width, height = 760, 440
    left, right, top, bottom = 80, 270, 30, 60
    pw, ph = width - left - right, height - top - bottom
    values = [ms for _, _, _, pts in series for _, ms in pts]
    if not values:
        return None
    lo = 10 ** math.floor(math.log10(min(values)))
    hi = 10 ** math.ceil(math.log10(max(values)))
    if hi <= lo:
        hi = lo * 10
    xlo, xhi = math.log10(PLOT_COUNTS[0]), math.log10(PLOT_COUNTS[-1])

    def x(count):
        return left + (math.log10(count) - xlo) / (xhi - xlo) * pw

    def y(ms):
        return top + ph - (math.log10(ms) - math.log10(lo)) / (math.log10(hi) - math.log10(lo)) * ph

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{left}" y="18" font-size="14" font-weight="bold">{html.escape(title)} '
           f'(log–log)</text>']
    decade = lo
    while decade <= hi * 1.0001:
        yy = y(decade)
        out.append(f'<line x1="{left}" y1="{yy:.1f}" x2="{left + pw}" y2="{yy:.1f}" '
                   f'stroke="#ddd"/>')
        out.append(f'<text x="{left - 6}" y="{yy + 4:.1f}" text-anchor="end">'
                   f'{decade:g} ms</text>')
        decade *= 10
    for count in PLOT_COUNTS:
        xx = x(count)
        out.append(f'<line x1="{xx:.1f}" y1="{top}" x2="{xx:.1f}" y2="{top + ph}" stroke="#ddd"/>')
        out.append(f'<text x="{xx:.1f}" y="{top + ph + 18}" text-anchor="middle">{count:,}</text>')
    out.append(f'<text x="{left + pw / 2:.1f}" y="{height - 15}" text-anchor="middle">'
               f'{html.escape(xlabel)}</text>')
    out.append(f'<rect x="{left}" y="{top}" width="{pw}" height="{ph}" fill="none" '
               f'stroke="#444"/>')
    out.append(f'<defs><clipPath id="plot"><rect x="{left}" y="{top}" width="{pw}" '
               f'height="{ph}"/></clipPath></defs>')
    legend_y = top + 10
    for label, colour, dashed, points in series:
        if not points:
            continue
        dash = ' stroke-dasharray="6 4"' if dashed else ""
        # Linear growth from the series' first point, for comparison.
        if annotate:
            c0, m0 = points[0]
            guide_end = min(hi, m0 * PLOT_COUNTS[-1] / c0)
            out.append(f'<line x1="{x(c0):.1f}" y1="{y(m0):.1f}" '
                       f'x2="{x(c0 * guide_end / m0):.1f}" y2="{y(guide_end):.1f}" '
                       f'stroke="{colour}" stroke-opacity="0.5" stroke-dasharray="1 3" '
                       f'clip-path="url(#plot)"/>')
        path = " ".join(f"{x(c):.1f},{y(m):.1f}" for c, m in points)
        out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" '
                   f'stroke-width="2"{dash}/>')
        for c, m in points:
            out.append(f'<circle cx="{x(c):.1f}" cy="{y(m):.1f}" r="3.5" fill="{colour}"/>')
            if not annotate:
                continue
            # Baselines label below their points, the others above; the last point's label
            # stays inside the plot.
            anchor = "end" if c == PLOT_COUNTS[-1] else "start"
            dx = -6 if anchor == "end" else 6
            dy = 16 if dashed else -7
            out.append(f'<text x="{x(c) + dx:.1f}" y="{y(m) + dy:.1f}" fill="{colour}" '
                       f'text-anchor="{anchor}">{number_text(m)}</text>')
        lx = left + pw + 25
        out.append(f'<line x1="{lx}" y1="{legend_y}" x2="{lx + 24}" y2="{legend_y}" '
                   f'stroke="{colour}" stroke-width="2"{dash}/>')
        words = html.escape(label).split(": ")
        for k, part in enumerate(words):
            out.append(f'<text x="{lx + 30}" y="{legend_y + 4 + 14 * k}">'
                       f'{part}{":" if k + 1 < len(words) else ""}</text>')
        legend_y += 16 + 14 * len(words)
    if not annotate:
        # One guide for all series: linear growth from the plot's bottom-left corner.
        end = lo * PLOT_COUNTS[-1] / PLOT_COUNTS[0]
        out.append(f'<line x1="{x(PLOT_COUNTS[0]):.1f}" y1="{y(lo):.1f}" '
                   f'x2="{x(PLOT_COUNTS[-1]):.1f}" y2="{y(end):.1f}" stroke="#888" '
                   f'stroke-dasharray="1 3" clip-path="url(#plot)"/>')
    lx = left + pw + 25
    out.append(f'<line x1="{lx}" y1="{legend_y}" x2="{lx + 24}" y2="{legend_y}" stroke="#888" '
               f'stroke-dasharray="1 3"/>')
    out.append(f'<text x="{lx + 30}" y="{legend_y + 4}">linear growth</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


# --- The real client end to end (scripts/bench-e2e writes e2e.json) -----------------------

# The steps in the plot, by the driver's case names: (key, short label, colour).
E2E_PLOT_SERIES = [
    ("Start", "start to first paint", "#1f77b4"),
    ("OpenPlan", "open the plan", "#ff7f0e"),
    ("WheelStep", "wheel step (plan)", "#2ca02c"),
    ("PanStep", "pan step (plan)", "#98df8a"),
    ("OpenGis", "open the GIS map", "#d62728"),
    ("GisPan", "GIS pan", "#ff9896"),
    ("GisZoom", "GIS zoom", "#9467bd"),
    ("SwitchBack", "switch back to the plan", "#8c564b"),
    ("Save", "save after one move", "#e377c2"),
    ("GiveUp", "give up", "#7f7f7f"),
]


def e2e_rows(report):
    """The driver's figures by step: [(key, what, {count: figure}, limit or None)], in the
    driver's order; a figure's subject is "E2E_<step>/<cameras>"."""
    steps = {}
    for fig in report["figures"]:
        name, _, count = fig["subject"].partition("/")
        key = name.removeprefix("E2E_")
        what = fig["what"].rsplit(", ", 1)[0]
        entry = steps.setdefault(key, (key, what, {}, []))
        entry[2][int(count)] = fig
        if "limit" in fig:
            entry[3].append((int(count), fig["limit"]))
    return [(key, what, figs, limits) for key, what, figs, limits in steps.values()]


def e2e_cell(fig, cases, runs):
    """A figure's median; a median of fewer runs than the others (some failed) says so."""
    if fig is None or "value" not in fig:
        return "not measured"
    if fig["kind"] == "counter":
        text = f"{fig['value']:.0f} {fig.get('counter', '')}".strip()
    else:
        text = seconds_text(fig["value"] / 1e3)
        if fig.get("ok") is False:
            text = f"**{text}** (miss)"
    measured = cases.get(fig["subject"], {}).get("counters", {}).get("runs", runs)
    return text if measured >= runs else f"{text} ({measured:.0f} of {runs:.0f} runs)"


def e2e_section(results, out, plot):
    """The end-to-end section's lines, with its plot written to `plot`; nothing when the run
    left no e2e.json."""
    path = Path(results) / "e2e.json"
    if not path.is_file():
        return []
    try:
        report = json.loads(path.read_text())
    except (OSError, ValueError) as error:
        print(f"benchreport: skipping {path}: {error}", file=sys.stderr)
        return []
    rows = e2e_rows(report)
    cases = report.get("cases", {})
    runs = max((c.get("counters", {}).get("runs", 1) for c in cases.values()), default=1)
    counts = sorted({c for _, _, figs, _ in rows for c in figs})
    misses = sum(1 for f in report["figures"] if f.get("ok") is False)
    lines = ["", "## The real client end to end", "",
             "`./scripts/bench-e2e`: the release client (`emap-client`) on a virtual display of "
             "its own (Xvfb, 1920×1080), started on a database the client seeded with "
             "`--demo-scale N` (a floor plan and a GIS map of N cameras each). A driver "
             "(`bench/e2e/`) clicks, drags and turns the wheel through XTest, as an operator "
             "would, and grabs the screen every 20 ms: a step lasts from its first input to "
             "the last change of the screen before it is still (three unchanged grabs, forty "
             "on the GIS map, whose web engine draws in its own time, and the client's event "
             "loop answering a ping sent after the last change). Times are exact to a grab, "
             "20 ms. The start runs from the process's start to its window's first frame "
             "(most of the window painted); opening the plan is then the first start's own "
             "showing of its first map, from that frame until still; the pan on the plan is one click on the compass, the GIS pan a drag of "
             "0.1 s; the save lasts until its notice shows, giving up from the confirmation's "
             "Yes until the reloaded tree shows. "
             "Median of three runs, each in a fresh client on a fresh copy of the "
             "database; peak memory is the client process's VmHWM (the web engine's own "
             "processes not counted) after the last step.",
             "",
             f"**{misses} end-to-end target(s) missed.**",
             ""]
    header = ["step"] + [f"{c:,} cameras" for c in counts] + ["target", "verdict"]
    table = []
    for _, what, figs, limits in rows:
        if len(limits) == len(figs) > 1 and len({limit for _, limit in limits}) == 1:
            target = f"≤ {number_text(limits[0][1])} ms at every size"
        else:
            target = ", ".join(f"≤ {number_text(limit)} ms at {count:,}"
                               for count, limit in sorted(limits))
        judged = [figs[count] for count, _ in limits if count in figs]
        if not judged:
            verdict = "—"
        elif any("ok" not in f for f in judged):
            verdict = "not measured"
        else:
            verdict = "pass" if all(f["ok"] for f in judged) else "**miss**"
        table.append([what] + [e2e_cell(figs.get(c), cases, runs) for c in counts]
                     + [target or "reported", verdict])
    lines.append(markdown_table(header, table))

    by_key = {key: figs for key, _, figs, _ in rows}
    series = []
    for key, label, colour in E2E_PLOT_SERIES:
        figs = by_key.get(key, {})
        points = [(c, figs[c]["value"]) for c in PLOT_COUNTS
                  if c in figs and figs[c].get("value", 0) > 0]
        series.append((label, colour, False, points))
    svg = svg_plot(series, title="The client end to end against its camera count",
                   xlabel="cameras on each map", annotate=False)
    if svg:
        plot.write_text(svg)
        lines += ["", f"![The client end to end against its camera count]"
                  f"({os.path.relpath(plot, out.parent)})"]
    return lines


def run_info(results):
    """When and under which load the benchmarks ran: scripts/bench notes both in run.json as
    they end, so that a report assembled later still tells the run's conditions."""
    try:
        info = json.loads((Path(results) / "run.json").read_text())
        return info["ended"], info["load"]
    except (OSError, ValueError, KeyError):
        return (f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC",
                ", ".join(f"{v:.1f}" for v in os.getloadavg()))


def machine_text(load):
    cpu = platform.processor() or platform.machine()
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} logical CPUs, load average {load} at the end of the run"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--results", required=True, help="folder of the benchmarks' JSON files")
    parser.add_argument("--out", required=True, help="the Markdown report to write")
    parser.add_argument("--plot", required=True, help="the SVG plot to write")
    parser.add_argument("--notes", help="Markdown appended under 'Causes and notes'")
    args = parser.parse_args()

    reports = []
    for path in sorted(Path(args.results).glob("bench_*.json")):
        try:
            reports.append(json.loads(path.read_text()))
        except (OSError, ValueError) as error:
            print(f"benchreport: skipping {path}: {error}", file=sys.stderr)
    cases = {}
    for report in reports:
        cases.update(report["cases"])

    out = Path(args.out)
    plot = Path(args.plot)
    series = [(label, colour, dashed, series_points(cases, prefix))
              for label, prefix, colour, dashed in PLOT_SERIES]
    svg = svg_plot(series)
    if svg:
        plot.write_text(svg)

    ended, load = run_info(args.results)
    misses = sum(1 for r in reports for f in r["figures"] if f.get("ok") is False)
    unmeasured = sum(1 for r in reports for f in r["figures"] if "value" not in f)
    lines = [
        "# Performance",
        "",
        "Generated by `./scripts/bench` (Release build, offscreen platform) from its run of "
        f"{ended}; do not edit by hand, "
        "run the script again. Each figure is measured against its bare baseline in the same "
        "run (`bench/`), so the ratios hold across machines better than the times do.",
        "",
        f"Machine: {machine_text(load)}.",
        "",
        f"**{misses} target(s) missed, {unmeasured} figure(s) not measured.**",
    ]
    header = ["hot path", "ours", "baseline", "what the baseline does", "ratio", "target",
              "verdict"]
    for report in reports:
        lines += ["", f"## {report['binary']}", "",
                  markdown_table(header, [row_of(f) for f in report["figures"]])]

    lines += ["", "## Growth with the item count", ""]
    if svg:
        lines.append(f"![Time to show a map against its item count]({os.path.relpath(plot, out.parent)})")
        lines.append("")
    rows = []
    for label, _, _, points in series:
        by_count = dict(points)
        rows.append([label] + [f"{number_text(by_count[c])} ms" if c in by_count else "—"
                               for c in PLOT_COUNTS])
    lines.append(markdown_table(["case"] + [f"{c:,} items" for c in PLOT_COUNTS], rows))

    lines += e2e_section(args.results, out, plot.with_name("performance-e2e.svg"))

    if args.notes and Path(args.notes).is_file():
        lines += ["", "## Causes and notes", "", Path(args.notes).read_text().strip()]
    out.write_text("\n".join(lines) + "\n")
    print(f"benchreport: wrote {out} and {plot}")


if __name__ == "__main__":
    main()
