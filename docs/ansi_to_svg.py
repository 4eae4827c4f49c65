#!/usr/bin/env python3
"""Turns a terminal screen captured with its colours (tmux capture-pane -e)
into an SVG picture: one text row per screen row, in the terminal's colours."""
import html
import re
import sys

COLOURS = {30: "#2e3436", 31: "#ef2929", 32: "#8ae234", 33: "#fce94f",
           34: "#729fcf", 35: "#ad7fa8", 36: "#34e2e2", 37: "#eeeeec"}
DEFAULT = "#d3d7cf"
BACKGROUND = "#1e1e1e"
CELL_W, CELL_H = 9.6, 19

def rows_of(text):
    sgr = re.compile(r"\x1b\[([0-9;]*)m")
    colour = DEFAULT
    rows = []
    for line in text.rstrip("\n").split("\n"):
        runs = []
        position = 0
        for match in sgr.finditer(line):
            if match.start() > position:
                runs.append((colour, line[position:match.start()]))
            for part in (match.group(1) or "0").split(";"):
                code = int(part or 0)
                if code in (0, 39):
                    colour = DEFAULT
                elif code in COLOURS:
                    colour = COLOURS[code]
            position = match.end()
        runs.append((colour, line[position:]))
        rows.append(runs)
    return rows

def main():
    rows = rows_of(sys.stdin.read())
    width = max(sum(len(t) for _, t in runs) for runs in rows)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width * CELL_W + 24:.0f}" '
           f'height="{len(rows) * CELL_H + 24:.0f}" font-family="DejaVu Sans Mono, monospace" '
           f'font-size="16">',
           f'<rect width="100%" height="100%" rx="6" fill="{BACKGROUND}"/>']
    for index, runs in enumerate(rows):
        y = 12 + (index + 1) * CELL_H - 5
        spans = "".join(f'<tspan fill="{c}">{html.escape(t)}</tspan>' for c, t in runs if t)
        if spans:
            out.append(f'<text x="12" y="{y}" xml:space="preserve" '
                       f'textLength="{sum(len(t) for _, t in runs) * CELL_W:.1f}">{spans}</text>')
    out.append("</svg>")
    print("\n".join(out))

if __name__ == "__main__":
    main()
