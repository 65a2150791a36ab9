#!/usr/bin/env python3
"""Drives `probe.exe prompt` under Wine through a pseudo-terminal and reports, with times,
every chunk that Wine's console draws, so that what a console test must expect is known:
the escape sequences around the text, which line end Enter needs, how soon the first key is
taken.

usage: pty_probe.py PROBE_EXE ENTER DELAY
  ENTER  the bytes sent for Enter: "cr" or "lf"
  DELAY  seconds to wait after the prompt appears before typing the answer, or "raw": until
         the terminal has left canonical mode (Wine's console then reads each key itself)
"""
import os
import pty
import select
import sys
import termios
import time

exe, enter, delay = sys.argv[1], {"cr": b"\r", "lf": b"\n"}[sys.argv[2]], sys.argv[3]
start = time.monotonic()
pid, master = pty.fork()
if pid == 0:
    os.execvp("wine", ["wine", exe, "prompt"])

seen = b""


def read_until(text, timeout):
    """Reads until `text` has been drawn, printing each chunk with its time."""
    global seen
    deadline = time.monotonic() + timeout
    while text not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            return False
        try:
            chunk = os.read(master, 4096)
        except OSError:
            return False
        if not chunk:
            return False
        seen += chunk
        print(f"{time.monotonic() - start:7.3f} s  {chunk!r}")
    return True


def strip(data):
    """The text without the escape sequences: what a person would read."""
    out, i = b"", 0
    while i < len(data):
        if data[i] == 0x1B:
            i += 1
            if i < len(data) and data[i] == ord("["):
                i += 1
                while i < len(data) and not 0x40 <= data[i] <= 0x7E:
                    i += 1
            elif i < len(data) and data[i] == ord("]"):
                while i < len(data) and data[i] != 0x07:
                    i += 1
            i += 1
        else:
            out += bytes([data[i]])
            i += 1
    return out


ok = read_until(b"extraer bytes:", 20)
print(f"first prompt drawn: {ok}")
if delay == "raw":
    while termios.tcgetattr(master)[3] & termios.ICANON:
        time.sleep(0.005)
    print(f"{time.monotonic() - start:7.3f} s  terminal left canonical mode")
else:
    time.sleep(float(delay))
typed = time.monotonic()
os.write(master, b"source" + enter)
print(f"{typed - start:7.3f} s  typed source + Enter")
ok = read_until(b"Bytes a extraer:", 5)
print(f"second prompt drawn: {ok}")
os.write(master, b"4" + enter)
ok = read_until("extracci\u00f3n".encode(), 5)
print(f"closing line drawn with its \u00f3 in UTF-8: {ok}")
read_until(b"\x00never", 1)
_, status = os.waitpid(pid, 0)
print(f"exit status {os.waitstatus_to_exitcode(status)}")
print("as read:", strip(seen).decode("utf-8", "replace").replace("\r", "\\r").replace("\n", "\\n"))
