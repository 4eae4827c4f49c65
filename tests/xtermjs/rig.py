#!/usr/bin/python3
"""Plays the game in xterm.js inside a real headless Chromium.

usage: rig.py GAME_DIRECTORY --out DIRECTORY [--line 6.0|6.1 ...]

The game is kirbalush-seeded from GAME_DIRECTORY, the game with chance seeded by SEED: a
known field, with no wall or anthill in the anteater's column and an ant at (0, 0) that no
escape line takes, so the game lasts until Q, one game makes every check, and nothing is
played twice. A failure names the seed, and the same field plays again with it.

Each xterm.js line is played in a browser of its own (browser.py drives it: the
pseudo-terminal and its shell, the page, the keys and the screen): 6.0 knows nothing of the
kitty keyboard protocol, 6.1 has it switched on (its `kittyKeyboard` option). The
anteater's moves are read from the frames in the bytes the game wrote and timed against the
bytes the terminal sent, as the kitty and xterm rig does.

The checks: the introduction shows in Cyrillic, Enter starts play, Space lays a trap, a tap
of Up moves the anteater one cell, a 1 s hold moves it a cell a tick with the protocol and
as the auto-repeat allows without, it stops within a tick of the release, Q and Enter exit
0, the progressive enhancement flags pushed are popped, nothing of the game is left in the
terminal's input, a command typed afterwards runs with echo, and the scrollback written
before the game is still there. Each line's screenshots and byte log are kept in
DIRECTORY/xterm.js-LINE.
"""
import argparse
import asyncio
import os
import re
import shutil
import sys

import websockets

# The helpers the kitty/xterm rig shares, one folder up.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from rig_common import (AFTER_COMMAND, END_PROMPT, FLAGS_REPLY, HOLD_ROOM, HOLD_SECONDS,
                        INTRO_LINES, POP_FLAGS, PRIMARY_DEVICE_ATTRIBUTES_REPLY, PROMPT,
                        PUSH_FLAGS, ROWS, SEED, Report, RigError, check_echo, check_hold,
                        check_scrollback, check_tap, expect_room, framed, measure_hold, numbered)
from browser import LINES, GameOver, Session, now

# Bytes reach the game and its frames reach the bridge a few ms after they pass it.
SLACK = 0.03
TRAP_COOL_DOWN = 5

END_PROMPT_ENDING = "Нажмите Enter для выхода."


async def bring_down(session, game_from):
    """Walks the anteater down from where it starts until a hold of Up has room above it."""
    low = HOLD_ROOM + 2
    await session.down("Down")
    try:
        await session.wait("the anteater walking down", lambda: (
            session.rec.frames[-1].anteater or (0, 0))[1] >= low, 5, game_from)
    finally:
        released = await session.up("Down")
    await session.wait_frame(released + 0.3, game_from)


async def lay_trap(session, report, game_from):
    """Space where the anteater stands, once the cool-down has run out: the timer line
    starts again from 4, and the trap shows once the anteater steps off it (run_tap).
    Returns the trap's cell."""
    # The timer line shows whole seconds, truncated: it reads 0 up to a second before a trap
    # can be laid.
    zero = await session.wait("the trap's timer line to read 0", lambda: next(
        (f for f in session.rec.frames if f.end > game_from and f.timer == 0), None),
        TRAP_COOL_DOWN + 2, game_from)
    await session.wait("the trap's cool-down to run out", lambda: now() > zero.time + 1 + SLACK,
                       2, game_from)
    before = session.rec.frames[-1]
    pressed, _ = await session.tap("Space")
    after = await session.wait_frame(pressed + 0.3, game_from)
    timers = [f.timer for f in session.rec.frames_after(before, after)]
    report.check(TRAP_COOL_DOWN - 1 in timers and before.anteater == after.anteater,
                 "Space lays a trap", f"the timer line read {timers} after it")
    return before.anteater


async def run_tap(session, report, game_from, trap):
    before = session.rec.frames[-1]
    await session.tap("Up")
    last = await session.wait_frame(now() + 0.3, game_from)
    frames = session.rec.frames_after(before, last)
    check_tap(report, before, frames)
    if trap and trap == before.anteater and frames[-1].anteater != trap:
        # An ant passing over the trap hides it for a tick.
        x, y = trap
        shown = [f.rows[y - 1][x] for f in await session.wait_frames(3, game_from)]
        report.check("T" in shown, "the trap shows where the anteater left it",
                     f"{''.join(shown)!r} at {trap}")


async def run_hold(session, report, game_from):
    before = session.rec.frames[-1]
    began, released = await session.hold("Up", HOLD_SECONDS)
    last = await session.wait_frame(released + 0.5, game_from)
    # Without the protocol the page's auto-repeat begins after REPEAT_DELAY.
    hold = measure_hold(session.rec, before, last, began, released + 0.3, session.kitty_keyboard)
    check_hold(report, hold, session.kitty_keyboard, SLACK)


async def answer_end_prompt(session, game_from):
    """Presses Enter at the end prompt and returns the game's exit status, or None when
    the game does not end."""
    shown = await session.wait("the end prompt", lambda: session.rec.find(END_PROMPT, game_from))
    shown_at = session.rec.time_at(shown.start())
    if session.kitty_keyboard:
        # The game pops its progressive enhancement flags once the prompt shows and takes
        # the Enter only after the terminal's reply to the device attributes request behind
        # the pop: an Enter before it comes encoded and is dropped, as a player's would be.
        try:
            await session.wait("the progressive enhancement flags popped",
                               lambda: session.rec.replied_to_device_attributes(shown_at), 2)
        except RigError:
            pass
        await asyncio.sleep(0.05)
    await session.tap("Enter")
    try:
        status = await session.wait("the exit status", lambda: session.rec.find(
            r"status (\d+)$", shown.end()), 5)
    except RigError:
        return None
    session.at = await session.wait_prompt(status.end())
    return int(status.group(1))


async def play(session, report, command):
    """One game, every check in it, then the shell afterwards."""
    game_began = now()
    await session.type_line(command + "; echo status $?")
    start = (await session.wait("the introduction", lambda: session.rec.find(
        re.escape(INTRO_LINES[1]), session.at))).end()
    lines = await session.wait_screen(lambda lines: all(line in lines for line in INTRO_LINES))
    report.check(all(line in lines for line in INTRO_LINES), "the introduction shows in Cyrillic")
    scrolled_off = numbered((await session.screen(with_scrollback=True))[:-ROWS])
    await session.screenshot("introduction")

    await session.tap("Enter")
    first = await session.wait("the first frame", lambda: next(
        (f for f in session.rec.frames if f.end > start), None))
    report.check(framed(await session.wait_screen(framed)), "Enter starts play")
    await session.screenshot("play")

    # Which way the game reads keys, from what the terminal replied.
    replies = b"".join(data for when, data in session.rec.inputs if when >= game_began)
    pushed = [int(flags) for flags in PUSH_FLAGS.findall(session.rec.written_since(game_began))]
    reported = [int(flags) for flags in FLAGS_REPLY.findall(replies)]
    if session.kitty_keyboard:
        report.check(pushed == [15] and 15 in reported,
                     "the game switches the kitty keyboard protocol on",
                     f"flags pushed {pushed}, the terminal reported {reported}")
    else:
        report.check(not pushed and not reported and PRIMARY_DEVICE_ATTRIBUTES_REPLY.search(replies),
                     "the game reads keys in the legacy encoding, by auto-repeat",
                     f"flags pushed {pushed}, the terminal reported {reported}")

    quit_took = None
    try:
        expect_room(first)
        await bring_down(session, start)
        trap = await lay_trap(session, report, start)
        await run_tap(session, report, start, trap)
        await run_hold(session, report, start)
        await session.screenshot("after-the-hold")
        asked, _ = await session.tap("q")
        ended = await session.wait("the end prompt", lambda: session.rec.find(END_PROMPT, start))
        quit_took = session.rec.time_at(ended.start()) - asked
        report.check(0 <= quit_took <= 0.5, "Q ends the game", f"after {quit_took:.2f} s")
    except GameOver:
        report.check(False, "the game lasts until Q", f"it ended by itself (seed {SEED})")
    status = await answer_end_prompt(session, start)
    report.check(status == 0, "Enter at the end prompt exits 0",
                 "the game is still running" if status is None else f"status {status}")
    await session.screenshot("end")

    written = session.rec.written_since(game_began)
    pushes, pops = len(PUSH_FLAGS.findall(written)), len(POP_FLAGS.findall(written))
    report.check(pops >= pushes, "the progressive enhancement flags pushed are popped",
                 f"{pushes} pushed, {pops} popped")
    if status is None:
        return
    # The game hands the terminal back in canonical mode with echo: a byte of the game's
    # still in the input queue would reach the shell with the next Enter, and one that
    # came after the game stopped reading would be echoed after the end prompt.
    prompt_ends = session.rec.text.rfind(END_PROMPT_ENDING, 0, session.at) + len(END_PROMPT_ENDING)
    after_prompt = session.rec.text[prompt_ends:session.at]
    await asyncio.sleep(0.5)
    at = session.at
    await session.tap("Enter")
    session.at = await session.wait_prompt(at)
    left = session.rec.text[at:session.at]
    clean = after_prompt == f"\nstatus 0\n{PROMPT}" and left == "\n" + PROMPT
    report.check(clean, "nothing of the game is left in the terminal's input",
                 "" if clean else f"after the end prompt: {after_prompt!r}, then an empty line "
                 f"gave {left!r}")

    typed_from = now()
    await session.type_line(AFTER_COMMAND)
    try:
        await session.wait("the typed command's output", lambda: session.rec.find(r"^42$", session.at), 5)
    except RigError:
        pass
    typed = b"".join(data for when, data in session.rec.inputs if when >= typed_from)
    report.check(typed == (AFTER_COMMAND + "\r").encode(),
                 "the terminal sends keys in the legacy encoding after the game",
                 "" if typed == (AFTER_COMMAND + "\r").encode() else f"it sent {typed!r}")
    lines = await session.wait_screen(lambda lines: "42" in lines[-ROWS:], with_scrollback=True)
    check_echo(report, lines[-ROWS:])
    check_scrollback(report, scrolled_off, numbered(lines))
    await session.screenshot("after-the-game")


async def run_line(line, args):
    name = f"xterm.js {line}"
    outdir = os.path.join(args.out, f"xterm.js-{line}")
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    report = Report(name)
    began = now()
    session = Session(line, outdir, os.path.abspath(args.game_directory))
    command = f"kirbalush-seeded {SEED}"
    try:
        await session.start()
        await play(session, report, command)
    except (RigError, asyncio.TimeoutError, websockets.WebSocketException, OSError) as error:
        report.check(False, "the session", str(error))
        try:
            await session.screenshot("failure")
        except Exception:  # the browser may be what failed
            pass
    finally:
        await session.close()
    if report.failed:
        report.note(f"seed {SEED}: kirbalush-seeded {SEED} plays the same field")
    report.note(f"screenshots and the byte log are in {outdir}")
    took = now() - began
    return report, took


async def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("game_directory")
    parser.add_argument("--out", required=True)
    parser.add_argument("--line", action="append", choices=sorted(LINES))
    args = parser.parse_args()
    failed, figures = 0, []
    for line in args.line or sorted(LINES):
        report, took = await run_line(line, args)
        failed += report.failed
        figures.append(report.figures_line(took))
    print("\n".join(figures))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
