#!/usr/bin/env python3
"""Writes a Chrome trace-event JSON file for ChromeLoadBench, plain and
gzip-compressed (OUT and OUT.gz).

    generate_chrome_trace.py OUT [--events N] [--processes P] [--threads T]

The events are spread over P processes of T threads each: complete events
("X") nested three deep, begin/end pairs ("B"/"E") with arguments, counter
events ("C") per process, flows ("s"/"f") between threads of different
processes, and the metadata ("M") that names every process and thread.
Each thread's events go out in time order, threads interleaved in blocks as
a profiler writes them. Write it under /tmp, never into the source tree.
"""

import argparse
import gzip
import random
import shutil
import sys

# One block per thread and round: 1 begin/end pair (2 events), 1 outer
# complete event holding 2 inner ones (3), 1 counter (1), and every fourth
# round a flow (2 events, counted in BLOCK_EVENTS as 0.5).
BLOCK_EVENTS = 6


def thread_block(pid, tid, t, rnd, flow_id, partner):
    """The events of one thread for one round starting at time t (us)."""
    out = [
        '{"ph":"B","name":"step","cat":"loop","pid":%d,"tid":%d,"ts":%d,'
        '"args":{"iteration":%d,"phase":"%s"}}' % (pid, tid, t, rnd, "even" if rnd % 2 == 0 else "odd"),
        '{"ph":"X","name":"compute","cat":"kernel","pid":%d,"tid":%d,"ts":%d,"dur":40,'
        '"args":{"bytes":%d,"ratio":%.3f}}' % (pid, tid, t + 1, 4096 + rnd % 512, (rnd % 97) / 97.0),
        '{"ph":"X","name":"load","cat":"kernel","pid":%d,"tid":%d,"ts":%d,"dur":10}' % (pid, tid, t + 2),
        '{"ph":"X","name":"store","cat":"kernel","pid":%d,"tid":%d,"ts":%d,"dur":15}' % (pid, tid, t + 20),
        '{"ph":"E","pid":%d,"tid":%d,"ts":%d}' % (pid, tid, t + 45),
        '{"ph":"C","name":"memory","pid":%d,"tid":%d,"ts":%d,"args":{"heap":%d}}' % (pid, tid, t + 46, rnd * 64 % 100003),
    ]
    if flow_id is not None:
        ppid, ptid = partner
        out.append('{"ph":"s","name":"send","cat":"flow","id":%d,"pid":%d,"tid":%d,"ts":%d}' % (flow_id, pid, tid, t + 30))
        out.append('{"ph":"f","name":"send","cat":"flow","id":%d,"pid":%d,"tid":%d,"ts":%d,"bp":"e"}'
                   % (flow_id, ppid, ptid, t + 48))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--events", type=int, default=10_000_000)
    parser.add_argument("--processes", type=int, default=64)
    parser.add_argument("--threads", type=int, default=8)
    args = parser.parse_args()
    if not args.out.startswith("/tmp/"):
        print("write the trace under /tmp", file=sys.stderr)
        return 2

    rng = random.Random(7)
    threads = [(100 + p, t) for p in range(args.processes) for t in range(1, args.threads + 1)]
    per_round = len(threads) * (BLOCK_EVENTS + 0.5)
    rounds = max(1, int(args.events / per_round))
    written = 0
    flow_id = 0
    with open(args.out, "w", buffering=1 << 22) as out:
        out.write('{"displayTimeUnit":"ns","otherData":{"generator":"generate_chrome_trace.py"},"traceEvents":[\n')
        first = True
        meta = []
        for p in range(args.processes):
            pid = 100 + p
            meta.append('{"ph":"M","name":"process_name","pid":%d,"args":{"name":"rank %d"}}' % (pid, p))
            for t in range(1, args.threads + 1):
                meta.append('{"ph":"M","name":"thread_name","pid":%d,"tid":%d,"args":{"name":"worker %d"}}'
                            % (pid, t, t))
        out.write(",\n".join(meta))
        written += len(meta)
        first = False
        for rnd in range(rounds):
            chunk = []
            base = rnd * 50
            for index, (pid, tid) in enumerate(threads):
                flow = None
                partner = None
                if (rnd + index) % 4 == 0:
                    flow = flow_id
                    flow_id += 1
                    partner = threads[rng.randrange(len(threads))]
                chunk.extend(thread_block(pid, tid, base, rnd, flow, partner))
            out.write((",\n" if not first else "") + ",\n".join(chunk))
            first = False
            written += len(chunk)
        out.write("\n]}\n")
    with open(args.out, "rb") as plain, gzip.open(args.out + ".gz", "wb", compresslevel=3) as packed:
        shutil.copyfileobj(plain, packed, 1 << 22)
    print("%s (+.gz): %d events, %d processes x %d threads" % (args.out, written, args.processes, args.threads))
    return 0


if __name__ == "__main__":
    sys.exit(main())
