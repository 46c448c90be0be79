#!/usr/bin/env python3
"""Tests of archiver.exe under Wine, checked with independent readers (Info-ZIP unzip, 7-Zip and
Python's zipfile).

Each test class builds its fixture on the host, runs its archiver command lines in one Wine
sandbox through archiver_testrun.exe (paths reach the host through Z:), then checks the results.
Run one class with:  archiver_test.py ContentsTest   (CTest runs each class as its own test, but
the classes in SHARED as one test, in one sandbox: they run command lines that need nothing of
their own, and a sandbox is the larger part of a class's time)
Needs ARCHIVER_EXE, ARCHIVER_TEST_EXE and ARCHIVER_TESTRUN (the built programs: the archiver
that ships, its test build, which alone reads the ARCHIVER_TEST_* variables, ARCHIVER_ZIP64_LIMITS
and ARCHIVER_STATS, and the runner); BACKUP_WINE_TEMPLATE speeds it up.
"""
import atexit
import calendar
import datetime
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
SANDBOX = REPO / "tests" / "win" / "wine-sandbox"
INSTALL = REPO / "scripts" / "install-archiver.sh"
ARCHIVER = os.environ.get("ARCHIVER_EXE", "")
TEST_BUILD = os.environ.get("ARCHIVER_TEST_EXE", "")
TESTRUN = os.environ.get("ARCHIVER_TESTRUN", "")
SANDBOX_TIMEOUT = 200  # seconds for a whole sandbox run, Wine start-up included (a bound for a
# loaded machine, not an expected time)
SHARED_TIMEOUT = 360  # the same for the sandbox several classes share
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
DATE_FORMAT = "DD-MMM-YYYY-HH-MM"
HISTORY = "Histórico de backups.txt"

# The variables only the test build reads.
TEST_VARIABLES = ["ARCHIVER_TEST_FAULT", "ARCHIVER_TEST_SLOW_READ", "ARCHIVER_ZIP64_LIMITS",
                  "ARCHIVER_STATS", "ARCHIVER_TEST_HOLD", "ARCHIVER_TEST_OUTCOME_MS"]
# Exit codes, as tools/archiver/README.md documents them.
OK, USAGE, SOURCE_MISSING, READ_FAILED, WRITE_FAILED, CANCELLED, INTERNAL, PARTIAL = range(8)


def win(path):
    """The Wine path of a host path."""
    return "Z:" + str(path).replace("/", "\\")


def win_dir(path):
    return win(path) + "\\"


def command_line(*args, exe=None):
    """A Windows command line for archiver.exe (or `exe`) and `args`, quoted by the C runtime's
    rules."""
    return subprocess.list2cmdline([win(exe or ARCHIVER), *args])


def test_build_line(*args):
    """The same, for the test build."""
    return command_line(*args, exe=TEST_BUILD)


def stamp(t):
    return f"{t.day:02d}-{MONTHS[t.month - 1]}-{t.year:04d}-{t.hour:02d}-{t.minute:02d}"


def minutes_between(start, end):
    """The -agDD-MMM-YYYY-HH-MM names of every minute from start to end."""
    t = start.replace(second=0, microsecond=0)
    names = []
    while t <= end:
        names.append(stamp(t))
        t += datetime.timedelta(minutes=1)
    return names


class Sandbox:
    """One Wine sandbox run of a testrun script; `results` maps a tag to its fields."""

    def __init__(self, steps, env=None, template=None, timeout=None):
        self.work = Path(tempfile.mkdtemp(prefix="archiver-run-"))
        self.out = self.work / "out"
        self.out.mkdir()
        script = self.work / "script.txt"
        script.write_text("".join("\t".join(s) + "\n" for s in steps), encoding="utf-8")
        run_env = dict(os.environ)
        run_env.update(env or {})
        if template:
            run_env["BACKUP_WINE_TEMPLATE"] = str(template)
        proc = subprocess.Popen([str(SANDBOX), TESTRUN, win(script), win(self.out)], env=run_env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            output, _ = proc.communicate(timeout=timeout or SANDBOX_TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.send_signal(signal.SIGTERM)  # the sandbox cleans up its Wine and display
            try:
                proc.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
            raise AssertionError(f"sandbox run took more than {timeout or SANDBOX_TIMEOUT} s")
        if proc.returncode != 0:
            raise AssertionError(f"testrun failed ({proc.returncode}): {output.decode(errors='replace')}")
        self.results = {}
        for line in (self.out / "results.txt").read_text(encoding="utf-8").splitlines():
            fields = line.split("\t")
            self.results[fields[0]] = fields[1:]

    def code(self, tag):
        return int(self.results[tag][0])

    def stderr(self, tag):
        return (self.out / f"{tag}.err").read_text(encoding="utf-8", errors="replace")

    def dialog(self, tag):
        return (self.out / f"{tag}.dialog").read_text(encoding="utf-8", errors="replace")

    def cleanup(self):
        shutil.rmtree(self.work, ignore_errors=True)


_shared = None


def shared_sandbox():
    """One Wine sandbox for the classes whose runs need nothing of their own (no display setting,
    no file system mounted, no writer beside them): each class's prepare() makes its fixture and
    gives its steps, all run in one sandbox the first time a class asks for it; it is removed when
    the process ends. Its tags are unique across those classes."""
    global _shared
    if _shared is None:
        steps = []
        for cls in SHARED:
            if cls.__name__ in SELECTED or not SELECTED:
                steps += cls.prepare()
        start = datetime.datetime.now()
        _shared = Sandbox(steps, timeout=SHARED_TIMEOUT)
        _shared.start, _shared.end = start, datetime.datetime.now()
        atexit.register(_shared.cleanup)
    return _shared


def tree_of(root):
    """{archive name: bytes or None for a folder} of a folder, as the archiver should store it."""
    root = Path(root)
    entries = {root.name + "/": None}
    for dirpath, dirnames, filenames in os.walk(root):
        rel = Path(dirpath).relative_to(root.parent).as_posix()
        for d in dirnames:
            entries[f"{rel}/{d}/"] = None
        for f in filenames:
            entries[f"{rel}/{f}"] = (Path(dirpath) / f).read_bytes()
    return entries


FILETIME_1970 = 116444736000000000  # 1970-01-01 in FILETIME ticks (100 ns since 1601)


def extra_fields(extra):
    """{tag: data} of a header's extra fields."""
    fields = {}
    while len(extra) >= 4:
        tag, size = struct.unpack("<HH", extra[:4])
        fields[tag] = extra[4:4 + size]
        extra = extra[4 + size:]
    return fields


def local_extra(archive, info):
    """The extra fields of an entry's local header, which zipfile does not keep."""
    with open(archive, "rb") as f:
        f.seek(info.header_offset)
        header = f.read(30)
        name_length, extra_length = struct.unpack("<HH", header[26:30])
        f.seek(info.header_offset + 30 + name_length)
        return f.read(extra_length)


def ntfs_times(fields):
    """(last write, last access, creation) in FILETIME ticks from an NTFS field (0x000A)."""
    data = fields[0x000A]
    assert data[:4] == b"\0\0\0\0" and struct.unpack("<HH", data[4:8]) == (1, 24), data
    return struct.unpack("<QQQ", data[8:32])


def dos_time(ns):
    """The MS-DOS time (local, two-second steps, 1980 to 2107) of a time in ns since 1970."""
    t = datetime.datetime.fromtimestamp(ns // 10**9)
    t = min(max(t, datetime.datetime(1980, 1, 1)), datetime.datetime(2107, 12, 31, 23, 59, 58))
    return t.replace(second=t.second - t.second % 2)


def text_bytes(size, seed):
    rng = random.Random(seed)
    words = ["backup", "cliente", "relatório", "dados", "arquivo", "2026", "valor", "conta",
             "nota", "fiscal", "endereço", "total"]
    line_block = "\n".join(" ".join(rng.choice(words) for _ in range(12)) for _ in range(3000))
    data = line_block.encode()
    return (data * (size // len(data) + 1))[:size]


class ArchiveChecks(unittest.TestCase):
    @classmethod
    def tearDownClass(cls):
        """Removes the sandboxes the class made (not the shared one: it goes when the process
        ends) and its temporary folder."""
        for value in list(vars(cls).values()):
            if isinstance(value, Sandbox) and value is not _shared:
                value.cleanup()
        if getattr(cls, "tmp", None):
            shutil.rmtree(cls.tmp, ignore_errors=True)

    def assertReadersAccept(self, archive):
        for cmd in (["unzip", "-tqq", str(archive)], ["7z", "t", "-bd", str(archive)]):
            proc = subprocess.run(cmd, capture_output=True, timeout=60)
            self.assertEqual(proc.returncode, 0, f"{cmd[0]}: {proc.stdout.decode(errors='replace')}"
                             f"{proc.stderr.decode(errors='replace')}")

    def assertHolds(self, archive, expected):
        """The archive holds exactly `expected` ({name: bytes or None}), byte for byte."""
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            names = [i.filename for i in z.infolist()]
            self.assertEqual(len(names), len(set(names)), "duplicate entries")
            self.assertEqual(set(names), set(expected))
            for info in z.infolist():
                want = expected[info.filename]
                if want is None:
                    self.assertTrue(info.is_dir(), info.filename)
                    self.assertEqual(info.file_size, 0)
                else:
                    self.assertEqual(z.read(info), want, info.filename)
                if not info.filename.isascii():
                    self.assertTrue(info.flag_bits & 0x800, f"no UTF-8 flag: {info.filename}")

    def archives_in(self, folder):
        """The files of a folder but the history of runs that every run adds to it."""
        return sorted(p.name for p in Path(folder).iterdir() if p.name != HISTORY)


class ContentsTest(ArchiveChecks):
    """A tree of folders and files, odd names, a large file and a second source; files dated
    where each time field of an entry ends."""

    DATED_YEARS = [1965, 1975, 2040, 2110]

    @classmethod
    def prepare(cls):
        """Makes the fixture; returns the steps for the shared sandbox."""
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-contents-"))
        src = cls.tmp / "src" / "Meus Dados"
        for d in ["sub/deeper", "empty folder", "Ελληνικά"]:
            (src / d).mkdir(parents=True)
        (src / "relatório ção.txt").write_text("relatório de ação\n", encoding="utf-8")
        (src / "empty.txt").write_bytes(b"")
        (src / "Ελληνικά" / "名前.txt").write_bytes(b"x" * 10)
        (src / "sub" / "noise.bin").write_bytes(random.Random(1).randbytes(100_000))
        # Many small files in many folders: the listing grows while folders are being walked.
        for i in range(1500):
            folder = src / "muitos" / f"pasta {i % 30:02d}" / f"sub {i % 5}"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / f"arquivo {i:04d}.txt").write_bytes(f"linha {i}\n".encode() * (i % 50))
        (src / "sub" / "deeper" / "notes.txt").write_bytes(text_bytes(50_000, 2))
        # Tens of MB in chunks, compressible text and then noise.
        (src / "sub" / "large.dat").write_bytes(text_bytes(20 << 20, 3) +
                                                random.Random(4).randbytes(8 << 20))
        # A path well past MAX_PATH.
        deep = src / "/".join(["pasta com um nome bem comprido para o teste " + str(i)
                               for i in range(6)])
        deep.mkdir(parents=True)
        (deep / "fundo.txt").write_bytes(b"deep\n")
        cls.deep_length = len(win(deep / "fundo.txt"))
        cls.dated = src / "sub" / "deeper" / "notes.txt"
        cls.mtime = datetime.datetime(2021, 3, 4, 5, 6, 8).timestamp()
        os.utime(cls.dated, (cls.mtime, cls.mtime))
        solo = cls.tmp / "elsewhere" / "solo.txt"
        solo.parent.mkdir()
        solo.write_bytes(b"a single file\n")
        cls.expected = tree_of(src)
        cls.expected["solo.txt"] = solo.read_bytes()
        cls.sources = {"Meus Dados": src, "solo.txt": solo}

        cls.dest = cls.tmp / "out folder"
        cls.dest.mkdir()
        steps = [["run", "make", command_line("a", "-quiet", "-ag" + DATE_FORMAT, win_dir(cls.dest),
                                              win(src), win(solo))]]
        # Files dated where each time field of an entry ends: before 1970 (the extended
        # timestamp's seconds), before 1980 (the MS-DOS time), after 2038-01-19 (the extended
        # timestamp) and after 2107 (the MS-DOS time). What the system reports of each is
        # recorded before the run reads them.
        cls.datas = cls.tmp / "datas" / "Datas"
        cls.datas.mkdir(parents=True)
        cls.dated_ns = {}
        for year in cls.DATED_YEARS:
            f = cls.datas / f"{year}.txt"
            f.write_text(f"de {year}\n")
            written = calendar.timegm((year, 1, 1, 12, 0, 0)) * 10**9 + 987654321
            accessed = written + 86400 * 10**9 - 864197532
            os.utime(f, ns=(accessed, written))
            cls.dated_ns[year] = (written, accessed)
            steps.append(["times", f"times-{year}", win(f)])
        cls.dated_dest = cls.tmp / "datas out"
        cls.dated_dest.mkdir()
        steps.append(["run", "dated", command_line("a", "-quiet", win(cls.dated_dest / "datas"),
                                                   win(cls.datas))])
        return steps

    @classmethod
    def setUpClass(cls):
        cls.box = shared_sandbox()
        cls.start, cls.end = cls.box.start, cls.box.end

    def archive(self):
        names = self.archives_in(self.dest)
        self.assertEqual(len(names), 1, names)
        return self.dest / names[0]

    def test_succeeds_with_a_dated_name(self):
        self.assertEqual(self.box.code("make"), OK, self.box.stderr("make"))
        self.assertGreater(self.deep_length, 300)
        name = self.archive().name
        self.assertIn(name[:-4], minutes_between(self.start, self.end))
        self.assertTrue(name.endswith(".zip"))
        self.assertIn(name, self.box.stderr("make"))

    def test_independent_readers_accept_it(self):
        self.assertReadersAccept(self.archive())

    def test_holds_every_folder_and_file(self):
        self.assertHolds(self.archive(), self.expected)

    def test_keeps_modification_times(self):
        with zipfile.ZipFile(self.archive()) as z:
            info = z.getinfo("Meus Dados/sub/deeper/notes.txt")
            self.assertEqual(info.date_time, (2021, 3, 4, 5, 6, 8))  # local time, 2 s steps
            extra, found = local_extra(self.archive(), info), None
            while len(extra) >= 4:
                tag, size = struct.unpack("<HH", extra[:4])
                if tag == 0x5455:
                    found = struct.unpack("<i", extra[5:9])[0]
                extra = extra[4 + size:]
            self.assertEqual(found, int(self.mtime))

    def test_records_the_exact_times_the_system_reports(self):
        self.assertEqual(self.box.code("dated"), OK, self.box.stderr("dated"))
        archive = self.dated_dest / "datas.zip"
        with zipfile.ZipFile(archive) as z:
            for year in self.DATED_YEARS:
                with self.subTest(year):
                    written, accessed = self.dated_ns[year]
                    error, *reported = self.box.results[f"times-{year}"]
                    self.assertEqual(error, "0")
                    created, reported_access, reported_write = map(int, reported)
                    ticks = (written // 100 + FILETIME_1970, accessed // 100 + FILETIME_1970,
                             created)
                    self.assertEqual((reported_write, reported_access), ticks[:2])
                    info = z.getinfo(f"Datas/{year}.txt")
                    self.assertEqual(info.date_time, dos_time(written).timetuple()[:6])
                    # Each field in the one header where a reader reads it: the NTFS times in
                    # the central one, the extended timestamp in the local one, and there only
                    # where its seconds from 1970 hold the time.
                    central, local = extra_fields(info.extra), extra_fields(local_extra(archive, info))
                    self.assertEqual(ntfs_times(central), ticks)
                    self.assertNotIn(0x5455, central)
                    self.assertNotIn(0x000A, local)
                    if 1970 <= year < 2038:
                        self.assertEqual(struct.unpack("<Bi", local[0x5455]),
                                         (1, written // 10**9))
                    else:
                        self.assertNotIn(0x5455, local)

    def test_readers_restore_the_dates_as_far_as_each_can(self):
        """7-Zip takes the NTFS field: every time exact. Info-ZIP's unzip and libarchive's bsdtar
        take the extended timestamp (to the second), else the MS-DOS time: before 1980 that is
        1980-01-01, after 2107 it is 2107-12-31 23:59:58, which unzip turns into 2108-01-01 (it
        counts 2100 as a leap year)."""
        archive = self.dated_dest / "datas.zip"
        day = 86400 * 10**9

        def seconds(ns):
            return ns // 10**9 * 10**9

        def dos(ns):
            return int(time.mktime(dos_time(ns).timetuple())) * 10**9

        expected = {
            "7z": {y: self.dated_ns[y][0] // 100 * 100 for y in self.DATED_YEARS},
            "unzip": {1965: dos, 1975: seconds, 2040: dos, 2110: lambda ns: dos(ns) + day},
            "bsdtar": {1965: dos, 1975: seconds, 2040: dos, 2110: dos},
        }
        commands = {"7z": lambda out: ["7z", "x", "-bd", "-bso0", f"-o{out}", str(archive)],
                    "unzip": lambda out: ["unzip", "-q", str(archive), "-d", str(out)],
                    "bsdtar": lambda out: ["bsdtar", "-xf", str(archive), "-C", str(out)]}
        for reader, command in commands.items():
            with self.subTest(reader):
                if not shutil.which(reader):
                    self.skipTest(f"{reader} is not installed")
                out = Path(tempfile.mkdtemp(prefix=f"archiver-{reader}-", dir=self.tmp))
                proc = subprocess.run(command(out), capture_output=True, timeout=60)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                for year in self.DATED_YEARS:
                    written, accessed = self.dated_ns[year]
                    want = expected[reader][year]
                    want = want(written) if callable(want) else want
                    restored = os.stat(out / "Datas" / f"{year}.txt")
                    self.assertEqual(restored.st_mtime_ns, want, f"{reader} {year}")
                    if reader == "7z":
                        self.assertEqual(restored.st_atime_ns, accessed // 100 * 100)

    def test_every_reader_restores_the_names_bytes_and_times(self):
        """Each reader restores every folder and file, byte for byte, and each file's last write
        to the second (unzip and bsdtar, which read the local headers' extended timestamp) or to
        100 ns (7-Zip, which reads the central directory's NTFS field)."""
        archive = self.archive()
        commands = {"7z": lambda out: ["7z", "x", "-bd", "-bso0", f"-o{out}", str(archive)],
                    "unzip": lambda out: ["unzip", "-q", str(archive), "-d", str(out)],
                    "bsdtar": lambda out: ["bsdtar", "-xf", str(archive), "-C", str(out)]}
        written = {}
        for name, data in self.expected.items():
            top, _, rest = name.partition("/")
            if data is not None:
                source = self.sources[top] / rest if rest else self.sources[top]
                written[name] = source.stat().st_mtime_ns
        self.assertGreater(len(written), 1500)
        for reader, command in commands.items():
            with self.subTest(reader):
                if not shutil.which(reader):
                    self.skipTest(f"{reader} is not installed")
                out = Path(tempfile.mkdtemp(prefix=f"archiver-{reader}-", dir=self.tmp))
                proc = subprocess.run(command(out), capture_output=True, timeout=120)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(tree_of(out / "Meus Dados") | {"solo.txt": (out / "solo.txt").read_bytes()},
                                 self.expected)
                step = 100 if reader == "7z" else 10**9
                wrong = [name for name, ns in written.items()
                         if (out / name).stat().st_mtime_ns != ns // step * step]
                self.assertEqual(wrong, [], f"{reader} restored other times")
                shutil.rmtree(out)

    def test_deflates_what_shrinks_and_stores_what_does_not(self):
        with zipfile.ZipFile(self.archive()) as z:
            large = z.getinfo("Meus Dados/sub/large.dat")
            self.assertEqual(large.compress_type, zipfile.ZIP_DEFLATED)
            self.assertLess(large.compress_size, large.file_size * 0.5)
            self.assertEqual(z.getinfo("Meus Dados/sub/deeper/notes.txt").compress_type,
                             zipfile.ZIP_DEFLATED)
            noise = z.getinfo("Meus Dados/sub/noise.bin")
            self.assertEqual(noise.compress_type, zipfile.ZIP_STORED)
            self.assertEqual(noise.compress_size, noise.file_size)


class NamingTest(ArchiveChecks):
    """Archive names: dated names, prefixes, no date, and never replacing an archive."""

    @classmethod
    def prepare(cls):
        """Makes the fixture; returns the steps for the shared sandbox."""
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-naming-"))
        src = cls.tmp / "Dados"
        src.mkdir()
        (src / "a.txt").write_bytes(b"a\r\n")
        cls.expected = tree_of(src)
        # The file written again, with the same bytes, between two runs into one series: a run
        # that found nothing changed would write no archive.
        rewrite = ["write", win(src / "a.txt"), "a\\n"]
        cls.dated, cls.other = cls.tmp / "dated", cls.tmp / "other"
        cls.dated.mkdir()
        cls.other.mkdir()
        # Archives of this minute and the next ones exist already: both runs must go around them.
        now = datetime.datetime.now()
        cls.existing = {}
        for name in minutes_between(now, now + datetime.timedelta(minutes=2)):
            path = cls.dated / f"{name}.zip"
            path.write_bytes(b"an older archive " + name.encode())
            cls.existing[path.name] = path.read_bytes()
        ag = "-ag" + DATE_FORMAT
        return [
            ["run", "first", command_line("a", "-quiet", ag, win_dir(cls.dated), win(src))],
            rewrite,
            ["run", "second", command_line("a", "-quiet", ag, win_dir(cls.dated), win(src))],
            ["run", "prefix", command_line("a", "-quiet", "-agYYYY", win(cls.other / "set-"),
                                           win(src))],
            ["run", "plain", command_line("a", "-quiet", win(cls.other / "plain"), win(src))],
            rewrite,
            ["run", "plain2", command_line("a", "-quiet", win(cls.other / "plain"), win(src))],
        ]

    @classmethod
    def setUpClass(cls):
        cls.box = shared_sandbox()
        cls.start, cls.end = cls.box.start, cls.box.end

    def test_runs_in_the_same_minute_keep_every_archive(self):
        self.assertEqual(self.box.code("first"), OK, self.box.stderr("first"))
        self.assertEqual(self.box.code("second"), OK, self.box.stderr("second"))
        for name, data in self.existing.items():
            self.assertEqual((self.dated / name).read_bytes(), data, f"{name} was changed")
        new = [n for n in self.archives_in(self.dated) if n not in self.existing]
        self.assertEqual(len(new), 2, new)
        minutes = minutes_between(self.start, self.end)
        for name in new:
            m = re.fullmatch(r"(.*) \((\d+)\)\.zip", name)
            self.assertTrue(m, f"{name} should be numbered: its minute had an archive")
            self.assertIn(m.group(1), minutes)
            self.assertReadersAccept(self.dated / name)
            self.assertHolds(self.dated / name, self.expected)

    def test_prefix_and_no_date(self):
        self.assertEqual(self.box.code("prefix"), OK, self.box.stderr("prefix"))
        self.assertEqual(self.box.code("plain"), OK, self.box.stderr("plain"))
        self.assertEqual(self.box.code("plain2"), OK, self.box.stderr("plain2"))
        years = {str(self.start.year), str(self.end.year)}
        names = self.archives_in(self.other)
        self.assertEqual(len(names), 3, names)
        self.assertIn("plain.zip", names)
        self.assertIn("plain (2).zip", names)
        self.assertTrue(any(f"set-{y}.zip" in names for y in years), names)


class FailuresTest(ArchiveChecks):
    """Bad command lines and unreadable files: an error, a non-zero exit, and nothing written."""

    @classmethod
    def prepare(cls):
        """Makes the fixture; returns the steps for the shared sandbox."""
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-failures-"))
        t = cls.tmp
        good = t / "good"
        good.mkdir()
        (good / "x.txt").write_text("x\n")
        # In each tree a large file comes first, so the archive is well under way at the error.
        # Under Wine a file held open with no sharing by another process cannot be opened; a
        # byte-range lock (LockFileEx) does not stop reads, and chmod 000 does not stop root.
        for tree, victim in [("held", "mantido aberto.txt"), ("boxed", "mantido aberto.txt")]:
            (t / tree / "sub").mkdir(parents=True)
            (t / tree / "a-first.dat").write_bytes(text_bytes(3 << 20, 5))
            (t / tree / "sub" / victim).write_text("conteúdo\n", encoding="utf-8")
        cls.dests = {}
        for case in ["none", "unknown", "noarchive", "nosource", "switch", "missing",
                     "onemissing", "badname", "held", "boxed"]:
            cls.dests[case] = t / f"dest-{case}"
            cls.dests[case].mkdir()
        d = lambda case: win_dir(cls.dests[case])
        exe = subprocess.list2cmdline([win(ARCHIVER)])
        missing = win(t / "no such folder")
        cls.cases = {  # tag: (expected exit code, words the message must contain)
            "unknown": (USAGE, "unknown command"),
            "noarchive": (USAGE, "no archive"),
            "nosource": (USAGE, "no folder or file"),
            "switch": (USAGE, "unknown switch"),
            "missing": (SOURCE_MISSING, "no such folder"),
            "onemissing": (SOURCE_MISSING, "no such folder"),
            "badname": (USAGE, "not allowed"),
            "nodest": (WRITE_FAILED, "does not exist"),
        }
        return [
            ["watch", "none", exe],  # no arguments and no -quiet: the error comes in a box
            ["run", "unknown", command_line("x", "-quiet", d("unknown"), win(good))],
            ["run", "noarchive", command_line("a", "-quiet", "-agYYYY")],
            ["run", "nosource", command_line("a", "-quiet", d("nosource"))],
            ["run", "switch", command_line("a", "-quiet", "-zz", d("switch"), win(good))],
            ["run", "missing", command_line("a", "-quiet", "-agYYYY", d("missing"), missing)],
            ["run", "onemissing", command_line("a", "-quiet", "-agYYYY", d("onemissing"),
                                               win(good), missing)],
            ["run", "badname", command_line("a", "-quiet", "-agHH:MM", d("badname"), win(good))],
            ["run", "nodest", command_line("a", "-quiet", "-agYYYY", win_dir(t / "no dest"),
                                           win(good))],
            ["lock", win(t / "held" / "sub" / "mantido aberto.txt")],
            ["lock", win(t / "boxed" / "sub" / "mantido aberto.txt")],
            ["run", "held", command_line("a", "-quiet", "-agYYYY", d("held"), win(t / "held"))],
            ["watch", "boxed", command_line("a", "-agYYYY", d("boxed"), win(t / "boxed"))],
        ]

    @classmethod
    def setUpClass(cls):
        cls.box = shared_sandbox()
        cls.start, cls.end = cls.box.start, cls.box.end

    def test_bad_command_lines_fail_and_write_nothing(self):
        for tag, (code, words) in self.cases.items():
            with self.subTest(tag):
                self.assertEqual(self.box.code(tag), code, self.box.stderr(tag))
                self.assertIn(words, self.box.stderr(tag))
                if tag in self.dests:
                    self.assertEqual(self.archives_in(self.dests[tag]), [])
        self.assertFalse((self.tmp / "no dest").exists())

    def test_without_quiet_a_bad_command_line_shows_a_message_box(self):
        self.assertEqual(self.box.code("none"), USAGE)
        self.assertIn("no command given", self.box.dialog("none"))

    def test_unreadable_file_is_left_out_and_named(self):
        for tag in ["held", "boxed"]:
            with self.subTest(tag):
                self.assertEqual(self.box.code(tag), PARTIAL, self.box.stderr(tag))
                names = self.archives_in(self.dests[tag])
                self.assertEqual(names, ["%d.zip" % datetime.date.today().year], names)
                archive = self.dests[tag] / names[0]
                self.assertReadersAccept(archive)
                expected = tree_of(self.tmp / tag)
                del expected[f"{tag}/sub/mantido aberto.txt"]
                self.assertHolds(archive, expected)
                victim = f"{tag}\\sub\\mantido aberto.txt"
                with zipfile.ZipFile(archive) as z:
                    comment = z.comment.decode("utf-8")
                self.assertIn(victim, comment)
                self.assertIn(". (32)", comment)  # and why: ERROR_SHARING_VIOLATION
                message = self.box.stderr(tag)
                self.assertIn("left out: ", message)
                self.assertIn(victim, message)
        # With the window, the list stays on screen until closed (the test helper closes it).
        window = (self.box.out / "boxed.window").read_text(encoding="utf-8")
        self.assertIn("caption: Backup concluído, com arquivos deixados de fora\n", window)
        list_box = window[window.index("102 Edit: "):]
        self.assertIn("Deixados de fora (não puderam ser lidos):", list_box)
        self.assertIn("boxed\\sub\\mantido aberto.txt: não foi possível abrir: ", list_box)


class ShellTest(ArchiveChecks):
    """Installed with scripts/install-archiver.sh and started the way the backup program does:
    ShellExecuteEx of "WinRar.exe" (found through App Paths) with its exact parameter text, and
    with the progress window, which must close by itself."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-shell-"))
        template = os.environ.get("BACKUP_WINE_TEMPLATE", "")
        cls.prefix = cls.tmp / "prefix"
        if template and (Path(template) / "system.reg").exists():
            subprocess.run(["cp", "-a", template, str(cls.prefix)], check=True, timeout=120)
        else:
            subprocess.run([str(REPO / "scripts" / "wine-template.sh"), str(cls.prefix)],
                           check=True, timeout=150, capture_output=True)
        for _ in range(2):  # the second run must change nothing
            subprocess.run([str(INSTALL), str(cls.prefix), ARCHIVER], check=True, timeout=150)
        src = cls.prefix / "drive_c" / "Clientes" / "Meus Dados"
        (src / "sub").mkdir(parents=True)
        (src / "relatório.txt").write_text("dados\n", encoding="utf-8")
        (src / "sub" / "grande.dat").write_bytes(text_bytes(12 << 20, 6))
        cls.expected = tree_of(src)
        cls.quoted = cls.tmp / "My Backups"
        cls.plain = cls.tmp / "plain"
        cls.quoted.mkdir()
        cls.plain.mkdir()
        # As the backup program writes them: a folder with a blank is quoted, its final
        # backslash doubled; two blanks before the source.
        quoted_params = (f' a -ag{DATE_FORMAT} "{win(cls.quoted)}\\\\"  '
                         f'"C:\\Clientes\\Meus Dados"')
        plain_params = f' a -ag{DATE_FORMAT} {win_dir(cls.plain)}  "C:\\Clientes\\Meus Dados"'
        cls.start = datetime.datetime.now()
        cls.box = Sandbox([["shell", "quoted", "WinRar.exe", quoted_params],
                           ["shell", "plain", "WinRar.exe", plain_params]], template=cls.prefix)
        cls.end = datetime.datetime.now()

    def test_install_registers_the_app_path_once(self):
        reg = (self.prefix / "system.reg").read_text(encoding="utf-8", errors="replace")
        key = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\WinRar.exe]"
        self.assertEqual(reg.count(key), 1)
        block = reg[reg.index(key):].split("\n\n")[0]
        self.assertIn('@="C:\\\\Program Files\\\\Backup\\\\Compactador\\\\WinRar.exe"', block)
        self.assertNotIn('"Path"=', block)
        exe = self.prefix / "drive_c" / "Program Files" / "Backup" / "Compactador" / "WinRar.exe"
        self.assertEqual(exe.read_bytes(), Path(ARCHIVER).read_bytes())
        # The folder the backup program tests: there, and with nothing in it that runs.
        marker = self.prefix / "drive_c" / "Arquivos de programas" / "WinRAR"
        self.assertEqual(list(marker.iterdir()), [])
        self.assertTrue((self.prefix / "drive_c" / "Clientes").is_dir())

    def test_started_by_the_shell_with_the_backup_parameters(self):
        for tag, folder in [("quoted", self.quoted), ("plain", self.plain)]:
            with self.subTest(tag):
                code, windows = self.box.results[tag]
                self.assertEqual(int(code), OK)
                self.assertEqual(windows, "progress", "the progress window was not seen")
                names = self.archives_in(folder)
                self.assertEqual(len(names), 1, names)
                self.assertIn(names[0][:-4], minutes_between(self.start, self.end))
                self.assertReadersAccept(folder / names[0])
                self.assertHolds(folder / names[0], self.expected)


def temporaries(folder):
    """The archiver's temporary files in a folder."""
    return [p.name for p in Path(folder).iterdir() if re.fullmatch(r"~.*\.\d+-\d+\.tmp", p.name)]


class SafetyTest(ArchiveChecks):
    """Runs of the test build killed at several points (ARCHIVER_TEST_FAULT ends the process there
    as a crash would) and runs whose threads, memory or deflate fail: never a file under a final
    name that a reader refuses, no temporary file left; the thread cap; and the shipped archiver
    deaf to the test build's variables."""

    KILLS = ["kill-listing", "kill-file", "kill-central", "kill-rename"]
    ERRORS = ["thread", "memory", "deflate"]
    # A crash of the run's thread, and an exception that nothing catches on the reader thread.
    UNEXPECTED = ["crash-file", "escape-read"]

    @classmethod
    def prepare(cls):
        """Makes the fixture; returns the steps for the shared sandbox."""
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-safety-"))
        src = cls.tmp / "Dados"
        (src / "sub").mkdir(parents=True)
        for i in range(5):
            (src / f"a{i}.txt").write_text(f"arquivo {i}\n" * 100)
        # Several chunks, so that a run can be killed in the middle of a file.
        (src / "sub" / "grande.dat").write_bytes(text_bytes(3 << 20, 12) +
                                                 random.Random(13).randbytes(2 << 20))
        cls.expected = tree_of(src)
        steps = []
        for case in cls.KILLS + cls.ERRORS + cls.UNEXPECTED:
            dest = cls.tmp / case
            dest.mkdir()
            steps += [["env", "ARCHIVER_TEST_FAULT", case],
                      ["run", case, test_build_line("a", "-quiet", win(dest / "b"), win(src))],
                      ["env", "ARCHIVER_TEST_FAULT"]]
            if case in cls.KILLS:  # what is left at once, then the next run in the same folder
                steps += [["ls", case + "-left", win(dest)],
                          ["run", case + "-next",
                           command_line("a", "-quiet", win(dest / "b"), win(src))]]
        # A killed run's temporary file where the system could not delete it: the process is
        # gone, so the next run sweeps it.
        cls.swept = cls.tmp / "swept"
        cls.swept.mkdir()
        (cls.swept / "~b.999999-1.tmp").write_bytes(b"remains of a killed run")
        steps.append(["run", "sweep", command_line("a", "-quiet", win(cls.swept / "b"), win(src))])
        # Enough chunks to fill every job slot of the capped thread count.
        big = cls.tmp / "Grande"
        big.mkdir()
        (big / "g.dat").write_bytes(text_bytes(16 << 20, 18) + random.Random(19).randbytes(16 << 20))
        cls.capped = cls.tmp / "capped"
        cls.capped.mkdir()
        steps += [["env", "ARCHIVER_THREADS", "64"], ["env", "ARCHIVER_STATS", "1"],
                  ["run", "capped", test_build_line("a", "-quiet", win(cls.capped / "b"), win(big))],
                  ["env", "ARCHIVER_THREADS"], ["env", "ARCHIVER_STATS"]]
        # Every test variable set, for the test build and then for the archiver that ships.
        cls.deaf = {}
        for tag, line in [("deaf-test-build", test_build_line), ("deaf-shipped", command_line)]:
            cls.deaf[tag] = cls.tmp / tag
            cls.deaf[tag].mkdir()
            steps += [["env", "ARCHIVER_TEST_FAULT", "kill-file"],
                      ["env", "ARCHIVER_ZIP64_LIMITS", "1000,3"], ["env", "ARCHIVER_STATS", "1"],
                      ["run", tag, line("a", "-quiet", win(cls.deaf[tag] / "b"), win(src))]]
            steps += [["env", name] for name in TEST_VARIABLES]
        # Without the fault, the test build's archive of the same tree has ZIP64 records.
        steps += [["env", "ARCHIVER_ZIP64_LIMITS", "1000,3"],
                  ["run", "zip64-test-build",
                   test_build_line("a", "-quiet", win(cls.tmp / "zip64"), win(src))],
                  ["env", "ARCHIVER_ZIP64_LIMITS"]]
        return steps

    @classmethod
    def setUpClass(cls):
        cls.box = shared_sandbox()
        cls.start, cls.end = cls.box.start, cls.box.end

    def test_a_killed_run_leaves_nothing_and_the_next_run_succeeds(self):
        for case in self.KILLS:
            with self.subTest(case):
                self.assertEqual(self.box.code(case), 99, self.box.stderr(case))
                # The system deleted the temporary file when the process died.
                self.assertEqual(self.box.results[case + "-left"], [])
                self.assertEqual(self.box.code(case + "-next"), OK, self.box.stderr(case + "-next"))
                self.assertEqual(self.archives_in(self.tmp / case), ["b.zip"])
                self.assertReadersAccept(self.tmp / case / "b.zip")
                self.assertHolds(self.tmp / case / "b.zip", self.expected)

    def test_thread_memory_and_deflate_failures_exit_6_and_leave_nothing(self):
        for case, words in [("thread", "could not start a compression thread"),
                            ("memory", "out of memory"), ("deflate", "compression failed")]:
            with self.subTest(case):
                self.assertEqual(self.box.code(case), INTERNAL, self.box.stderr(case))
                self.assertIn(words, self.box.stderr(case))
                self.assertEqual(self.archives_in(self.tmp / case), [])

    def test_a_crash_or_an_uncaught_exception_says_so_exits_6_and_leaves_nothing(self):
        # Not a hang in the system's crash handling, and not a code that means something else.
        for case, words in [("crash-file", "unexpected failure: exception 0xC0000005"),
                            ("escape-read", "unexpected failure: an exception was not handled")]:
            with self.subTest(case):
                self.assertEqual(self.box.code(case), INTERNAL, self.box.stderr(case))
                self.assertIn("error: " + words, self.box.stderr(case))
                self.assertEqual(list((self.tmp / case).iterdir()), [])

    def test_a_dead_process_s_temporary_file_is_swept(self):
        self.assertEqual(self.box.code("sweep"), OK, self.box.stderr("sweep"))
        self.assertEqual(self.archives_in(self.swept), ["b.zip"])

    def test_the_thread_count_is_capped(self):
        self.assertEqual(self.box.code("capped"), OK, self.box.stderr("capped"))
        stats = re.search(r"peak_working_set_kb=(\d+) threads=(\d+)", self.box.stderr("capped"))
        self.assertTrue(stats, self.box.stderr("capped"))
        self.assertEqual(int(stats.group(2)), 4)
        self.assertLess(int(stats.group(1)), 64 * 1024)

    def test_the_shipped_archiver_ignores_the_test_build_s_variables(self):
        # The test build follows them: killed inside the file, and ZIP64 records in a small
        # archive; the shipped archiver makes a sound archive without either, and no statistics.
        self.assertEqual(self.box.code("deaf-test-build"), 99, self.box.stderr("deaf-test-build"))
        self.assertIn(b"PK\x06\x06", (self.tmp / "zip64.zip").read_bytes())
        self.assertEqual(self.box.code("deaf-shipped"), OK, self.box.stderr("deaf-shipped"))
        archive = self.deaf["deaf-shipped"] / "b.zip"
        self.assertReadersAccept(archive)
        self.assertHolds(archive, self.expected)
        self.assertNotIn(b"PK\x06\x06", archive.read_bytes())
        self.assertNotIn("statistics", self.box.stderr("deaf-shipped"))
        # Nor are their names in its file at all.
        shipped, test_build = Path(ARCHIVER).read_bytes(), Path(TEST_BUILD).read_bytes()
        for name in TEST_VARIABLES:
            with self.subTest(name):
                self.assertIn(name.encode("utf-16-le"), test_build)
                self.assertNotIn(name.encode("utf-16-le"), shipped)


class PriorityTest(ArchiveChecks):
    """The run's priorities: by default below normal for the process and low for each file it
    reads and the archive it writes; Prioridade=normal in the settings file asks for neither.
    Under Wine neither changes how the process is scheduled, so what is checked is what the
    process asked for: its priority class seen from outside while it runs, the I/O requests it
    counted, and archives that hold the same files either way."""

    BELOW_NORMAL, NORMAL = 0x4000, 0x20

    @classmethod
    def prepare(cls):
        """Makes the fixture; returns the steps for the shared sandbox."""
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-priority-"))
        src = cls.tmp / "Dados"
        (src / "sub").mkdir(parents=True)
        for i in range(3):
            (src / f"p{i}.txt").write_text(f"prioridade {i}\n" * 50)
        (src / "sub" / "grande.dat").write_bytes(text_bytes(3 << 20, 21))
        cls.expected = tree_of(src)
        steps = [["env", "ARCHIVER_STATS", "1"]]
        for tag, settings in [("low", None), ("normal", {"Prioridade": "normal"})]:
            if settings:
                steps.append(settings_step(**settings))
            (cls.tmp / tag).mkdir()
            (cls.tmp / (tag + "-counted")).mkdir()
            # The shipped archiver, whose priority class is seen from outside; the test build,
            # the same Windows side, counts the I/O requests on its statistics line.
            steps.append(["watch", "priority-" + tag,
                          command_line("a", win(cls.tmp / tag / "b"), win(src))])
            steps.append(["run", "priority-counted-" + tag,
                          test_build_line("a", "-quiet", win(cls.tmp / (tag + "-counted") / "b"),
                                          win(src))])
        # The settings file back to the defaults, for whatever runs after.
        steps += [settings_step(), ["env", "ARCHIVER_STATS"]]
        return steps

    @classmethod
    def setUpClass(cls):
        cls.box = shared_sandbox()

    def stats(self, tag):
        found = re.search(r"low_priority=(\d) process_lowered=(\d) io_low_asked=(\d+) "
                          r"io_low_refused=(\d+)", self.box.stderr(tag))
        self.assertTrue(found, self.box.stderr(tag))
        return tuple(int(v) for v in found.groups())

    def test_the_setting_is_read_without_a_note(self):
        self.assertNotIn("note:", self.box.stderr("priority-normal"))

    def test_below_normal_unless_the_settings_say_normal(self):
        # Four files read and one archive written: each handle asked for low I/O priority.
        for tag, wanted, asked in [("low", self.BELOW_NORMAL, (1, 1, 5)),
                                   ("normal", self.NORMAL, (0, 0, 0))]:
            with self.subTest(tag):
                self.assertEqual(self.box.code("priority-" + tag), OK,
                                 self.box.stderr("priority-" + tag))
                window = (self.box.out / f"priority-{tag}.window").read_text(encoding="utf-8")
                self.assertIn(f"priority class: {wanted}\n", window)
                low, lowered, files, refused = self.stats("priority-counted-" + tag)
                self.assertEqual((low, lowered, files), asked)
                self.assertLessEqual(refused, files)
                self.assertReadersAccept(self.tmp / tag / "b.zip")
                self.assertHolds(self.tmp / tag / "b.zip", self.expected)


class ChangingTest(ArchiveChecks):
    """A file that another process rewrites while it is archived (by the test build, which reads it
    slowly): bytes flipped on both sides of the chunk boundaries, again and again. The archive must
    still pass every reader, and the file is named as changed."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-changing-"))
        src = cls.tmp / "Dados"
        src.mkdir()
        (src / "calmo.txt").write_text("não muda\n")
        cls.busy = src / "mudando.dat"
        cls.busy.write_bytes(text_bytes(48 << 20, 14))
        cls.dest = cls.tmp / "out"
        cls.dest.mkdir()
        stop = False
        cls.flips = 0

        def flip():
            rng = random.Random(15)
            with open(cls.busy, "r+b", buffering=0) as f:
                while not stop:
                    chunk = rng.randrange(1, 48)
                    f.seek((chunk << 20) + rng.randrange(-40000, 40000))
                    f.write(rng.randbytes(64))
                    cls.flips += 1
                    time.sleep(0.0005)

        import threading
        writer = threading.Thread(target=flip)
        writer.start()
        try:
            # The test build reads each 1 MiB chunk 20 ms after the last, so the read of the
            # 48 MB file lasts about a second however fast the machine, and the writes fall
            # inside it.
            cls.box = Sandbox([["env", "ARCHIVER_TEST_SLOW_READ", "20"],
                               ["run", "make", test_build_line("a", "-quiet", win(cls.dest / "c"),
                                                               win(src))]])
        finally:
            stop = True
            writer.join()

    def test_the_archive_is_sound_and_names_the_file_as_changed(self):
        self.assertEqual(self.box.code("make"), OK, self.box.stderr("make"))
        self.assertGreater(self.flips, 100)
        archive = self.dest / "c.zip"
        self.assertReadersAccept(archive)
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.getinfo("Dados/mudando.dat").file_size, 48 << 20)
            self.assertIn("Dados\\mudando.dat", z.comment.decode("utf-8"))
        self.assertIn("changed during the backup, stored as read: ", self.box.stderr("make"))
        self.assertIn("Dados\\mudando.dat", self.box.stderr("make"))
        self.assertNotIn("calmo.txt", self.box.stderr("make"))


class InsideTest(ArchiveChecks):
    """The archive's folder inside the source, spelled as the source spells it and spelled
    otherwise: the archive never holds the earlier ones, nor any temporary file."""

    @classmethod
    def prepare(cls):
        """Makes the fixture; returns the steps for the shared sandbox."""
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-inside-"))
        cls.src = cls.tmp / "Dados"
        (cls.src / "sub").mkdir(parents=True)
        (cls.src / "a.txt").write_text("a\n")
        (cls.src / "sub" / "b.txt").write_text("b\n")
        (cls.src / "sub" / "~velho.4242-1.tmp").write_text("left by a killed run\n")
        cls.expected = {k: v for k, v in tree_of(cls.src).items() if "~velho" not in k}
        cls.bak = cls.src / "bak"
        cls.bak.mkdir()
        src = win(cls.src)
        spellings = {
            "same": win_dir(cls.bak) + "n1",
            "case": win(cls.bak).upper() + "\\n2",
            "extended": "\\\\?\\" + win(cls.bak) + "\\n3",
            "dots": win(cls.src / "sub") + "\\..\\bak\\\\n4",
        }
        # The archive written straight into the source folder: the earlier backups there are left
        # out, the user's own files (another ZIP among them) are not.
        cls.own = cls.tmp / "Proprio"
        cls.own.mkdir()
        (cls.own / "a.txt").write_bytes(b"a\r\n")
        (cls.own / "fotos.zip").write_bytes(b"PK\x05\x06" + bytes(18))
        cls.own_expected = tree_of(cls.own)
        (cls.own / "01-Jan-2026-10-00.zip").write_bytes(b"an earlier backup")
        own = command_line("a", "-quiet", "-agDD-MMM-YYYY-HH-MM", win_dir(cls.own), win(cls.own))
        cls.tags = list(spellings)
        return ([["run", tag, command_line("a", "-quiet", name, src)]
                 for tag, name in spellings.items()] +
                [["run", "own1", own], ["write", win(cls.own / "a.txt"), "a\\n"],  # a change
                 ["run", "own2", own]])

    @classmethod
    def setUpClass(cls):
        cls.box = shared_sandbox()
        cls.start, cls.end = cls.box.start, cls.box.end

    def test_the_archive_folder_and_temporary_files_are_left_out(self):
        made = self.archives_in(self.bak)
        self.assertEqual(made, ["n1.zip", "n2.zip", "n3.zip", "n4.zip"])
        for tag, name in zip(self.tags, made):
            with self.subTest(tag):
                self.assertEqual(self.box.code(tag), OK, self.box.stderr(tag))
                self.assertReadersAccept(self.bak / name)
                self.assertHolds(self.bak / name, self.expected)  # no bak/, no ~velho...tmp
                self.assertIn("left out: the archive's own folder", self.box.stderr(tag))
                with zipfile.ZipFile(self.bak / name) as z:
                    self.assertIn("Pasta do próprio backup deixada de fora",
                                  z.comment.decode("utf-8"))

    def test_earlier_backups_in_the_source_folder_itself_are_left_out(self):
        made = []
        for tag in ("own1", "own2"):
            self.assertEqual(self.box.code(tag), OK, self.box.stderr(tag))
            created = re.search(r"archive created: (.*)", self.box.stderr(tag)).group(1).strip()
            made.append(self.own / created.split("\\")[-1])
        self.assertNotEqual(made[0], made[1])
        for tag, archive in zip(("own1", "own2"), made):
            with self.subTest(tag):
                self.assertReadersAccept(archive)
                self.assertHolds(archive, self.own_expected)  # no earlier backup, fotos.zip kept
        self.assertEqual(self.box.stderr("own2").count("left out: an earlier archive"), 2)
        with zipfile.ZipFile(made[1]) as z:
            self.assertIn("Backups anteriores nesta pasta deixados de fora: 2",
                          z.comment.decode("utf-8"))


def marked_zip(path, made, source_bytes, payload, offset_minutes=-180, name="Dados/a.bin"):
    """A ZIP file that carries the archiver's mark: made at `made` (UTC), from `source_bytes`."""
    local = made + datetime.timedelta(minutes=offset_minutes)
    sign, offset = ("-", -offset_minutes) if offset_minutes < 0 else ("+", offset_minutes)
    mark = (f"Backup do Compactador ZIP do Backup, feito em {local:%Y-%m-%d %H:%M:%S} "
            f"{sign}{offset // 60:02d}:{offset % 60:02d}, com {source_bytes} bytes de origem\r\n")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.comment = mark.encode()
        z.writestr(name, payload)
    return path


def settings_step(**values):
    """A testrun step writing the archiver's settings file in the sandbox."""
    text = "[Compactador]\\n" + "".join(f"{k}={v}\\n" for k, v in values.items())
    return ["write", "C:\\ProgramData\\Backup\\Compactador.ini", text]


def small_volume(prefix, name, size):
    """A temporary folder holding `name`, a tmpfs of `size` mounted there (unmount it when done);
    the test is skipped where none can be mounted."""
    tmp = Path(tempfile.mkdtemp(prefix=prefix))
    folder = tmp / name
    folder.mkdir()
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                           capture_output=True)
    if mount.returncode != 0:
        shutil.rmtree(tmp, ignore_errors=True)
        raise unittest.SkipTest("cannot mount a small tmpfs here: " +
                                mount.stderr.decode(errors="replace"))
    return tmp, folder


def history_lines(folder):
    data = (Path(folder) / HISTORY).read_bytes()
    assert data.startswith(b"\xef\xbb\xbf"), data[:10]
    text = data[3:].decode("utf-8")
    assert text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""), repr(text)
    return text.split("\r\n")[:-1]


class DiskFullTest(ArchiveChecks):
    """The archive's folder on a file system too small for it (a 2 MB tmpfs, reached through
    Z:), the space check misled by an earlier archive that compressed far better: with no
    reserve, exit 4 and the disk-full message; with a reserve, the run stops to keep it. Either
    way nothing under the final name, no temporary file."""

    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.full = small_volume("archiver-full-", "pequeno", "2m")
        src = cls.tmp / "Dados"
        src.mkdir()
        (src / "ruido.bin").write_bytes(random.Random(16).randbytes(5 << 20))
        # 100 MB once made an archive of a few KB: the estimate for 5 MB is tiny.
        made = datetime.datetime.utcnow() - datetime.timedelta(days=1)
        cls.earlier = sorted(marked_zip(cls.full / f"{n}.zip", made, 100 << 20, b"x" * 1000).name
                             for n in ("q", "w", "r"))
        try:
            cls.box = Sandbox([
                settings_step(ReservaPercentual=0, ReservaMinimaMB=0),
                ["run", "quiet", command_line("a", "-quiet", win(cls.full / "q"), win(src))],
                ["watch", "window", command_line("a", win(cls.full / "w"), win(src))],
                settings_step(ReservaPercentual=0, ReservaMinimaMB=1),
                ["run", "reserve", command_line("a", "-quiet", win(cls.full / "r"), win(src))],
            ])
            cls.left = cls.archives_in(cls, cls.full)
        finally:
            subprocess.run(["umount", str(cls.full)], check=False)

    def test_fails_with_exit_4_and_leaves_nothing(self):
        self.assertEqual(self.left, self.earlier)
        for tag in ["quiet", "window"]:
            with self.subTest(tag):
                self.assertEqual(self.box.code(tag), WRITE_FAILED, self.box.stderr(tag))
                self.assertIn(f'could not write the archive in "{win_dir(self.full)}"',
                              self.box.stderr(tag))
                self.assertIn(". (112)", self.box.stderr(tag))  # ERROR_DISK_FULL
        self.assertIn("O arquivo de backup não foi criado", self.box.dialog("window"))
        self.assertIn("não foi possível gravar", self.box.dialog("window"))

    def test_stops_writing_to_keep_the_reserve(self):
        self.assertEqual(self.box.code("reserve"), WRITE_FAILED, self.box.stderr("reserve"))
        self.assertIn(f'stopped writing the archive in "{win_dir(self.full)}" to keep the '
                      "reserve of 1.0 MB free", self.box.stderr("reserve"))
        self.assertNotIn(". (112)", self.box.stderr("reserve"))  # not the full disk


class SpaceTest(ArchiveChecks):
    """Old backups deleted to make room, on an 8 MB tmpfs: ten earlier archives of the series
    (dated by their marks; their names say otherwise), a user's file, a ZIP named like the series
    but not made by us, another series' archives. Deletion switched off, no room at all, every
    outcome's line in the history, two runs at once, the history kept out of the next archive,
    and a destination that cannot take it."""

    SERIES_BYTES = 500_000  # each earlier archive: stored random data

    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.dest = small_volume("archiver-space-", "destino", "8m")
        try:
            cls.build_and_run()
        finally:
            subprocess.run(["umount", str(cls.dest)], check=False)

    @classmethod
    def build_and_run(cls):
        t, dest = cls.tmp, cls.dest
        now = datetime.datetime.utcnow().replace(microsecond=0)
        rng = random.Random(20)
        # Made 1..10 days ago by their marks; named by dates shuffled against those.
        names = [stamp(now - datetime.timedelta(days=d, hours=5)) + ".zip" for d in range(1, 11)]
        rng.shuffle(names)
        cls.by_age = names  # by_age[i] was made i + 1 days ago
        for days, name in enumerate(names, start=1):
            marked_zip(dest / name, now - datetime.timedelta(days=days), cls.SERIES_BYTES,
                       rng.randbytes(cls.SERIES_BYTES))
        (dest / "notas.txt").write_bytes(b"do usuario\n" * 5000)
        with zipfile.ZipFile(dest / "01-Jan-2020-10-00.zip", "w") as z:  # the series' name, not ours
            z.writestr("x.txt", rng.randbytes(50_000))
        for d in (40, 50):  # another series of ours: its archives are not this one's
            marked_zip(dest / f"fotos-{d}.zip", now - datetime.timedelta(days=d), 50_000,
                       rng.randbytes(50_000))
        cls.before = {p.name: p.read_bytes() for p in dest.iterdir()}

        src = t / "Dados"
        src.mkdir()
        (src / "a.bin").write_bytes(rng.randbytes(3_100_000))  # needs two archives deleted
        big = t / "Grande"
        big.mkdir()
        (big / "b.bin").write_bytes(rng.randbytes(12 << 20))  # more than the whole volume
        held = t / "Parcial"
        (held / "sub").mkdir(parents=True)
        (held / "ok.txt").write_text("ok\n")
        (held / "sub" / "preso.txt").write_text("preso\n")
        cls.statvfs = os.statvfs(dest)

        cls.together = t / "juntos"
        cls.together.mkdir()
        # The second of the two runs at once from a copy of the source: from the same one, it
        # could find nothing changed and write no archive.
        copy = t / "copia" / "Dados"
        shutil.copytree(src, copy)
        cls.own = t / "proprio"
        cls.own.mkdir()
        (cls.own / "a.txt").write_text("a\n")
        ag = "-ag" + DATE_FORMAT
        run = lambda *args: command_line("a", "-quiet", ag, *args)
        together = command_line("a", "-quiet", ag, win_dir(cls.together), win(src))
        together2 = command_line("a", "-quiet", ag, win_dir(cls.together), win(copy))
        own = command_line("a", "-quiet", ag, win_dir(cls.own), win(cls.own))
        cls.history_copy = t / "machine-history.txt"
        steps = [
            settings_step(ReservaPercentual=10, ReservaMinimaMB=0, ApagarAntigos=0),
            ["run", "off", run(win_dir(dest), win(src))],
            ["ls", "after-off", win(dest)],
            settings_step(ReservaPercentual=10, ReservaMinimaMB=0, ApagarAntigos=1),
            ["watch", "made", command_line("a", ag, win_dir(dest), win(src))],
            ["watch", "noroom", command_line("a", ag, win_dir(dest), win(big))],
            ["lock", win(held / "sub" / "preso.txt")],
            ["run", "partial", command_line("a", "-quiet", "-agYYYY", win(dest / "parcial-"),
                                            win(held))],
            ["run", "failed", run(win_dir(dest), win(t / "nada aqui"))],
            ["spawn", "first", together],
            ["spawn", "second", together2],
            ["wait", "first"],
            ["wait", "second"],
            ["run", "own1", own],
            ["write", win(cls.own / "a.txt"), "a"],  # written again: the next run writes too
            ["run", "own2", own],
            ["watch", "nodest", command_line("a", ag, win_dir(t / "sem pasta"), win(src))],
            ["copy", "C:\\ProgramData\\Backup\\" + HISTORY, win(cls.history_copy)],
            # Another run holds the folder: this one waits, and is cancelled while it waits.
            ["write", win(dest / "~backup em andamento.lock"), "x"],
            ["lock", win(dest / "~backup em andamento.lock")],
            ["start", "cancelled", command_line("a", ag, win_dir(dest), win(src))],
            ["cancel", "cancelled", "300", win(dest), "Aguardando"],
        ]
        cls.box = Sandbox(steps)
        cls.after = {p.name: p.read_bytes() for p in dest.iterdir()}
        cls.final = t / "destino-final"  # the tmpfs goes when the test class is set up
        shutil.copytree(dest, cls.final)
        cls.history = history_lines(dest)

    def deleted_by(self, tag):
        return re.findall(r"deleted to make room: (.*)", self.box.stderr(tag).replace("\r", ""))

    def test_the_oldest_of_the_series_go_until_it_fits_and_nothing_else(self):
        self.assertEqual(self.box.code("made"), OK, self.box.stderr("made"))
        # Oldest first by the marks: 10 and 9 days old; two make room for 3.1 MB above the
        # reserve of 10 % (0.8 MB) on this volume.
        gone = [self.by_age[9], self.by_age[8]]
        self.assertEqual(self.deleted_by("made"), gone)
        expected_free = self.statvfs.f_bavail * self.statvfs.f_frsize
        self.assertLess(expected_free + self.SERIES_BYTES, 3_100_000 + 838_861)  # one is not enough
        made = [n for n in self.after if n not in self.before and not n.startswith("parcial-")
                and n not in (HISTORY, "~backup em andamento.lock")]
        self.assertEqual(len(made), 1, made)
        self.assertReadersAccept(self.final / made[0])
        for name, data in self.before.items():
            with self.subTest(name):
                if name in gone:
                    self.assertNotIn(name, self.after)
                else:
                    self.assertEqual(self.after.get(name), data, f"{name} was touched")
        # The new archive carries the mark, first in its comment.
        with zipfile.ZipFile(self.final / made[0]) as z:
            self.assertTrue(z.comment.decode().startswith("Backup do Compactador ZIP do Backup, "
                                                          "feito em "), z.comment)
            self.assertIn(", com 3100000 bytes de origem\r\n", z.comment.decode())
        # The outcome window: the free space and the deleted archives, in the list that stays.
        window = (self.box.out / "made.window").read_text(encoding="utf-8")
        self.assertRegex(window, r"103 Static: Livres no destino: \d+,\d (KB|MB)\n")
        list_box = window[window.index("102 Edit: "):]
        self.assertIn("Backups antigos apagados para dar espaço", list_box)
        for name in gone:  # one item a line, indented as the window's other lists
            self.assertIn("\n  " + name + "\n", list_box)

    def test_deletion_switched_off_refuses_and_deletes_nothing(self):
        self.assertEqual(self.box.code("off"), WRITE_FAILED, self.box.stderr("off"))
        self.assertIn("deleting old backups is switched off", self.box.stderr("off"))
        self.assertEqual(self.deleted_by("off"), [])
        listed = sorted(self.box.results["after-off"])
        self.assertEqual(listed, sorted(list(self.before) + [HISTORY]))

    def test_no_room_even_after_deleting_deletes_and_writes_nothing(self):
        self.assertEqual(self.box.code("noroom"), WRITE_FAILED, self.box.stderr("noroom"))
        self.assertEqual(self.deleted_by("noroom"), [])
        box = self.box.dialog("noroom")
        self.assertIn("O arquivo de backup não foi criado", box)
        self.assertIn(f'não há espaço para o backup em "{win_dir(self.dest)}": são necessários ',
                      box)
        self.assertRegex(box, r"e há \d+,\d (KB|MB) livres")
        self.assertIn("nenhum foi apagado", box)
        self.assertFalse(any(n.startswith("~") and n.endswith(".tmp") for n in self.after))

    def test_every_run_leaves_one_line_in_the_history(self):
        outcomes = [line.split(" | ")[1] for line in self.history]
        self.assertEqual(outcomes, ["recusado por falta de espaço", "feito",
                                    "recusado por falta de espaço",
                                    "feito, com arquivos deixados de fora", "falhou",
                                    "cancelado"], self.history)
        made = self.history[1].split(" | ")
        self.assertRegex(made[0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertTrue(made[2].endswith(".zip"))
        self.assertEqual(made[3:6], ["1 arquivo", "3.100.000 bytes", made[5]])
        self.assertEqual(made[8], "apagados para dar espaço: " + ", ".join(
            [self.by_age[9], self.by_age[8]]))
        self.assertIn("deixados de fora: 1", self.history[3])
        self.assertIn("motivo: a pasta ou arquivo a guardar não existe", self.history[4])
        self.assertEqual(self.box.code("partial"), PARTIAL, self.box.stderr("partial"))
        self.assertEqual(self.box.code("failed"), SOURCE_MISSING)
        self.assertEqual(self.box.results["cancelled"][0], str(CANCELLED), self.box.results)

    def test_two_runs_at_once_make_two_sound_archives_and_whole_lines(self):
        for tag in ("first", "second"):
            self.assertEqual(self.box.code(tag), OK, self.box.stderr(tag))
        made = self.archives_in(self.together)
        self.assertEqual(len(made), 2, made)
        for name in made:
            self.assertReadersAccept(self.together / name)
        lines = history_lines(self.together)
        self.assertEqual(len(lines), 2, lines)
        self.assertEqual(sorted(line.split(" | ")[2] for line in lines), made)
        # The run that comes second may take the file from the first one's archive.
        for line in lines:
            self.assertRegex(line, r"^\S+ \S+ \| feito \| .*\| apagados para dar espaço: nenhum"
                                   r"( \| iguais ao backup anterior: 1 arquivo, 3\.100\.000 bytes)?$")

    def test_the_history_is_not_put_into_the_next_archive(self):
        self.assertEqual(self.box.code("own2"), OK, self.box.stderr("own2"))
        self.assertEqual(len(history_lines(self.own)), 2)
        for name in self.archives_in(self.own):
            if name.endswith(".zip"):
                with zipfile.ZipFile(self.own / name) as z:
                    self.assertEqual(sorted(z.namelist()), ["proprio/", "proprio/a.txt"])

    def test_a_destination_that_cannot_be_written_names_the_machine_wide_history(self):
        self.assertEqual(self.box.code("nodest"), WRITE_FAILED)
        machine = "C:\\ProgramData\\Backup\\" + HISTORY
        self.assertIn(machine, self.box.dialog("nodest"))
        self.assertEqual(self.box.results[machine], ["0"])
        lines = self.history_copy.read_bytes()[3:].decode("utf-8").split("\r\n")[:-1]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(" | falhou | ", lines[0])
        self.assertIn(f" | pasta: {win_dir(self.tmp / 'sem pasta')}", lines[0])


class WindowTest(ArchiveChecks):
    """The window: its outcome at 96 and 144 DPI, and Cancelar pressed inside a large file."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-window-"))
        small = cls.tmp / "Pequeno"
        small.mkdir()
        (small / "a.txt").write_text("a\n")
        large = cls.tmp / "Grande"
        large.mkdir()
        # 64 chunks, each read by the test build 100 ms after the last (ARCHIVER_TEST_SLOW_READ):
        # the file takes more than 6 s to read on any machine, and Cancelar comes inside it.
        (large / "enorme.bin").write_bytes(text_bytes(64 << 20, 17))
        cls.dest = cls.tmp / "out"
        cls.dest.mkdir()
        cls.box = Sandbox([
            ["watch", "dpi96", command_line("a", win(cls.dest / "w96"), win(small))],
            ["dpi", "144"],
            ["watch", "dpi144", command_line("a", win(cls.dest / "w144"), win(small))],
            ["env", "ARCHIVER_TEST_SLOW_READ", "100"],
            ["start", "cancel", test_build_line("a", win(cls.dest / "cancelled"), win(large))],
            ["cancel-reading", "cancel", win(cls.dest)],
        ])

    def window(self, tag):
        return (self.box.out / f"{tag}.window").read_text(encoding="utf-8")

    def test_the_outcome_is_shown_in_portuguese_and_scaled(self):
        for tag, size in [("dpi96", "464x120"), ("dpi144", "696x180")]:
            with self.subTest(tag):
                self.assertEqual(self.box.code(tag), OK, self.box.stderr(tag))
                text = self.window(tag)
                self.assertIn("caption: Backup concluído\n", text)
                self.assertIn(f"client: {size}\n", text)
                self.assertIn(str(self.dest / tag.replace("dpi", "w")).replace("/", "\\") + ".zip",
                              text)
                self.assertIn("101 Static: 1 arquivo, ", text)
                self.assertIn("verificado", text)
                self.assertIn("100 Button: Fechar", text)
                # A screen reader is told of the outcome, though the focus is elsewhere.
                self.assertTrue(text.endswith("announced: 1\n"), text)

    def test_cancel_inside_a_large_file_ends_within_about_a_second(self):
        code, stopped_ms, exit_ms, pressed_at = self.box.results["cancel"]
        self.assertEqual(int(code), CANCELLED, self.box.stderr("cancel"))
        done, total = pressed_at.split(" de ")
        self.assertNotEqual(done, "0,0 KB", "pressed before the file was being read")
        self.assertNotEqual(done, total, "pressed after the file was read")
        # The run has stopped once its temporary file is gone; the process then still waits for
        # its window to go, which takes Wine about 2 s without a window manager (a time of Wine's,
        # not bounded here: the process has ended, with its code, when the result is written).
        self.assertLess(int(stopped_ms), 1500, f"pressed at {pressed_at}")
        self.assertEqual(self.archives_in(self.dest), ["w144.zip", "w96.zip"])


class KeyboardTest(ArchiveChecks):
    """The window from the keyboard, with real keys (SendInput) while the test build holds the run
    inside a large file (ARCHIVER_TEST_HOLD: it cannot end before the test lets it go), and at the
    outcome, which the test build keeps on screen (ARCHIVER_TEST_OUTCOME_MS). First started from
    the program in front, as Backup's button starts it; last while the user types in Notepad."""

    WHILE_RUNNING = [("esc", ["esc"]), ("tab-space", ["tab", "space"]), ("enter", ["enter"]),
                     ("alt-f4", ["alt+f4"])]
    AT_THE_END = [("end-enter", ["enter"]), ("end-esc", ["esc"]), ("end-alt-f4", ["alt+f4"]),
                  ("end-tab-space", ["tab", "space"])]

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-keys-"))
        large = cls.tmp / "Grande"
        large.mkdir()
        (large / "grande.bin").write_bytes(text_bytes(6 << 20, 23))  # six chunks
        small = cls.tmp / "Pequeno"
        small.mkdir()
        (small / "a.txt").write_text("a\n")
        # A file held open without sharing: left out, its list stays with the outcome.
        listed = cls.tmp / "Lista"
        listed.mkdir()
        (listed / "a.txt").write_text("a\n")
        (listed / "preso.txt").write_text("b\n")
        cls.dest = cls.tmp / "out"
        cls.dest.mkdir()
        steps = [["launcher"], ["lock", win(listed / "preso.txt")]]

        def held_run(tag, keys):
            return [["env", "ARCHIVER_TEST_HOLD", f"hold-{tag}"], ["hold", f"hold-{tag}"],
                    ["start", tag, test_build_line("a", win(cls.dest / tag), win(large))],
                    ["keys", tag, "reading", win(cls.dest), f"hold-{tag}", *keys]]

        for tag, keys in cls.WHILE_RUNNING:
            steps += held_run(tag, keys)
        steps += [["env", "ARCHIVER_TEST_HOLD"], ["env", "ARCHIVER_TEST_OUTCOME_MS", "120000"]]
        for tag, keys in cls.AT_THE_END:
            steps += [["start", tag, test_build_line("a", win(cls.dest / tag), win(small))],
                      ["keys", tag, "outcome", win(cls.dest), "-", *keys]]
        # Tab to the list, then Enter there presses Fechar.
        steps += [["start", "list", test_build_line("a", win(cls.dest / "list"), win(listed))],
                  ["keys", "list", "outcome", win(cls.dest), "-", "tab", "enter"]]
        steps += [["env", "ARCHIVER_TEST_OUTCOME_MS"], ["typist"]] + held_run("typist", ["esc"])
        cls.box = Sandbox(steps)

    def result(self, tag):
        code, foreground, typed, focus, shown, answered, stopped, changes = self.box.results[tag]
        return dict(code=int(code), foreground=foreground, typed=typed, focus=int(focus),
                    shown=shown, answered=answered, stopped=stopped, changes=int(changes))

    def assertFocusOnTheButton(self, r):
        self.assertEqual(r["focus"], 100, "the keys are not on Cancelar/Fechar")
        self.assertEqual(r["shown"], "1", "the focused button hides its focus")

    def test_while_running_esc_cancelar_and_alt_f4_cancel_it(self):
        for tag, keys in self.WHILE_RUNNING:
            with self.subTest(tag):
                r = self.result(tag)
                self.assertEqual(r["foreground"], "1", "started from the program in front, it "
                                 "should take the keyboard")
                self.assertFocusOnTheButton(r)
                self.assertNotEqual(r["answered"], "none", f"{keys} did not cancel the held run")
                self.assertLess(int(r["answered"]), 1500)
                # Let go, the run stops at its next chunk and leaves nothing.
                self.assertLess(int(r["stopped"]), 1500)
                self.assertEqual(r["code"], CANCELLED, self.box.stderr(tag))
                # "Cancelando..." is said once to a screen reader.
                self.assertEqual(r["changes"], 1)
                self.assertFalse(any(self.dest.glob(f"{tag}*")))
        self.assertEqual(temporaries(self.dest), [])

    def test_at_the_end_enter_esc_alt_f4_and_fechar_close_the_window(self):
        for tag, keys in self.AT_THE_END:
            with self.subTest(tag):
                r = self.result(tag)
                self.assertFocusOnTheButton(r)
                # Within a second or so, not after the 120 s the outcome stays by itself.
                self.assertNotEqual(r["answered"], "none", f"{keys} did not close the window")
                self.assertLess(int(r["answered"]), 5000)
                self.assertEqual(r["code"], OK, self.box.stderr(tag))
                self.assertTrue((self.dest / f"{tag}.zip").is_file())

    def test_from_the_list_enter_closes_the_window(self):
        r = self.result("list")
        self.assertFocusOnTheButton(r)
        self.assertNotEqual(r["answered"], "none", "Tab then Enter did not close the window")
        self.assertEqual(r["code"], PARTIAL, self.box.stderr("list"))

    def msaa(self, tag):
        """What a screen reader reads of each control: {id: (class, role, name)}."""
        controls = {}
        for line in (self.box.out / f"{tag}.msaa").read_text(encoding="utf-8").splitlines():
            head, _, rest = line.partition(": ")
            control_id, cls = head.split(" ", 1)
            role, _, name = rest.partition(" ")
            controls.setdefault(int(control_id), []).append((cls, int(role), name))
        return controls

    def test_a_screen_reader_reads_a_name_for_every_control(self):
        ROLE_PROGRESSBAR = 0x30
        running = self.msaa("esc")
        (bar,) = running[105]
        self.assertEqual(bar, ("msctls_progress32", ROLE_PROGRESSBAR, "Andamento do backup"))
        (button,) = running[100]
        self.assertEqual(button[2], "Cancelar")
        (counter,) = running[104]
        self.assertRegex(counter[2], r"^\d+,\d [KM]B de 6,0 MB$")
        # The labels without an id: what is done, and the file, named by their texts.
        names = [name for _, _, name in running[0]]
        self.assertEqual(names[0], "Adicionando:")
        self.assertTrue(names[1].endswith("\\Grande\\grande.bin"), names)
        self.assertNotIn("(no object)", (self.box.out / "esc.msaa").read_text(encoding="utf-8"))
        done = self.msaa("list")
        (fechar,) = done[100]
        self.assertEqual(fechar[2], "Fechar")
        (summary,) = done[101]
        self.assertIn("verificado", summary[2])
        (notes,) = done[102]
        self.assertEqual(notes[2], "Detalhes do backup")

    def test_shown_while_the_user_types_elsewhere_it_takes_no_key_until_activated(self):
        r = self.result("typist")
        self.assertEqual(r["foreground"], "0", "the window took the foreground from Notepad")
        self.assertIn("abc", r["typed"], "the keys typed meanwhile did not reach Notepad")
        # Activated as a click would, it hands the keys to Cancelar, and Esc cancels.
        self.assertFocusOnTheButton(r)
        self.assertNotEqual(r["answered"], "none")
        self.assertEqual(r["code"], CANCELLED, self.box.stderr("typist"))


class ReuseTest(ArchiveChecks):
    """Unchanged files taken from the series' newest earlier archive, on the real file system: a
    second run over the tree with a file added; then a file rewritten with its old times put back (as
    `touch -r` does) and a byte flipped inside an earlier archive's entry, and a third run."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-reuse-"))
        src = cls.tmp / "Dados"
        for i in range(120):
            folder = src / f"notas {i % 6}"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / f"nota {i:03d}.xml").write_bytes(f"<nota numero='{i}'/>\n".encode() * (i + 1))
        (src / "grande.txt").write_bytes(text_bytes(6 << 20, 30))
        cls.rewritten = src / "reescrito.txt"
        cls.rewritten.write_bytes(text_bytes(200_000, 31))
        cls.spoiled = src / "danificado.txt"
        cls.spoiled.write_bytes(text_bytes(300_000, 32))
        old = datetime.datetime(2025, 1, 1, 10, 0, 0).timestamp()
        files = [p for p in src.rglob("*") if p.is_file()]
        for f in files:
            os.utime(f, (old, old))
        cls.count = len(files)
        # A run records a file as stable only when its times are a few seconds older than the
        # run; the change time cannot be set back, so the first run waits until it is.
        newest = max(f.stat().st_ctime for f in files)
        deadline = time.time() + 30
        while time.time() < newest + 3.5 and time.time() < deadline:
            time.sleep(0.05)
        cls.dest = cls.tmp / "destino"
        cls.dest.mkdir()
        make = command_line("a", "-quiet", win(cls.dest / "b"), win(src))
        # A new file between the two runs: an unchanged tree would get no second archive.
        cls.box = Sandbox([["run", "first", make], ["write", win(src / "novo.txt"), "novo"],
                           ["run", "second", make]])
        cls.expected_second = tree_of(src)
        (src / "novo.txt").unlink()  # so that the third run's count is the first's

        # Rewritten with other bytes of the same size, its times put back.
        before = cls.rewritten.stat()
        cls.rewritten.write_bytes(text_bytes(200_000, 33))
        os.utime(cls.rewritten, ns=(before.st_atime_ns, before.st_mtime_ns))
        cls.rewritten_same_times = cls.rewritten.stat().st_mtime_ns == before.st_mtime_ns
        # A byte flipped inside the newest archive's entry of another file.
        cls.earlier = cls.dest / "b (2).zip"
        with zipfile.ZipFile(cls.earlier) as z:
            info = z.getinfo("Dados/danificado.txt")
        data = bytearray(cls.earlier.read_bytes())
        n, m = struct.unpack("<HH", data[info.header_offset + 26:info.header_offset + 30])
        data[info.header_offset + 30 + n + m + 100] ^= 0x10
        cls.earlier.write_bytes(bytes(data))
        cls.earlier_bytes = bytes(data)
        # The third run copies every unchanged file, as a fast compressor would not let it: the
        # damage is found by copying the entry.
        cls.box3 = Sandbox([["env", "ARCHIVER_TEST_FAULT", "copy-taken"],
                            ["run", "third", test_build_line("a", "-quiet", win(cls.dest / "b"),
                                                             win(src))]])
        cls.expected_third = tree_of(src)

    def test_a_second_run_takes_every_unchanged_file_and_equals_the_tree(self):
        self.assertEqual(self.box.code("first"), OK, self.box.stderr("first"))
        self.assertEqual(self.box.code("second"), OK, self.box.stderr("second"))
        self.assertNotIn("unchanged since the earlier archive", self.box.stderr("first"))
        # Each unchanged file copied or compressed again, whichever the run came to first.
        said = re.search(r"unchanged since the earlier archive: (\d+) files, \d+ bytes \(.*\); "
                         r"copied from it: (\d+), compressed again: (\d+)", self.box.stderr("second"))
        self.assertIsNotNone(said, self.box.stderr("second"))
        self.assertEqual(int(said.group(1)), self.count)
        self.assertEqual(int(said.group(2)) + int(said.group(3)), self.count)
        second = self.dest / "b (2).zip"
        # Read before the flip of the third part: kept aside by the sandbox's first run.
        with zipfile.ZipFile(self.dest / "b.zip") as z:
            self.assertIsNone(z.testzip())
        self.assertTrue(self.rewritten_same_times)
        history = (self.dest / HISTORY).read_text(encoding="utf-8-sig").splitlines()
        self.assertIn(f"iguais ao backup anterior: {self.count} arquivos", history[1])

    def test_a_rewritten_file_and_a_damaged_entry_are_compressed_anew_and_said(self):
        self.assertEqual(self.box3.code("third"), OK, self.box3.stderr("third"))
        err = self.box3.stderr("third")
        # Damaged in one entry, the archive gives nothing: every file it would have given (all but
        # the rewritten one) is compressed from the source.
        self.assertNotIn("unchanged since the earlier archive", err)
        self.assertIn(f"the earlier archive is damaged: {win(self.earlier)} ({self.count - 1} of "
                      "its entries compressed again from the source)", err)
        third = self.dest / "b (3).zip"
        self.assertReadersAccept(third)
        self.assertHolds(third, self.expected_third)
        with zipfile.ZipFile(third) as z:
            comment = z.comment.decode("utf-8")
        self.assertIn("está danificado", comment)
        self.assertNotIn("iguais ao backup anterior", comment)
        self.assertEqual(self.earlier.read_bytes(), self.earlier_bytes)  # only read
        history = (self.dest / HISTORY).read_text(encoding="utf-8-sig").splitlines()
        self.assertIn("backup anterior danificado: b (2).zip", history[-1])


class UnchangedTest(ArchiveChecks):
    """A run over a real folder that has not changed since the series' newest archive writes no
    archive and says which one stands; with ConferirACadaDias=0 a run reads that archive through
    (at low I/O priority), and a byte flipped in it is found, named, and a new archive made from
    the source."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="archiver-unchanged-"))
        cls.src = src = cls.tmp / "Dados"
        for i in range(40):
            folder = src / f"pasta {i % 4}"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / f"nota {i:02d}.xml").write_bytes(f"<nota numero='{i}'/>\n".encode() * (i + 1))
        (src / "vazia").mkdir()
        (src / "texto.txt").write_bytes(text_bytes(2 << 20, 40))
        old = datetime.datetime(2025, 1, 1, 10, 0, 0).timestamp()
        files = [p for p in src.rglob("*") if p.is_file()]
        for f in files:
            os.utime(f, (old, old))
        # Files are recorded as stable only when their change time is a few seconds old.
        newest = max(f.stat().st_ctime for f in files)
        deadline = time.time() + 30
        while time.time() < newest + 3.5 and time.time() < deadline:
            time.sleep(0.05)
        cls.dest = cls.tmp / "destino"
        cls.dest.mkdir()
        cls.aside = cls.tmp / "copia.zip"
        make = command_line("a", "-quiet", win(cls.dest / "b"), win(src))
        cls.box = Sandbox([["run", "first", make], ["ls", "after-first", win(cls.dest)],
                           ["copy", win(cls.dest / "b.zip"), win(cls.aside)],
                           ["run", "second", make], ["ls", "after-second", win(cls.dest)]])
        cls.history_after_second = (cls.dest / HISTORY).read_text(encoding="utf-8-sig")

        # A byte flipped in an entry's data of the archive that stands; the check due at once.
        with zipfile.ZipFile(cls.dest / "b.zip") as z:
            info = z.getinfo("Dados/texto.txt")
        data = bytearray((cls.dest / "b.zip").read_bytes())
        n, m = struct.unpack("<HH", data[info.header_offset + 26:info.header_offset + 30])
        data[info.header_offset + 30 + n + m + 5000] ^= 0x04
        (cls.dest / "b.zip").write_bytes(bytes(data))
        cls.damaged = bytes(data)
        # The fourth run by the test build, whose statistics count the low I/O priority asked.
        cls.box2 = Sandbox([settings_step(ConferirACadaDias=0), ["run", "third", make],
                            ["env", "ARCHIVER_STATS", "1"],
                            ["run", "fourth", test_build_line("a", "-quiet", win(cls.dest / "b"),
                                                              win(src))]])

    def test_an_unchanged_run_leaves_the_archives_as_they_were_and_writes_its_history_line(self):
        self.assertEqual(self.box.code("first"), OK, self.box.stderr("first"))
        self.assertEqual(self.box.code("second"), OK, self.box.stderr("second"))
        listed = sorted(self.box.results["after-first"])
        self.assertEqual(sorted(self.box.results["after-second"]), listed)
        self.assertIn("b.zip", listed)
        self.assertEqual(int(self.box.results[win(self.dest / "b.zip")][0]), 0)  # the copy
        err = self.box.stderr("second")
        self.assertNotIn("archive created", err)
        self.assertRegex(err, r"nothing changed since the backup of \d{4}-\d\d-\d\d \d\d:\d\d, "
                              r"which stays the current backup: " + re.escape(win(self.dest / "b.zip")))
        self.assertIn("the current backup was last read through and checked on ", err)
        lines = self.history_after_second.splitlines()
        self.assertEqual(len(lines), 2)
        self.assertIn(" | feito | b.zip | ", lines[0])
        self.assertRegex(lines[1], r" \| nada mudou \| b\.zip \| 41 arquivos \| .* \| Nada mudou "
                                   r"desde o backup de \d\d/\d\d/\d{4} \d\d:\d\d; ele continua "
                                   r"sendo o backup atual \| lido por inteiro e conferido pela "
                                   r"última vez em ")

    def test_the_unchanged_run_left_the_archive_byte_for_byte(self):
        # The copy made after the first run, and the archive after the second, before the flip.
        self.assertEqual(self.box.code("second"), OK, self.box.stderr("second"))
        undamaged = bytearray(self.damaged)
        with zipfile.ZipFile(self.aside) as z:
            info = z.getinfo("Dados/texto.txt")
        n, m = struct.unpack("<HH", undamaged[info.header_offset + 26:info.header_offset + 30])
        undamaged[info.header_offset + 30 + n + m + 5000] ^= 0x04
        self.assertEqual(bytes(undamaged), self.aside.read_bytes())
        self.assertHolds(self.aside, tree_of(self.src))

    def test_a_byte_flipped_in_the_kept_archive_is_found_named_and_a_sound_archive_made(self):
        self.assertEqual(self.box2.code("third"), OK, self.box2.stderr("third"))
        err = self.box2.stderr("third")
        self.assertIn("the earlier archive is damaged: " + win(self.dest / "b.zip"), err)
        self.assertIn("found reading it through: ", err)
        self.assertIn("Dados/texto.txt", err)
        self.assertNotIn("unchanged since the earlier archive", err)
        made = self.dest / "b (2).zip"
        self.assertIn("archive created: " + win(made), err)
        self.assertReadersAccept(made)
        self.assertHolds(made, tree_of(self.src))
        self.assertEqual((self.dest / "b.zip").read_bytes(), self.damaged)  # only read
        history = (self.dest / HISTORY).read_text(encoding="utf-8-sig").splitlines()
        self.assertIn(" | feito | b (2).zip | ", history[2])
        self.assertIn("backup anterior danificado: b.zip", history[2])
        # The new archive stands: the next run reads it through, finds it sound and keeps it.
        self.assertEqual(self.box2.code("fourth"), OK, self.box2.stderr("fourth"))
        self.assertIn("the current backup was read through and checked: " + win(made),
                      self.box2.stderr("fourth"))
        # Nothing opened but the archive read through, and that at low I/O priority.
        self.assertIn(" io_low_asked=1 ", self.box2.stderr("fourth"))
        self.assertIn(" | nada mudou | b (2).zip | ", history[3])
        self.assertIn(" | lido por inteiro e conferido agora: sem erros", history[3])
        self.assertEqual(sorted(p.name for p in self.dest.iterdir() if p.name != HISTORY),
                         ["b (2).zip", "b.zip"])


# The classes that share one sandbox, in the order their steps run. NamingTest comes first: it
# made archives for the minutes around its start, which the runs must find there. PriorityTest
# comes last: it writes the settings file.
SHARED = [NamingTest, ContentsTest, InsideTest, FailuresTest, SafetyTest, PriorityTest]
# The classes named on the command line: those of SHARED among them share the sandbox (all of
# SHARED when none is named), so CTest can run them as two tests side by side.
SELECTED = {a for a in sys.argv[1:] if not a.startswith("-")}


if __name__ == "__main__":
    for name, value in [("ARCHIVER_EXE", ARCHIVER), ("ARCHIVER_TEST_EXE", TEST_BUILD),
                        ("ARCHIVER_TESTRUN", TESTRUN)]:
        if not value or not Path(value).is_file():
            sys.exit(f"{name} must name the built program")
    unittest.main()
