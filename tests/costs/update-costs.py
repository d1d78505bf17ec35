#!/usr/bin/env python3
# Runs a tree's tests and writes costs.txt from their times: every GoogleTest case and every other
# CTest test that took at least MIN seconds (default 0.2), longest first.
#   tests/costs/update-costs.py build/test [JOBS] [MIN]
# Only the order and the split matter (a case of PEBBLE_TEST_ALONE_SECONDS or more is a CTest test
# of its own, see cmake/TestSuites.cmake), so a run on a loaded machine serves as well as a quiet
# one. Nothing is written when a test fails: a failed case's time says nothing of a passing one's.
import os, re, subprocess, sys, tempfile
import xml.etree.ElementTree as ET

tree = sys.argv[1]
jobs = sys.argv[2] if len(sys.argv) > 2 else str(os.cpu_count() or 1)
least = float(sys.argv[3]) if len(sys.argv) > 3 else 0.2

with tempfile.TemporaryDirectory() as tmp:
    junit = os.path.join(tmp, "run.xml")
    # Passed tests' output is kept whole: the cases' times are in it.
    run = subprocess.run(["ctest", "--test-dir", tree, "-j", jobs, "--output-junit", junit,
                          "--test-output-size-passed", "100000000", "--test-output-size-failed", "100000000"])
    cases = ET.parse(junit).getroot().iter("testcase")
    seconds, failed = {}, []
    for case in cases:
        name = case.get("name")
        if case.get("status") == "fail" or case.find("failure") is not None:
            failed.append(name)
            continue
        out = case.findtext("system-out") or ""
        inner = re.findall(r"^\[ +(?:OK|SKIPPED) \] (\S+) \((\d+) ms\)$", out, re.M)
        if inner:
            for case_name, ms in inner:
                seconds[case_name] = int(ms) / 1000
        else:
            seconds[name] = float(case.get("time"))
if run.returncode != 0 or failed:
    sys.exit("costs.txt left as it was: failed tests: " + (", ".join(failed) or "see ctest's output"))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "costs.txt")
with open(out, "w") as f:
    f.write("# Seconds each test took (tests/costs/update-costs.py): GoogleTest cases by Suite.Case, other\n"
            "# tests by their CTest name. A test not listed costs 0.\n")
    for name, s in sorted(seconds.items(), key=lambda x: (-x[1], x[0])):
        if s >= least:
            f.write(f"{s:.1f} {name}\n")
