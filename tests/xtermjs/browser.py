"""The browser side of the xterm.js rig: a shell in a pseudo-terminal, the page that holds
xterm.js, joined to it by a WebSocket, and a headless Chromium showing the page, driven
through its DevTools protocol.

Each xterm.js line gets its own Chromium and its own pseudo-terminal. The bridge between
the page and the pseudo-terminal logs every byte either way with the time it passed. Keys
are pressed as key-down and key-up events, so xterm.js encodes them as it would for a
person at the keyboard; a held key auto-repeats as a keyboard does, after REPEAT_DELAY at
REPEAT_INTERVAL (Chromium does not repeat a key by itself). What the terminal shows is read
back from xterm.js's buffer.
"""
import asyncio
import base64
import fcntl
import json
import mimetypes
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
from http import HTTPStatus

import websockets

from rig_common import (COLUMNS, END_PROMPT, NUMBERED_LINES, PROMPT, ROWS, TAP_SECONDS,
                        Recording, RigError)

HERE = os.path.dirname(os.path.abspath(__file__))
# A keyboard's auto-repeat as most desktops set it (GNOME: 500 ms, then every 30 ms);
# Chromium's DevTools protocol repeats nothing by itself.
REPEAT_DELAY = 0.5
REPEAT_INTERVAL = 0.033
WAIT_SECONDS = 20.0

# Each line's package and whether its page switches the kitty keyboard protocol on.
LINES = {
    "6.0": {"package": "xterm-6.0", "kitty_keyboard": False},
    "6.1": {"package": "xterm-6.1", "kitty_keyboard": True},
}

# The keys the rig presses, as a US keyboard reports them to Chromium.
KEYS = {
    "Up": {"key": "ArrowUp", "code": "ArrowUp", "windowsVirtualKeyCode": 38},
    "Down": {"key": "ArrowDown", "code": "ArrowDown", "windowsVirtualKeyCode": 40},
    "Enter": {"key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13, "text": "\r"},
    "Space": {"key": " ", "code": "Space", "windowsVirtualKeyCode": 32, "text": " "},
}
# character: (code, virtual key code, with Shift)
PUNCTUATION = {"$": ("Digit4", 0x34, True), "(": ("Digit9", 0x39, True),
               ")": ("Digit0", 0x30, True), "*": ("Digit8", 0x38, True),
               ";": ("Semicolon", 0xBA, False), "-": ("Minus", 0xBD, False),
               ".": ("Period", 0xBE, False), "/": ("Slash", 0xBF, False),
               "?": ("Slash", 0xBF, True), "_": ("Minus", 0xBD, True),
               "'": ("Quote", 0xDE, False), "\\": ("Backslash", 0xDC, False)}


def key_for(name):
    if name in KEYS:
        return dict(KEYS[name], modifiers=0)
    if name.isalpha() and name.isascii():
        return {"key": name, "code": "Key" + name.upper(), "windowsVirtualKeyCode": ord(name.upper()),
                "text": name, "modifiers": 8 if name.isupper() else 0}
    if name.isdigit():
        return {"key": name, "code": "Digit" + name, "windowsVirtualKeyCode": ord(name),
                "text": name, "modifiers": 0}
    if name in PUNCTUATION:
        code, virtual, shift = PUNCTUATION[name]
        return {"key": name, "code": code, "windowsVirtualKeyCode": virtual, "text": name,
                "modifiers": 8 if shift else 0}
    raise ValueError(f"no key for {name!r}")


class GameOver(Exception):
    """The game ended by itself: on this field only Q ends it."""


def now():
    return time.monotonic()


class BridgeLog(Recording):
    """The chunks as they pass the bridge between the page and the pseudo-terminal, each
    stamped there, and written with the rig's notes to a byte log a person can read."""

    def __init__(self, path):
        super().__init__()
        self.began = now()
        self.log = open(path, "w", encoding="utf-8")

    def _write_log(self, when, kind, data):
        self.log.write(f"{when - self.began:9.4f} {kind} {data!r}\n")

    def note(self, text):
        self.log.write(f"{now() - self.began:9.4f} # {text}\n")
        self.log.flush()

    def sent(self, data):
        when = now()
        self.add_input(when, data)
        self._write_log(when, "I", data)

    def wrote(self, data):
        when = now()
        self.add_output(when, data)
        self._write_log(when, "O", data)

    def close(self):
        self.log.close()


class DevTools:
    """Chromium's DevTools protocol over its WebSocket, one session on the page."""

    def __init__(self, connection, log):
        self.connection, self.log = connection, log
        self.session = None
        self._next = 0
        self._pending = {}
        self._reader = asyncio.ensure_future(self._read())

    async def _read(self):
        try:
            async for message in self.connection:
                reply = json.loads(message)
                future = self._pending.pop(reply.get("id"), None)
                if future is None:
                    if reply.get("method") in ("Runtime.exceptionThrown", "Runtime.consoleAPICalled",
                                               "Inspector.targetCrashed", "Inspector.detached"):
                        self.log.write(json.dumps(reply, ensure_ascii=False) + "\n")
                        self.log.flush()
                elif "error" in reply:
                    future.set_exception(RigError(f"DevTools: {reply['error']}"))
                else:
                    future.set_result(reply.get("result", {}))
        finally:
            for future in self._pending.values():
                if not future.done():
                    future.set_exception(RigError("the DevTools connection closed"))

    async def call(self, method, page=True, **params):
        self._next += 1
        message = {"id": self._next, "method": method, "params": params}
        if page and self.session:
            message["sessionId"] = self.session
        future = asyncio.get_running_loop().create_future()
        self._pending[self._next] = future
        await self.connection.send(json.dumps(message))
        return await asyncio.wait_for(future, WAIT_SECONDS)

    async def evaluate(self, expression):
        result = await self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise RigError(f"the page failed: {result['exceptionDetails']}")
        return result["result"].get("value")

    async def close(self):
        self._reader.cancel()
        await self.connection.close()


class Session:
    """One xterm.js line: a shell in a pseudo-terminal, the page, and Chromium showing it."""

    def __init__(self, line, outdir, game_directory):
        self.line, self.outdir = line, outdir
        self.game_directory = game_directory
        self.kitty_keyboard = LINES[line]["kitty_keyboard"]
        self.rec = BridgeLog(os.path.join(outdir, "bytes.log"))
        self.processes, self.logs = {}, []
        self.master = None
        self.socket = None
        self.devtools = None
        self.server = None
        self.profile = tempfile.mkdtemp(prefix="kirbalush-chromium-")
        self._repeating = {}
        self._to_page = asyncio.Queue()
        self.at = 0
        self.shots = 0

    # The pseudo-terminal and its shell

    def _start_shell(self):
        rc = os.path.join(self.outdir, "shellrc")
        with open(rc, "w", encoding="utf-8") as file:
            file.write(f"PS1={shlex.quote(PROMPT)}\nunset HISTFILE\n"
                       f"PATH={shlex.quote(self.game_directory)}:$PATH\n"
                       f"printf 'scrollback line %d\\n' {{1..{NUMBERED_LINES}}}\n"
                       "printf 'size %s\\n' \"$(stty size)\"\n")
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("KITTY_", "WINDOWID", "TMUX", "TERM", "COLORTERM"))}
        env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")

        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.processes["shell"] = subprocess.Popen(
            ["bash", "--noediting", "--noprofile", "--rcfile", rc, "-i"],
            stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True,
            preexec_fn=controlling_terminal)
        os.close(slave)
        os.set_blocking(self.master, False)
        asyncio.get_running_loop().add_reader(self.master, self._from_shell)

    def _from_shell(self):
        try:
            data = os.read(self.master, 65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            asyncio.get_running_loop().remove_reader(self.master)
            return
        self.rec.wrote(data)
        self._to_page.put_nowait(data)

    # The page's server: the files and the WebSocket on one port

    def _serve_file(self, path, headers):
        path = path.split("?")[0]
        if path == "/pty":
            return None
        package = os.path.join(HERE, "node_modules", LINES[self.line]["package"])
        files = {"/": os.path.join(HERE, "page.html"),
                 "/xterm/xterm.js": os.path.join(package, "lib", "xterm.js"),
                 "/xterm/xterm.css": os.path.join(package, "css", "xterm.css")}
        if path not in files:
            return HTTPStatus.NOT_FOUND, [("Content-Type", "text/plain")], b"not found\n"
        with open(files[path], "rb") as file:
            body = file.read()
        kind = mimetypes.guess_type(files[path])[0] or "application/octet-stream"
        return HTTPStatus.OK, [("Content-Type", f"{kind}; charset=utf-8"),
                               ("Cache-Control", "no-store")], body

    async def _bridge(self, connection, path=None):
        if self.socket is not None:
            await connection.close(1008, "one page only")
            return
        self.socket = connection

        async def to_page():
            while True:
                await connection.send(await self._to_page.get())

        forward = asyncio.ensure_future(to_page())
        try:
            async for message in connection:
                data = message.encode() if isinstance(message, str) else message
                self.rec.sent(data)
                os.write(self.master, data)
        except websockets.ConnectionClosed:
            pass
        finally:
            forward.cancel()

    # Chromium

    async def _start_browser(self, port):
        log = open(os.path.join(self.outdir, "chromium.log"), "w")
        self.logs.append(log)
        argv = ["/usr/bin/chromium", "--headless", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-default-browser-check", "--mute-audio",
                f"--user-data-dir={self.profile}", "--remote-debugging-port=0",
                "--remote-allow-origins=*", "--window-size=900,700", "about:blank"]
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")
        self.processes["chromium"] = subprocess.Popen(
            argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        active = os.path.join(self.profile, "DevToolsActivePort")
        lines = await self.wait("Chromium's DevTools port", lambda: os.path.exists(active) and (
            open(active).read().split("\n") if len(open(active).read().split("\n")) >= 2 else None))
        connection = await websockets.connect(f"ws://127.0.0.1:{lines[0]}{lines[1]}",
                                              max_size=None, ping_interval=None)
        page_log = open(os.path.join(self.outdir, "page.log"), "w")
        self.logs.append(page_log)
        self.devtools = DevTools(connection, page_log)
        url = (f"http://127.0.0.1:{port}/?cols={COLUMNS}&rows={ROWS}"
               f"&kittyKeyboard={'on' if self.kitty_keyboard else 'off'}")
        target = await self.devtools.call("Target.createTarget", page=False, url="about:blank")
        attached = await self.devtools.call("Target.attachToTarget", page=False,
                                            targetId=target["targetId"], flatten=True)
        self.devtools.session = attached["sessionId"]
        await self.devtools.call("Runtime.enable")
        await self.devtools.call("Page.enable")
        # A headless page has no window to take the focus: without this the terminal would
        # not count as focused and the game would hear nothing of focus changes.
        await self.devtools.call("Emulation.setFocusEmulationEnabled", enabled=True)
        await self.devtools.call("Page.navigate", url=url)

    # Start and end

    async def start(self):
        self._start_shell()
        self.server = await websockets.serve(self._bridge, "127.0.0.1", 0,
                                             process_request=self._serve_file, max_size=None,
                                             ping_interval=None)
        port = self.server.sockets[0].getsockname()[1]
        await self._start_browser(port)
        await self.wait("the page's terminal", self._page_ready)
        size = await self.wait("the shell", lambda: self.rec.find(r"^size (\d+) (\d+)$", 0))
        if (int(size.group(1)), int(size.group(2))) != (ROWS, COLUMNS):
            raise RigError(f"the pseudo-terminal is {size.group(0)}")
        self.at = await self.wait_prompt(0)

    async def _page_ready(self):
        try:
            return await self.devtools.evaluate("!!(window.rig && rig.ready())")
        except RigError:  # the page is still loading
            return False

    async def close(self):
        for released, repeating in self._repeating.values():
            released.set()
        if self.devtools:
            try:
                await self.devtools.call("Browser.close", page=False)
            except (RigError, asyncio.TimeoutError, websockets.ConnectionClosed):
                pass
            await self.devtools.close()
        if self.server:
            self.server.close()
        shell = self.processes.get("shell")
        if shell and shell.poll() is None:
            os.killpg(shell.pid, signal.SIGHUP)
        for process in self.processes.values():
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if self.master is not None:
            try:
                asyncio.get_running_loop().remove_reader(self.master)
            except (ValueError, OSError):
                pass
            os.close(self.master)
        for log in self.logs:
            log.close()
        self.rec.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    async def wait(self, what, condition, timeout=WAIT_SECONDS, game_from=None):
        """Polls until condition() (which may be a coroutine function) is true and returns
        its value. With game_from, an end prompt written after that position is a failure:
        only Q ends this field's game."""
        deadline = now() + timeout
        while True:
            result = condition()
            if asyncio.iscoroutine(result):
                result = await result
            if result:
                return result
            if game_from is not None and self.rec.text.find(END_PROMPT, game_from) >= 0:
                raise GameOver()
            if now() > deadline:
                tail = self.rec.text[-600:]
                raise RigError(f"waited {timeout:g} s for {what} in vain; the last output "
                               f"was:\n{tail}")
            for name, process in self.processes.items():
                if process.poll() is not None:
                    raise RigError(f"{name} exited with {process.returncode} while waiting for "
                                   f"{what}")
            await asyncio.sleep(0.01)

    async def wait_prompt(self, after):
        match = await self.wait("the shell's prompt", lambda: self.rec.find(
            "^" + re.escape(PROMPT), after))
        return match.end()

    # Keys

    async def _key(self, kind, name, repeat=False):
        key = key_for(name)
        params = {"type": "keyUp" if kind == "up" else "keyDown" if "text" in key else "rawKeyDown",
                  "key": key["key"], "code": key["code"], "modifiers": key["modifiers"],
                  "windowsVirtualKeyCode": key["windowsVirtualKeyCode"],
                  "nativeVirtualKeyCode": key["windowsVirtualKeyCode"], "autoRepeat": repeat}
        if kind == "down" and "text" in key:
            params.update(text=key["text"], unmodifiedText=key["text"])
        await self.devtools.call("Input.dispatchKeyEvent", **params)

    async def _repeat(self, name, pressed, released):
        """The keyboard's auto-repeat: key-downs marked as repeats, after the delay, on a
        fixed beat, until the key is released; a beat missed while the machine was busy is
        skipped, not made up. It stops between two events, never inside one: a DevTools
        call cut short would break the connection."""
        beat = pressed + REPEAT_DELAY
        while True:
            try:
                await asyncio.wait_for(released.wait(), max(0.0, beat - now()))
                return
            except asyncio.TimeoutError:
                pass
            await self._key("down", name, repeat=True)
            beat += REPEAT_INTERVAL
            while beat < now():
                beat += REPEAT_INTERVAL

    async def down(self, name):
        """Presses a key and keeps it down, repeating, until up(); returns when it was sent."""
        self.rec.note(f"key down {name}")
        sent = now()
        await self._key("down", name)
        released = asyncio.Event()
        self._repeating[name] = (released, asyncio.ensure_future(self._repeat(name, sent, released)))
        return sent

    async def up(self, name):
        released, repeating = self._repeating.pop(name)
        released.set()
        await repeating
        sent = now()
        await self._key("up", name)
        self.rec.note(f"key up {name}")
        return sent

    async def tap(self, name):
        pressed = await self.down(name)
        await asyncio.sleep(TAP_SECONDS)
        return pressed, await self.up(name)

    async def hold(self, name, seconds):
        pressed = await self.down(name)
        await asyncio.sleep(max(0.0, pressed + seconds - now()))
        return pressed, await self.up(name)

    async def type_line(self, text):
        self.at = len(self.rec.text)
        for character in text:
            await self.tap(character) if character != " " else await self.tap("Space")
        await self.tap("Enter")

    # The screen

    async def screen(self, with_scrollback=False):
        """xterm.js's lines once it has parsed everything sent to it."""
        await self.wait("xterm.js to parse its input",
                        lambda: self.devtools.evaluate("rig.unparsed() === 0"), 5)
        result = await self.devtools.evaluate(f"rig.lines({'true' if with_scrollback else 'false'})")
        return [line.rstrip() for line in result["lines"]]

    async def wait_screen(self, condition, with_scrollback=False, timeout=3.0):
        """The terminal's lines once condition(lines) holds, or the last lines read when it
        does not within the time-out."""
        lines = []

        async def shows():
            nonlocal lines
            lines = await self.screen(with_scrollback)
            return condition(lines)

        try:
            await self.wait("the screen", shows, timeout)
        except RigError:
            pass
        return lines

    async def screenshot(self, name):
        self.shots += 1
        shot = await self.devtools.call("Page.captureScreenshot", format="png")
        path = os.path.join(self.outdir, f"{self.shots}-{name}.png")
        with open(path, "wb") as file:
            file.write(base64.b64decode(shot["data"]))

    # The game as the bytes show it

    async def wait_frames(self, count, game_from):
        """The last frame and the next count - 1 drawn."""
        first = len(self.rec.frames) - 1
        await self.wait("frames", lambda: len(self.rec.frames) >= first + count, game_from=game_from)
        return self.rec.frames[first:first + count]

    async def wait_frame(self, after, game_from):
        """The first frame drawn after a time."""
        return await self.wait("a frame", lambda: next(
            (f for f in self.rec.frames if f.time > after), None), game_from=game_from)


