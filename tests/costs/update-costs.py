#!/usr/bin/env python3
# Writes costs.cmake from a CTest run: every test that took at least MIN seconds, with its time.
#   ctest --test-dir build/test -j 3 | tee ctest.log
#   tests/costs/update-costs.py build/test ctest.log [MIN]
# Only the order matters to CTest, so a run on a loaded machine serves as well as a quiet one.
import json, os, re, subprocess, sys

tree, log = sys.argv[1], sys.argv[2]
least = float(sys.argv[3]) if len(sys.argv) > 3 else 2.0
listed = json.loads(subprocess.run(["ctest", "--test-dir", tree, "--show-only=json-v1"], check=True,
                                   capture_output=True, text=True).stdout)["tests"]
names = {i: t["name"] for i, t in enumerate(listed, 1)}
seconds = {}
for line in open(log):
    m = re.search(r"Test +#(\d+): .*? ([\d.]+) sec\s*$", line)
    if m and int(m.group(1)) in names:
        seconds[names[int(m.group(1))]] = float(m.group(2))
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "costs.cmake")
with open(out, "w") as f:
    f.write("# Seconds each long test took (tests/costs/update-costs.py); a test not listed costs 0.\n")
    for name, s in sorted(seconds.items(), key=lambda x: -x[1]):
        if s >= least:
            f.write(f"set_tests_properties([=[{name}]=] PROPERTIES COST {s:.1f})\n")
