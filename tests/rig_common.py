"""What the real-terminal rigs share: how they read the game off a screen and how they
report. The kitty/xterm rig and the xterm.js rig play the same seeded field."""

import re
import statistics

# Where the anteater starts, and the top and bottom rows of the field.
START = (15, 10)
BORDER = "|" + "-" * 28 + "|"

ROWS, COLUMNS = 30, 80
TAP_SECONDS = 0.05
HOLD_SECONDS = 1.0
# A tick lasts at least 0.1 s, so a 1 s hold steps at most 11 times; above column 15 the
# top border has an opening, and an anteater that walks out through it is not drawn. The
# hold starts low enough that the anteater stays in sight.
HOLD_ROOM = 12
# Column 15 holds no wall or anthill from row 1 to row 18, and an ant that stays at (0, 0)
# keeps the game going until Q.
SEED = 200
NUMBERED_LINES = 100

INTRO_LINES = ("Добро пожаловать в игру 'Кирбалуш'!", "Нажмите Enter, чтобы начать игру...")
END_PROMPT = "Игра окончена!"
AFTER_COMMAND = "echo $((6 * 7))"
PROMPT = "$ "

# A frame as the terminal's text holds it: the 18 rows inside the border, then the timer.
FRAME = re.compile(
    "^" + re.escape(BORDER) + r"\n((?:\|.{28}\|\n){18})" + re.escape(BORDER) +
    r"\nОчки: \d+\nТаймер ловушки: (\d+) сек\n", re.M)
ESCAPE = re.compile(r"\x1b(?:\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(?:\x07|\x1b\\)|[ -/]*[0-Z\\^-~])")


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


def expect_room(first, column):
    """The field of SEED as the rigs rely on it: the anteater where it starts, and no wall
    or anthill in its column (column: its cells in rows 1 to 18 of the first frame), where
    it walks."""
    if first.anteater != START:
        raise RigError(f"the anteater starts at {first.anteater}, not at {START} (seed {SEED})")
    blocked = [y for y, cell in enumerate(column, start=1) if cell in "#O"]
    if blocked:
        raise RigError(f"a wall or an anthill stands in column {START[0]}, row {blocked} "
                       f"(seed {SEED})")


def check_tap(report, before, frames):
    """A tap of Up, judged by the frames drawn after it."""
    steps = [step for _, step in moves(before, frames)]
    report.figures["tap"] = steps.count(1)
    report.check(steps.count(1) == 1 and set(steps) <= {0, 1}, "a tap of Up moves the anteater one cell",
                 f"{plural(steps.count(1), 'step')}, from {before.anteater} to {frames[-1].anteater}")


def hold_steps(before, frames):
    """A hold of Up read off its frames: the steps (moves), the median tick, and the times
    of the ticks that stepped."""
    steps = moves(before, frames)
    tick = statistics.median(b.time - a.time for a, b in zip([before] + frames, frames))
    return steps, tick, [when for when, step in steps if step]


def check_stops(report, stepping, released, tick, slack):
    """The last step of a hold came no later than a tick after the release."""
    report.check(stepping[-1] <= released + tick + slack, "it stops within a tick of the release",
                 f"last step {stepping[-1] - released:+.3f} s from the release")
