#!/usr/bin/python3
"""Runs a program on a pseudo-terminal of its own and answers its prompts.

    pty_run.py PROMPT ANSWER [PROMPT ANSWER ...] -- PROGRAM [ARGUMENT ...]

Waits for each PROMPT in the program's output, then types ANSWER and Return. Prints
everything the terminal showed (the program's output and any echo of what was
typed) and exits with the program's exit code, or 99 when a prompt never came.
"""
import os
import pty
import select
import sys


def main():
    args = sys.argv[1:]
    split = args.index("--")
    pairs, command = args[:split], args[split + 1:]
    exchanges = list(zip(pairs[0::2], pairs[1::2]))

    pid, fd = pty.fork()
    if pid == 0:
        os.execv(command[0], command)

    shown = b""
    seen = 0  # how much of `shown` earlier prompts used up
    timed_out = False
    while True:
        if exchanges:
            prompt = exchanges[0][0].encode()
            found = shown.find(prompt, seen)
            if found >= 0:
                seen = found + len(prompt)
                os.write(fd, exchanges.pop(0)[1].encode() + b"\n")
                continue
        ready, _, _ = select.select([fd], [], [], 30)
        if not ready:
            timed_out = True
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    if timed_out:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(shown)
    if exchanges or timed_out:
        sys.exit(99)
    sys.exit(os.waitstatus_to_exitcode(status))


main()
