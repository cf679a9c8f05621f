#!/usr/bin/env python3
"""The slower client of the gain rows: a plain Python HTTP client, as a script would be.

Reads one gain in dB per line on standard input, posts it to /api/gain on one keep-alive
connection and prints the monotonic clock (ns) at which the request started and the status,
so the unit's side can time the frame from there. Usage: gain_client.py PORT
"""
import http.client
import json
import sys
import time


def main() -> int:
    port = int(sys.argv[1])
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    headers = {"Content-Type": "application/json"}
    for line in sys.stdin:
        body = json.dumps({"channel": 1, "db": float(line)})
        start = time.monotonic_ns()
        try:
            conn.request("POST", "/api/gain", body, headers)
            answer = conn.getresponse()
            answer.read()
            status = answer.status
        except (OSError, http.client.HTTPException):
            conn.close()
            status = 0
        print(start, status, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
