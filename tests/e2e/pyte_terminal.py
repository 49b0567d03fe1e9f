#!/usr/bin/python3
"""Runs a command on a pseudo-terminal read back through a terminal emulator model (pyte),
for the end-to-end tests of what the program sends in each character set.

  pyte_terminal.py [--eight-bit] [--env NAME=VALUE ...] -- COMMAND STEP...

--eight-bit makes the model an 8-bit terminal (ISO-8859-1, C1 controls act, SO/SI and
ESC ( 0 select line drawing), otherwise it is a UTF-8 one. The model answers the device
attributes request as a terminal does. Steps, in order:

  wait:TEXT   until the screen shows TEXT (hang guard only: 60 s)
  gone:TEXT   until the screen no longer shows TEXT
  send:BYTES  types BYTES
TEXT and BYTES take Python escapes (\\r, \\x1b, \\u00e9).
  dump        prints the screen between lines "<screen>" and "</screen>"
  end         waits for COMMAND to end

After the steps it prints "c1:N", the number of bytes 80h-9Fh the command sent (only counted
in 8-bit mode), and exits 0; 1 when a step failed, with the screen printed.
"""
import os
import pty
import select
import struct
import sys
import termios
import fcntl
import time

import pyte


class Screen(pyte.Screen):
    """pyte's screen with what xterm also does: REP (CSI n b) repeats the last character;
    private forms of CSI r (XTRESTORE) are not margins."""

    last = " "

    def draw(self, data):
        if data:
            self.last = data[-1]
        super().draw(data)

    def repeat_last(self, count=1, *args, **kwargs):
        super().draw(self.last * max(count, 1))

    def set_margins(self, *args, **kwargs):
        if not kwargs.get("private"):
            super().set_margins(*args)


class Stream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, b="repeat_last")


class Terminal:
    def __init__(self, command, env, eight_bit):
        self.screen = Screen(80, 25)
        self.screen.write_process_input = self.answer
        self.stream = Stream(self.screen)
        self.stream.use_utf8 = not eight_bit
        self.eight_bit = eight_bit
        self.c1 = 0
        pid, fd = pty.fork()
        if pid == 0:
            os.environ.update(env)
            os.execvp("sh", ["sh", "-c", command])
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.ended = False

    def answer(self, text):
        os.write(self.fd, text.encode("latin-1" if self.eight_bit else "utf-8"))

    def pump(self, seconds):
        until = time.monotonic() + seconds
        while True:
            left = until - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                return
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                self.ended = True
                return
            if self.eight_bit:
                self.c1 += sum(1 for b in data if 0x80 <= b <= 0x9F)
            self.stream.feed(data)

    def text(self):
        return "\n".join(self.screen.display)

    def wait(self, text, limit=60, shown=True):
        until = time.monotonic() + limit
        while (text in self.text()) != shown:
            if self.ended or time.monotonic() > until:
                return False
            self.pump(0.05)
        return True

    def end(self, limit=60):
        until = time.monotonic() + limit
        while not self.ended and time.monotonic() < until:
            self.pump(0.1)
        os.waitpid(self.pid, 0)
        return self.ended


def main(argv):
    env, eight_bit = {}, False
    while argv and argv[0] != "--":
        if argv[0] == "--eight-bit":
            eight_bit = True
            argv = argv[1:]
        elif argv[0] == "--env":
            name, _, value = argv[1].partition("=")
            env[name] = value
            argv = argv[2:]
        else:
            sys.exit("unknown option " + argv[0])
    command, steps = argv[1], argv[2:]
    t = Terminal(command, env, eight_bit)
    for step in steps:
        kind, _, arg = step.partition(":")
        arg = arg.encode("latin-1").decode("unicode_escape")
        ok = True
        if kind == "wait":
            ok = t.wait(arg)
        elif kind == "gone":
            ok = t.wait(arg, shown=False)
        elif kind == "send":
            os.write(t.fd, arg.encode("latin-1"))
        elif kind == "dump":
            t.pump(0.2)
            print("<screen>\n" + t.text() + "\n</screen>")
        elif kind == "end":
            ok = t.end()
        if not ok:
            print("step failed: " + step + "\n<screen>\n" + t.text() + "\n</screen>")
            return 1
    print("c1:%d" % t.c1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
