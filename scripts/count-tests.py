#!/usr/bin/env python3
"""Counts a test run from what ctest and wine-gtest recorded, not from their console text.

  count-tests.py CASE_LOG FIRST.xml [SECOND.xml]

FIRST.xml is ctest's JUnit report (--output-junit) of the whole run, SECOND.xml that of the run of
its failed tests once more (--rerun-failed), when there was one. CASE_LOG holds a line
"TEST<tab>CASE<tab>Passed|Failed" for each GoogleTest case that wine-gtest ran, in the order run.

A test counts once, by its last try, unless wine-gtest ran its cases: then each case counts, by
its last try, and the test itself once more only when it failed with none of its cases failing
(it ended early, or its sandbox failed). A count is "retried" when its first try failed and its
last passed. Prints "PASSED FAILED RETRIED"; exits 2 when FIRST.xml cannot be read.
"""
import sys
import xml.etree.ElementTree as ET


def outcomes(report):
    """{test name: True when it passed} of a JUnit report of ctest."""
    result = {}
    for case in ET.parse(report).getroot().iter("testcase"):
        result[case.get("name")] = case.get("status") == "run" and case.find("failure") is None
    return result


def main(case_log, first_report, second_report=None):
    try:
        first = outcomes(first_report)
    except (OSError, ET.ParseError) as e:
        print(f"count-tests: no report of the run ({e})", file=sys.stderr)
        return 2
    last = dict(first)
    if second_report:
        try:
            last.update(outcomes(second_report))
        except (OSError, ET.ParseError) as e:
            # The second try did not report: its tests keep their failed first try.
            print(f"count-tests: no report of the second try ({e})", file=sys.stderr)

    case_first, case_last = {}, {}
    try:
        with open(case_log, encoding="utf-8", errors="replace") as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if len(fields) != 3 or fields[0] not in first:
                    continue
                key = (fields[0], fields[1])
                case_first.setdefault(key, fields[2])
                case_last[key] = fields[2]
    except OSError:
        pass

    passed = failed = retried = 0
    tests_with_cases = {test for test, _ in case_last}
    failed_cases_of = set()
    for key, outcome in case_last.items():
        if outcome == "Passed":
            passed += 1
            retried += case_first[key] != "Passed"
        else:
            failed += 1
            failed_cases_of.add(key[0])
    for test, ok in last.items():
        if test in tests_with_cases:
            failed += not ok and test not in failed_cases_of
        elif ok:
            passed += 1
            retried += not first[test]
        else:
            failed += 1
    print(passed, failed, retried)
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
