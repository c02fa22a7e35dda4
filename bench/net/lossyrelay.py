#!/usr/bin/env python3
"""A lossy UDP relay between a backup and its main playout computer.

Listens on RELAY:1055; datagrams from BACKUP go on to MAIN:1055, datagrams from MAIN go on to
BACKUP:1055, each dropped with probability LOSS (seeded, so a run can be repeated). The backup
names RELAY as its Server, so it sees the main's answers coming from there.

usage: lossyrelay.py RELAY BACKUP MAIN LOSS SEED
Prints "ready" once listening, and a count of passed and dropped datagrams when it ends.
"""
import random
import signal
import socket
import sys


def main():
    relay, backup, main_addr, loss, seed = sys.argv[1:6]
    loss = float(loss)
    rng = random.Random(int(seed))
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((relay, 1055))
    print("ready", flush=True)
    passed = dropped = 0

    def report(*_):
        print(f"passed {passed} dropped {dropped}", flush=True)
        sys.exit(0)

    signal.signal(signal.SIGTERM, report)
    while True:
        data, (host, _port) = s.recvfrom(65535)
        if host == backup:
            target = main_addr
        elif host == main_addr:
            target = backup
        else:
            continue
        if rng.random() < loss:
            dropped += 1
            continue
        passed += 1
        s.sendto(data, (target, 1055))


if __name__ == "__main__":
    main()
