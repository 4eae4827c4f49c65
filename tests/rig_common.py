"""What the real-terminal rigs share: how they read the game off a screen and how they
report. The kitty/xterm rig and the xterm.js rig play the same seeded field."""

import re

# Where the anteater starts, and the top and bottom rows of the field.
START = (15, 10)
BORDER = "|" + "-" * 28 + "|"


class RigError(Exception):
    """The session cannot go on: something did not happen in time."""


class Report:
    def __init__(self, name):
        self.name, self.failed, self.figures = name, 0, {}

    def check(self, ok, what, detail=""):
        self.failed += not ok
        print(f"{self.name}: {'ok  ' if ok else 'FAIL'} {what}{': ' + detail if detail else ''}",
              flush=True)

    def note(self, text):
        print(f"{self.name}: note {text}", flush=True)


def plural(count, noun):
    return f"{count} {noun}{'s' * (count != 1)}"


def numbered(lines):
    return [line for line in lines if re.fullmatch(r"scrollback line \d+", line)]


def framed(lines):
    return BORDER in lines and any(line.startswith("Очки: ") for line in lines) and \
        any(line.startswith("Таймер ловушки: ") for line in lines)


def moves(before, frames):
    """(time of the tick, rows climbed) for each frame: the step shown in a frame was made
    right after the one before it was drawn. None when the anteater left its column or
    went out of sight."""
    rows = [f.anteater[1] if f.anteater and f.anteater[0] == START[0] else None
            for f in [before] + frames]
    return [(previous.time, None if None in (above, below) else above - below)
            for previous, above, below in zip([before] + frames, rows, rows[1:])]
