#!/usr/bin/env python3
"""`vesk status --json` and `--prometheus` read by real parsers: Python's json module and the
Prometheus client library's text parser, after the demo ran its tasks and one task failed.

Usage: status_output_test.py PATH-TO-VESK
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from prometheus_client.parser import text_string_to_metric_families

VESK = sys.argv.pop(1) if len(sys.argv) > 1 else "build/runner/vesk"


def run(home, *args, env):
    return subprocess.run([VESK, "--home", home, *args], env=env, capture_output=True,
                          text=True, check=False)


class StatusOutputTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.env = dict(os.environ, XDG_DATA_HOME=cls.folder.name)
        demo = subprocess.run([VESK, "demo"], env=cls.env, capture_output=True, text=True,
                              check=False)
        assert demo.returncode == 0, demo.stdout + demo.stderr
        cls.home = os.path.join(cls.folder.name, "vesk", "demo", "home")
        # Task 3 reads a file that is no DBF: its run fails after the demo's run succeeded.
        with open(os.path.join(cls.home, "bad.dbf"), "wb") as bad:
            bad.write(b"not a table")
        ini = os.path.join(cls.home, "VESK.ini")
        with open(ini, "rb") as file:
            text = file.read()
        text = re.sub(rb"(\[TRANSMISSION3\][^\[]*?PATH=)[^\r\n]*", rb"\1bad.dbf", text)
        with open(ini, "wb") as file:
            file.write(text)
        failed = run(cls.home, "run", "3", env=cls.env)
        assert failed.returncode == 2, failed.stdout + failed.stderr

        # A scheduler (this process, so that it counts as running) has task 9 due at 10:00, and
        # a caption carries the characters a label must escape.
        status_file = os.path.join(cls.home, "vesk_status.ini")
        with open(status_file, "rb") as file:
            text = file.read()
        text = re.sub(rb"(\[TASK9\]\r?\n)", rb"\1Next=due\r\nNextAt=20261213 100000\r\n", text)
        text = re.sub(rb"Name=5\|[^\r\n]*", 'Name=5|提醒 "引号" \\ 反斜杠'.encode("gbk"), text)
        text = (b"[SCHEDULER]\r\nPid=" + str(os.getpid()).encode() + b"\r\n") + text
        with open(status_file, "wb") as file:
            file.write(text)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def output(self, *args):
        result = run(self.home, "status", *args, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_json_has_one_object_per_task(self):
        tasks = {task["code"]: task for task in json.loads(self.output("--json"))}
        self.assertEqual(sorted(tasks), ["1", "2", "3", "4", "5", "6", "8", "9", "A"])
        nav = tasks["4"]
        self.assertEqual(nav["name"], "4|开放式基金净值")
        self.assertEqual((nav["lastResult"], nav["rowsOk"], nav["rowsFailed"]), ("success", 3, 0))
        self.assertEqual(nav["lastResultText"], "成功 (成功3/失败0)")
        self.assertEqual(nav["lastRun"], nav["lastSuccess"])
        quotes = tasks["3"]
        self.assertEqual(quotes["lastResult"], "error")
        self.assertGreaterEqual(quotes["lastRun"], quotes["lastSuccess"])  # the demo's run
        self.assertEqual(tasks["5"]["name"], '5|提醒 "引号" \\ 反斜杠')
        self.assertEqual((tasks["9"]["nextState"], tasks["9"]["nextAt"]),
                         ("due", "2026-12-13T10:00:00"))
        self.assertEqual((tasks["1"]["nextState"], tasks["1"]["next"]), ("none", "—"))

    def test_prometheus_text_parses_with_its_help_types_and_labels(self):
        families = {family.name: family
                    for family in text_string_to_metric_families(self.output("--prometheus"))}
        self.assertEqual(sorted(families), [
            "vesk_task_last_result", "vesk_task_last_run_timestamp_seconds",
            "vesk_task_last_success_timestamp_seconds", "vesk_task_next_run_timestamp_seconds",
            "vesk_task_rows_failed", "vesk_task_rows_ok"])
        for family in families.values():
            self.assertEqual(family.type, "gauge", family.name)
            self.assertTrue(family.documentation, family.name)

        def value(name, code, **labels):
            found = [sample.value for sample in families[name].samples
                     if sample.labels["code"] == code
                     and all(sample.labels.get(k) == v for k, v in labels.items())]
            self.assertEqual(len(found), 1, (name, code, labels))
            return found[0]

        self.assertEqual(value("vesk_task_last_result", "4", result="success"), 1)
        self.assertEqual(value("vesk_task_last_result", "4", result="error"), 0)
        self.assertEqual(value("vesk_task_last_result", "3", result="error"), 1)
        self.assertEqual(value("vesk_task_rows_ok", "4"), 3)
        self.assertEqual(value("vesk_task_rows_failed", "4"), 0)
        # "No success today" is what monitoring alerts on: Unix times of the local times shown.
        tasks = {task["code"]: task for task in json.loads(self.output("--json"))}
        for code in ("3", "4"):
            for name, key in (("vesk_task_last_run_timestamp_seconds", "lastRun"),
                              ("vesk_task_last_success_timestamp_seconds", "lastSuccess")):
                local = time.strptime(tasks[code][key], "%Y-%m-%dT%H:%M:%S")
                self.assertEqual(value(name, code), time.mktime(local), (name, code))
        self.assertEqual(value("vesk_task_next_run_timestamp_seconds", "9"),
                         time.mktime((2026, 12, 13, 10, 0, 0, 0, 0, -1)))
        names = {sample.labels["name"] for sample in families["vesk_task_last_run_timestamp_seconds"].samples}
        self.assertIn('5|提醒 "引号" \\ 反斜杠', names)


if __name__ == "__main__":
    unittest.main()
