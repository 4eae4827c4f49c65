#!/usr/bin/env python3
"""Plays the game in real kitty and real xterm, each on a private headless X server.

usage: real_terminals.py GAME_DIRECTORY [kitty] [xterm]

In each terminal a shell prints numbered lines, then runs kirbalush-seeded from
GAME_DIRECTORY, the game with chance seeded by SEED: a known field, with no wall in the
anteater's column and an ant at (0, 0) that no escape line takes, so the game lasts until
Q. A failure names the seed, and the same field plays again with it. The checks: the introduction shows in Cyrillic, Enter starts play, a tap of Up moves the
anteater one cell, a 1 s hold moves it a cell a tick (kitty) or at least 4 cells (xterm)
and it stops within a tick of the release, Q and Enter exit 0, a command typed afterwards
runs with echo, and the lines that had scrolled off are still in the scrollback.

Keys go through the X server (XTEST, by xdotool), as from a keyboard, so its own
auto-repeat applies. What the terminal shows is read back from the terminal itself. The
anteater's moves are read from the bytes the game writes: script(1) sits between the
terminal and the shell and logs every byte with its time, so each frame is seen and timed.
The last lines give the cells per tap and per hold in each terminal.
"""
import collections
import glob
import json
import os
import re
import select
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from rig_common import (AFTER_COMMAND, COLUMNS, END_PROMPT, HOLD_ROOM, HOLD_SECONDS,
                        INTRO_LINES, NUMBERED_LINES, PROMPT, ROWS, SEED, TAP_SECONDS, Recording,
                        Report, RigError, check_echo, check_hold, check_scrollback, check_tap,
                        expect_room, framed, measure_hold, numbered)

WAIT_SECONDS = 15.0
# script(1) stamps a chunk when it reads it, and keys reach the game a few ms after
# xdotool returns.
SLACK = 0.03

GAME_COMMAND = f"kirbalush-seeded {SEED}; echo status $?"
class ScriptLog(Recording):
    """The chunks as script(1) logs them: their bytes in one file and, in the other, each
    one's kind, its delay after the one before and its size. script counts from its own
    start; the clock line the shell prints first ties that to the epoch, so the chunks are
    handed on, in time.time()'s clock, from the moment that line has come."""

    def __init__(self, directory):
        super().__init__()
        self.log_path = os.path.join(directory, "io.log")
        self.timing_path = os.path.join(directory, "io.timing")
        self.epoch = None
        self._elapsed = 0.0
        self._entries = collections.deque()
        self._read = {self.timing_path: 0, self.log_path: 0}
        self._timing_rest = self._log_rest = b""
        self._header_skipped = False
        self._waiting = []  # (kind, seconds since script started, bytes) not handed on yet

    def update(self):
        self._timing_rest += self._read_new(self.timing_path)
        *lines, self._timing_rest = self._timing_rest.split(b"\n")
        for line in lines:
            kind, delay, size = (line.decode(errors="replace").split(" ", 2) + ["", ""])[:3]
            if kind in ("I", "O"):
                self._entries.append((kind, float(delay), int(size)))
        self._log_rest += self._read_new(self.log_path)
        if not self._header_skipped:
            newline = self._log_rest.find(b"\n")  # the "Script started on" line
            if newline < 0:
                return
            self._log_rest = self._log_rest[newline + 1:]
            self._header_skipped = True
        while self._entries and len(self._log_rest) >= self._entries[0][2]:
            kind, delay, size = self._entries.popleft()
            data, self._log_rest = self._log_rest[:size], self._log_rest[size:]
            self._elapsed += delay
            self._waiting.append((kind, self._elapsed, data))
        if self.epoch is None:
            self.epoch = self._epoch()
            if self.epoch is None:
                return
        for kind, elapsed, data in self._waiting:
            (self.add_output if kind == "O" else self.add_input)(self.epoch + elapsed, data)
        self._waiting.clear()

    def _epoch(self):
        """The epoch time of script's start: the clock the shell printed, less the time
        script had run when the chunk holding that line's start came."""
        written = [(elapsed, data) for kind, elapsed, data in self._waiting if kind == "O"]
        clock = re.search(rb"^clock (\d+\.\d+)\r?\n", b"".join(data for _, data in written), re.M)
        if not clock:
            return None
        end = 0
        for elapsed, data in written:
            end += len(data)
            if end > clock.start():
                return float(clock.group(1)) - elapsed
        return None

    def unread(self):
        """What was written and is still waiting for the clock line, for a failure to show."""
        return b"".join(data for kind, _, data in self._waiting if kind == "O")

    def _read_new(self, path):
        try:
            with open(path, "rb") as file:
                file.seek(self._read[path])
                data = file.read()
        except FileNotFoundError:
            return b""
        self._read[path] += len(data)
        return data


class Session:
    """One terminal on its own Xvfb, running script(1) with an interactive shell."""

    def __init__(self, kind, workdir):
        self.kind, self.workdir = kind, workdir
        self.processes, self.logs = {}, []
        self.rec = ScriptLog(workdir)
        # kitty speaks the kitty keyboard protocol; xterm only the legacy encoding.
        self.kitty_keyboard = kind == "kitty"
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("KITTY_", "WINDOWID", "TMUX"))}
        self.env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def start(self, game_directory):
        self._start_display()
        rc = os.path.join(self.workdir, "shellrc")
        with open(rc, "w", encoding="utf-8") as file:
            file.write(f"PS1={shlex.quote(PROMPT)}\nunset HISTFILE\n"
                       f"PATH={shlex.quote(game_directory)}:$PATH\n"
                       f"printf 'scrollback line %d\\n' {{1..{NUMBERED_LINES}}}\n"
                       "printf 'size %s\\n' \"$(stty size)\"\n"
                       "printf 'clock %s\\n' \"$EPOCHREALTIME\"\n")
        shell = f"exec bash --noediting --noprofile --rcfile {shlex.quote(rc)} -i"
        command = ["script", "-q", "-f", "-m", "advanced", "-B", self.rec.log_path,
                   "-T", self.rec.timing_path, "-c", shell]
        name = f"realterm{os.getpid()}"
        if self.kind == "kitty":
            self.socket = os.path.join(self.workdir, "kitty.sock")
            argv = ["kitty", "--config", "NONE", "--class", name, "--listen-on", f"unix:{self.socket}"]
            for option in ("linux_display_server=x11", "allow_remote_control=yes",
                           "font_family=DejaVu Sans Mono", "font_size=11",
                           f"initial_window_width={COLUMNS}c", f"initial_window_height={ROWS}c",
                           "remember_window_size=no", "shell_integration=disabled",
                           "update_check_interval=0", "enable_audio_bell=no",
                           "scrollback_lines=2000"):
                argv += ["-o", option]
            self._spawn("kitty", argv + command, LIBGL_ALWAYS_SOFTWARE="1")
        else:
            # print-immediate writes the screen and its scrollback to a file; it is bound to a
            # key because the screen is never read while an arrow is held (a second key would
            # end that one's auto-repeat).
            argv = ["xterm", "-name", name, "-u8", "-fa", "DejaVu Sans Mono", "-fs", "11",
                    "-geometry", f"{COLUMNS}x{ROWS}+0+0",
                    "-xrm", "XTerm*saveLines: 2000",
                    "-xrm", f"XTerm*printFileImmediate: {self.workdir}/print",
                    "-xrm", "XTerm*VT100.translations: #override <Key>F12: print-immediate()"]
            self._spawn("xterm", argv + ["-e"] + command)
        self.window = self.wait("the terminal's window", lambda: self._xdotool(
            "search", "--onlyvisible", "--classname", f"^{name}$", check=False).split()[:1])[0]
        self._xdotool("windowfocus", "--sync", self.window)
        size = self.wait("the shell", lambda: self.rec.find(r"^size (\d+) (\d+)$", 0))
        self.rows = int(size.group(1))
        self.at = self.wait_prompt(0)

    def wait_prompt(self, after):
        return self.wait("the shell's prompt", lambda: self.rec.find(
            re.escape(PROMPT) + r"\Z", after)).end()

    def _start_display(self):
        read_end, write_end = os.pipe()
        self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write_end])
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT_SECONDS
        while not number.endswith(b"\n"):
            if not select.select([read_end], [], [], max(0, deadline - time.monotonic()))[0]:
                raise RigError("Xvfb did not start (see xvfb.log)")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RigError("Xvfb exited (see xvfb.log)")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def _spawn(self, name, argv, pass_fds=(), **env):
        self.logs.append(open(os.path.join(self.workdir, f"{name}.log"), "w"))
        self.processes[name] = subprocess.Popen(
            argv, env={**self.env, **env}, stdin=subprocess.DEVNULL, stdout=self.logs[-1],
            stderr=self.logs[-1], pass_fds=pass_fds, start_new_session=True)

    def _xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, check=check, timeout=10,
                              capture_output=True, text=True).stdout

    def wait(self, what, condition, timeout=WAIT_SECONDS, game_from=None):
        """Polls until condition() is true and returns its value. With game_from, an end
        prompt written after that position is a failure: only Q ends this field's game."""
        deadline = time.monotonic() + timeout
        while True:
            self.rec.update()
            result = condition()
            if result:
                return result
            if game_from is not None and self.rec.text.find(END_PROMPT, game_from) >= 0:
                raise RigError(f"the game ended by itself while waiting for {what}")
            if time.monotonic() > deadline:
                tail = self.rec.text[-600:] if self.rec.epoch is not None else \
                    f"(no clock line yet) {self.rec.unread()[-600:]!r}"
                raise RigError(f"no {what} after {timeout:g} s; the last output was:\n{tail}")
            for name, process in self.processes.items():
                if process.poll() is not None:
                    raise RigError(f"{name} exited with {process.returncode} while waiting for "
                                   f"{what} (see {name}.log)")
            time.sleep(0.01)

    def close(self):
        terminal = self.processes.get(self.kind)
        if terminal and terminal.poll() is None:
            # The shell's exit closes the window; a stuck game gets the hang-up instead.
            subprocess.run(["xdotool", "type", "exit\n"], env=self.env, timeout=10,
                           capture_output=True)
            try:
                terminal.wait(3)
            except subprocess.TimeoutExpired:
                pass
        for process in reversed(self.processes.values()):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for log in self.logs:
            log.close()

    # Keys

    def down(self, key):
        self._xdotool("keydown", key)
        return time.time()

    def up(self, key):
        self._xdotool("keyup", key)
        return time.time()

    def tap(self, key):
        pressed = self.down(key)
        time.sleep(TAP_SECONDS)
        return pressed, self.up(key)

    def hold(self, key, seconds):
        """Holds a key; returns when xdotool began to press it and had released it."""
        began = time.time()
        pressed = self.down(key)
        time.sleep(max(0.0, pressed + seconds - time.time()))
        return began, self.up(key)

    def type_line(self, text):
        self.at = len(self.rec.text)
        self._xdotool("type", "--delay", "20", text + "\n")

    # What is on the screen

    def screen(self, with_scrollback=False):
        """The terminal's lines, trailing blanks removed: the screen, or the scrollback
        followed by the screen."""
        if self.kind == "kitty":
            payload = {"match": None, "extent": "all" if with_scrollback else "screen",
                       "ansi": False, "cursor": False, "wrap_markers": False,
                       "clear_selection": False, "self": False}
            request = {"cmd": "get-text", "version": [0, 26, 0], "no_response": False,
                       "payload": payload}
            with socket.socket(socket.AF_UNIX) as connection:
                connection.settimeout(10)
                connection.connect(self.socket)
                connection.sendall(b"\x1bP@kitty-cmd" + json.dumps(request).encode() + b"\x1b\\")
                reply = b""
                while not reply.endswith(b"\x1b\\"):
                    chunk = connection.recv(65536)
                    if not chunk:
                        break
                    reply += chunk
            answer = json.loads(reply[len(b"\x1bP@kitty-cmd"):-2])
            if not answer.get("ok"):
                raise RigError(f"kitty would not give its text: {answer}")
            lines = answer["data"].split("\n")
        else:
            for old in glob.glob(f"{self.workdir}/print*"):
                os.remove(old)
            self._xdotool("key", "F12")

            def printed():
                files = glob.glob(f"{self.workdir}/print*")
                if not files or os.path.getsize(files[0]) == 0:
                    return None
                size = os.path.getsize(files[0])
                time.sleep(0.02)
                return files[0] if os.path.getsize(files[0]) == size else None

            with open(self.wait("screen print from xterm", printed, 5), encoding="utf-8",
                      errors="replace") as file:
                lines = file.read().replace("\x1b#5", "").replace("\r", "").split("\n")
            if lines and lines[-1] == "":
                lines.pop()
            if not with_scrollback:
                lines = lines[-self.rows:]
        return [line.rstrip() for line in lines]

    def wait_screen(self, what, condition, with_scrollback=False, timeout=3.0):
        """The terminal's lines once condition(lines) holds, or the last lines read when it
        does not within the time-out: what the bytes say is drawn takes the terminal a moment."""
        lines = []

        def shows():
            nonlocal lines
            lines = self.screen(with_scrollback)
            return condition(lines)

        try:
            self.wait(what, shows, timeout)
        except RigError:
            pass
        return lines

    # The game as the bytes show it

    def wait_frame(self, after, game_from):
        """The first frame drawn after a time."""
        return self.wait("a frame", lambda: next(
            (f for f in self.rec.frames if f.time > after), None), game_from=game_from)


def run_tap(session, report, game_from):
    before = session.rec.frames[-1]
    session.tap("Up")
    last = session.wait_frame(time.time() + 0.3, game_from)
    check_tap(report, before, session.rec.frames_after(before, last))


def run_hold(session, report, game_from):
    before = session.rec.frames[-1]
    began, released = session.hold("Up", HOLD_SECONDS)
    last = session.wait_frame(released + 0.5, game_from)
    # Without the protocol the X server's auto-repeat begins after its delay.
    hold = measure_hold(session.rec, before, last, began, released + 0.3, session.kitty_keyboard)
    check_hold(report, hold, session.kitty_keyboard, SLACK)


def bring_down(session, game_from):
    """Walks the anteater down from where it starts until a hold of Up has room above it."""
    low = HOLD_ROOM + 2
    session.down("Down")
    try:
        session.wait("the anteater walking down", lambda: (
            session.rec.frames[-1].anteater or (0, 0))[1] >= low, 3, game_from)
    finally:
        released = session.up("Down")
    session.wait_frame(released + 0.3, game_from)


def answer_end_prompt(session, game_from):
    """Presses Enter at the end prompt and returns the game's exit status."""
    shown = session.wait("the end prompt", lambda: session.rec.find(END_PROMPT, game_from))
    if session.kitty_keyboard:
        # The game pops its progressive enhancement flags once the prompt shows and takes
        # the Enter only after kitty's reply to the device attributes request behind the
        # pop: an Enter before it comes encoded and is dropped, as a player's would be.
        shown_at = session.rec.time_at(shown.start())
        try:
            session.wait("the progressive enhancement flags popped",
                         lambda: session.rec.replied_to_device_attributes(shown_at), 2)
        except RigError:
            pass
        time.sleep(0.05)
    session.tap("Return")
    status = session.wait("the exit status", lambda: session.rec.find(
        r"status (\d+)$", shown.end()))
    session.at = session.wait_prompt(status.end())
    return int(status.group(1))


def play_game(session, report):
    """One game from the introduction to the exit status: the introduction, play, a tap
    and a hold of Up, then Q. Returns what is left of the numbered lines after the
    introduction, the time Q took and the exit status."""
    session.type_line(GAME_COMMAND)
    start = session.wait("the introduction", lambda: session.rec.find(
        re.escape(INTRO_LINES[1]), session.at)).end()
    lines = session.wait_screen("the introduction", lambda lines: all(
        line in lines[-session.rows:] for line in INTRO_LINES), with_scrollback=True)
    report.check(all(line in lines[-session.rows:] for line in INTRO_LINES),
                 "the introduction shows in Cyrillic")
    scrolled_off = numbered(lines[:-session.rows])
    session.tap("Return")
    first = session.wait("the first frame", lambda: next(
        (f for f in session.rec.frames if f.end > start), None))
    report.check(framed(session.wait_screen("a frame", framed)), "Enter starts play")
    expect_room(first)
    bring_down(session, start)
    run_tap(session, report, start)
    run_hold(session, report, start)
    asked = session.tap("q")[0]
    ended = session.wait("the end prompt", lambda: session.rec.find(END_PROMPT, start))
    quit_took = session.rec.time_at(ended.start()) - asked
    return scrolled_off, quit_took, answer_end_prompt(session, start)


def play(session, report):
    """The game, then a command typed after it, and the scrollback."""
    scrolled_off, quit_took, status = play_game(session, report)
    report.check(0 <= quit_took <= 0.5, "Q ends the game", f"after {quit_took:.2f} s")
    report.check(status == 0, "Enter at the end prompt exits 0", f"status {status}")

    session.type_line(AFTER_COMMAND)
    try:
        session.wait("the typed command's output", lambda: session.rec.find(r"^42$", session.at), 5)
    except RigError:
        pass
    lines = session.wait_screen("the command's output", lambda lines: "42" in lines[-session.rows:],
                                with_scrollback=True)
    check_echo(report, lines[-session.rows:])
    kept = numbered(lines)
    if session.kind == "xterm" and scrolled_off and kept[:len(scrolled_off) - 1] == scrolled_off[1:]:
        # xterm 379's own loss, seen without the game too: a line feed that scrolls and
        # the switch to the alternate screen, taken in one read under jump scroll (its
        # default), drop the oldest saved line. The Enter echoed at the introduction and
        # the switch at the start of play sometimes arrive so.
        report.note(f"xterm dropped its oldest saved line, {scrolled_off[0]!r}, "
                    "as it does when a scroll and the alternate screen arrive in one read")
        scrolled_off = scrolled_off[1:]
    check_scrollback(report, scrolled_off, kept)


def main():
    game_directory = os.path.abspath(sys.argv[1])
    failed = 0
    figures = []
    for kind in sys.argv[2:] or ["kitty", "xterm"]:
        began = time.monotonic()
        report = Report(kind)
        workdir = tempfile.mkdtemp(prefix=f"kirbalush-{kind}-")
        session = Session(kind, workdir)
        try:
            session.start(game_directory)
            play(session, report)
        except (RigError, AssertionError, subprocess.SubprocessError, OSError) as error:
            report.check(False, "the session", str(error))
        finally:
            session.close()
        failed += report.failed
        if report.failed:
            report.note(f"logs kept in {workdir}; the field was kirbalush-seeded {SEED}'s, "
                        "which plays it again")
        else:
            shutil.rmtree(workdir, ignore_errors=True)
        figures.append(report.figures_line(time.monotonic() - began))
    print("\n".join(figures))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
