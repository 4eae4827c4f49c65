"""What the real-terminal rigs share: the record of the bytes through the terminal and the
frames read from it, how they judge the game on a screen and how they report. The
kitty/xterm rig and the xterm.js rig play the same seeded field."""

import bisect
import codecs
import collections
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
# A keyboard's auto-repeat begins within 0.7 s of the press (the X server: 660 ms, GNOME:
# 500 ms), so a 1 s hold moves the anteater at least this many cells where only presses
# reach the game.
AUTO_REPEAT_CELLS = 4

INTRO_LINES = ("Добро пожаловать в игру 'Кирбалуш'!", "Нажмите Enter, чтобы начать игру...")
END_PROMPT = "Игра окончена!"
AFTER_COMMAND = "echo $((6 * 7))"
PROMPT = "$ "

# A frame as the terminal's text holds it: the 18 rows inside the border, then the timer.
FRAME = re.compile(
    "^" + re.escape(BORDER) + r"\n((?:\|.{28}\|\n){18})" + re.escape(BORDER) +
    r"\nОчки: \d+\nТаймер ловушки: (\d+) сек\n", re.M)
# The kitty keyboard protocol (https://sw.kovidgoyal.net/kitty/keyboard-protocol/): the
# game asks for the terminal's progressive enhancement flags (CSI ? u) and for its primary
# device attributes (DA1) behind that; a terminal with the protocol replies with its flags
# first. The game then pushes the flags it reads keys with (CSI > 15 u) and pops them
# (CSI < u) before it leaves; with them pushed the terminal reports event types, so Up
# comes as a press, a repeat (CSI 1;1:2A) and a release (CSI 1;1:3A). In the legacy
# encoding every auto-repeat is a press again and a release sends nothing.
PUSH_FLAGS = re.compile(rb"\x1b\[>(\d+)u")
POP_FLAGS = re.compile(rb"\x1b\[<\d*u")
FLAGS_REPLY = re.compile(rb"\x1b\[\?(\d+)u")
PRIMARY_DEVICE_ATTRIBUTES_REPLY = re.compile(rb"\x1b\[\?[0-9;]*c")
UP_PRESS = re.compile(rb"\x1b\[A|\x1bOA|\x1b\[1;1(?::[12])?A")
UP_RELEASE = re.compile(rb"\x1b\[1;1:3A")
ESCAPE = re.compile(r"\x1b(?:\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(?:\x07|\x1b\\)|[ -/]*[0-Z\\^-~])")


class Frame(collections.namedtuple("Frame", "time end anteater rows timer")):
    """A frame in what the game wrote: when its last byte passed, where it ends in the
    text, the anteater's cell (None when out of sight), the 18 rows inside the border as
    drawn, and the seconds on the timer line."""
    __slots__ = ()

    @property
    def column(self):
        """The cells of the anteater's starting column, rows 1 to 18."""
        return "".join(row[START[0]] for row in self.rows)


class Recording:
    """Every byte through the terminal either way, each chunk with the time it passed, in
    the rig's own clock: what the terminal sent, what the shell and the game wrote, and
    from that the text, escapes stripped, and the frames in it. A rig reads its chunks its
    own way and hands them over in the order they passed."""

    def __init__(self):
        self.text = ""
        self.frames = []
        self.inputs = []    # (time, bytes) the terminal sent
        self.outputs = []   # (time, bytes) the shell and the game wrote
        self._ends, self._times = [], []
        self._decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        self._held_back = ""
        self._frames_from = 0

    def add_input(self, when, data):
        self.inputs.append((when, data))

    def add_output(self, when, data):
        self.outputs.append((when, data))
        text = self._held_back + self._decoder.decode(data)
        # An escape sequence split between two chunks waits for its end.
        cut = text.rfind("\x1b")
        if cut >= 0 and not ESCAPE.match(text, cut) and len(text) - cut < 64:
            text, self._held_back = text[:cut], text[cut:]
        else:
            self._held_back = ""
        self.text += ESCAPE.sub("", text).replace("\r", "")
        self._ends.append(len(self.text))
        self._times.append(when)
        for match in FRAME.finditer(self.text, self._frames_from):
            rows = match.group(1).split("\n")[:18]
            anteater = next(((row.index("^"), y) for y, row in enumerate(rows, start=1)
                             if "^" in row), None)
            self.frames.append(Frame(self.time_at(match.end() - 1), match.end(), anteater, rows,
                                     int(match.group(2))))
            self._frames_from = match.end()

    def time_at(self, position):
        """When the character at position arrived."""
        return self._times[bisect.bisect_right(self._ends, position)]

    def find(self, pattern, start):
        return re.compile(pattern, re.M).search(self.text, start)

    def frames_after(self, before, last):
        """The frames drawn after one frame, up to and with another."""
        return [f for f in self.frames if before.time < f.time <= last.time]

    def sent_between(self, first, last):
        """(time, bytes) of what the terminal sent from one time to another."""
        return [(when, data) for when, data in self.inputs if first <= when <= last]

    def replied_to_device_attributes(self, moment):
        """Whether the terminal has sent a primary device attributes reply since a moment."""
        return any(when > moment and PRIMARY_DEVICE_ATTRIBUTES_REPLY.search(data)
                   for when, data in self.inputs)

    def written_since(self, moment):
        return b"".join(data for when, data in self.outputs if when >= moment)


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

    def figures_line(self, seconds):
        """The cells per tap and per hold of Up, the line each rig ends with."""
        return (f"{self.name}: tap {plural(self.figures.get('tap', '-'), 'cell')}, "
                f"{HOLD_SECONDS:g} s hold {plural(self.figures.get('hold', '-'), 'cell')} "
                f"({seconds:.0f} s, {f'{self.failed} failed' if self.failed else 'all passed'})")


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


def expect_room(first):
    """The field of SEED as the rigs rely on it: the anteater where it starts in the first
    frame, and no wall or anthill in its column, where it walks."""
    if first.anteater != START:
        raise RigError(f"the anteater starts at {first.anteater}, not at {START} (seed {SEED})")
    blocked = [y for y, cell in enumerate(first.column, start=1) if cell in "#O"]
    if blocked:
        raise RigError(f"a wall or an anthill stands in column {START[0]}, row {blocked} "
                       f"(seed {SEED})")


def check_tap(report, before, frames):
    """A tap of Up, judged by the frames drawn after it."""
    steps = [step for _, step in moves(before, frames)]
    report.figures["tap"] = steps.count(1)
    report.check(steps.count(1) == 1 and set(steps) <= {0, 1}, "a tap of Up moves the anteater one cell",
                 f"{plural(steps.count(1), 'step')}, from {before.anteater} to {frames[-1].anteater}")


def check_echo(report, visible):
    """The command typed after the game, echoed on the screen's lines with its output below."""
    echoed = [i for i, line in enumerate(visible[:-1]) if line == PROMPT + AFTER_COMMAND]
    report.check(bool(echoed) and visible[echoed[-1] + 1] == "42",
                 "a command typed after the game runs with echo",
                 "" if echoed else "the screen ends with: " + " | ".join(
                     [line for line in visible if line][-3:]))


def check_scrollback(report, scrolled_off, kept):
    """The numbered lines that had scrolled off before the game, still first among the
    numbered lines the terminal keeps after it."""
    report.check(len(scrolled_off) >= NUMBERED_LINES // 2 and kept[:len(scrolled_off)] == scrolled_off,
                 "the scrollback written before the game is still there",
                 f"{len(set(kept) & set(scrolled_off))} of the {len(scrolled_off)} numbered lines "
                 "that had scrolled off before it")


class Hold(collections.namedtuple("Hold", "before frames pressed released repeats")):
    """A hold of Up as the terminal's bytes and the game's frames show it: the frame before
    it and those drawn after, when the terminal sent the press and the release (without a
    release of its own the last press stands for it), and when the auto-repeats came."""
    __slots__ = ()


def measure_hold(rec, before, last, sent_from, sent_until, kitty_keyboard):
    """The hold of Up between two frames, from what the terminal sent in a time span.
    kitty_keyboard: the game reads keys by the kitty keyboard protocol here, so the release
    comes as bytes of its own and must be there."""
    sent = rec.sent_between(sent_from, sent_until)
    presses = [when for when, data in sent if UP_PRESS.search(data)]
    releases = [when for when, data in sent if UP_RELEASE.search(data)]
    if not presses or (kitty_keyboard and not releases):
        raise RigError(f"the terminal sent no Up press or release: {sent}")
    return Hold(before, rec.frames_after(before, last), presses[0], (releases or presses)[-1],
                presses[1:])


def hold_steps(before, frames):
    """A hold of Up read off its frames: the steps (moves), the median tick, and the times
    of the ticks that stepped."""
    steps = moves(before, frames)
    tick = statistics.median(b.time - a.time for a, b in zip([before] + frames, frames))
    return steps, tick, [when for when, step in steps if step]


def check_hold(report, hold, kitty_keyboard, slack):
    """A 1 s hold of Up: under the kitty keyboard protocol, a cell every tick from the press
    to the release; in the legacy encoding, one cell, none until the auto-repeat begins,
    then a cell every tick while the repeats come. Either way the anteater stops within a
    tick of the release. slack: how late a stamped byte may be."""
    steps, tick, stepping = hold_steps(hold.before, hold.frames)
    report.figures["hold"] = len(stepping)
    pressed, released, repeats = hold.pressed, hold.released, hold.repeats
    detail = (f"{plural(len(stepping), 'step')}, from {hold.before.anteater} to "
              f"{hold.frames[-1].anteater}, {sum(pressed <= when <= released for when, _ in steps)} "
              f"ticks of {tick:.3f} s in the {released - pressed:.2f} s from the first to the last "
              "byte of the hold")
    if not stepping or any(step not in (0, 1) for _, step in steps):
        report.check(False, "a 1 s hold of Up moves the anteater a cell a tick", detail)
        return
    # With the release reported, every tick of the hold steps; where only presses come, the
    # first press steps once and the run of steps begins with the auto-repeat.
    run = stepping if kitty_keyboard else stepping[1:]
    ticks = [when for when, _ in steps if run and run[0] <= when <= run[-1]]
    steady = bool(run) and ticks == run and stepping[0] <= pressed + tick + slack and \
        run[-1] >= released - tick - slack
    if kitty_keyboard:
        report.check(steady, "a 1 s hold of Up moves the anteater one cell per tick", detail)
    else:
        waited = [when for when in run if when < (repeats or [released])[0] - slack]
        steady = steady and bool(repeats) and not waited and \
            run[0] <= repeats[0] + tick + slack and len(stepping) >= AUTO_REPEAT_CELLS
        report.check(steady, f"a 1 s hold of Up moves the anteater at least {AUTO_REPEAT_CELLS} "
                     "cells, as the auto-repeat allows",
                     f"{detail}, auto-repeat from {repeats[0] - pressed:.2f} s" if repeats else detail)
    report.check(stepping[-1] <= released + tick + slack, "it stops within a tick of the release",
                 f"last step {stepping[-1] - released:+.3f} s from the release")
