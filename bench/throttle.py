#!/usr/bin/python3
# A folder at a fixed speed, for the bench: a FUSE passthrough of BACKING at MOUNTPOINT whose reads
# and writes draw from one budget of MBPS megabytes (10^6 bytes) a second, as on one disk: a run
# that reads the last archive while it writes the next shares the rate between both.
#   bench/throttle.py BACKING MOUNTPOINT MBPS [COUNTS]   (in the foreground; `umount MOUNTPOINT` ends it)
# COUNTS, when given, is a file that always holds the bytes read and written through the mount so
# far: "READ WRITTEN" (the bench takes the difference over a run).
# The kernel's page cache stays on (kernel_cache: a file's pages are kept from one open to the
# next), so what was just written is read back from memory, as Windows' cache serves it; emptying
# the caches (/proc/sys/vm/drop_caches) makes the next read cost the rate again. Writes go
# through to BACKING as they come (libfuse 2 has no write-back cache), so their rate is paid while
# the program writes, not later. Metadata (listing, opening, renaming, sizes) costs no budget, but
# one thread serves every request in turn, as one disk's queue: a lookup waits behind a transfer.
# (One thread is also what reaches 100 MB/s here: with fusepy's threads each request's hand-over
# between them cost more than its bytes, about 60 MB/s at most on a loaded machine.)
# Needs Debian's python3-fusepy (libfuse 2) and /dev/fuse; run as root so that Wine, as root, may
# use it (or add allow_other).
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class Budget:
    """One token bucket for the device: each transfer ends when the ones before it and its own
    bytes have passed at the rate, whichever operation asks. Time the device stood idle counts as
    credit up to `burst` seconds, so the round trip of each request through the kernel and this
    process (which a real disk does not have) is not charged on top of the rate. The credit is
    kept far below one write's time: with 50 ms of it, every write of less than 2.5 MB (at 50 MB/s) that came
    after a pause (a writer waiting for its compressor) passed at no cost, where a disk takes
    its time for each; half a millisecond lets dd through at 99 MB/s at 100 and 50 MB/s at 50."""

    def __init__(self, bytes_per_second, burst=0.0005):
        self.rate = float(bytes_per_second)
        self.burst = burst
        self.free_at = 0.0

    def spend(self, n):
        now = time.monotonic()
        self.free_at = max(self.free_at, now - self.burst) + n / self.rate
        if self.free_at > now:
            time.sleep(self.free_at - now)


class Throttled(Operations):
    use_ns = True  # times in nanoseconds, as the backing file system keeps them

    def __init__(self, root, budget, counts=None):
        self.root = os.path.realpath(root)
        self.budget = budget
        self.read_bytes = self.written_bytes = 0
        self.counts = None if counts is None else os.open(counts, os.O_WRONLY | os.O_CREAT, 0o644)
        self._count(0, 0)

    def _count(self, read, written):
        self.read_bytes += read
        self.written_bytes += written
        if self.counts is not None:  # one fixed-width line, rewritten in place
            os.pwrite(self.counts, f"{self.read_bytes:20d} {self.written_bytes:20d}\n".encode(), 0)

    def _path(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    # --- data: the only operations that cost the rate ---
    def read(self, path, size, offset, fh):
        data = os.pread(fh, size, offset)
        self.budget.spend(len(data))
        self._count(len(data), 0)
        return data

    def write(self, path, data, offset, fh):
        n = os.pwrite(fh, data, offset)
        self.budget.spend(n)
        self._count(0, n)
        return n

    # --- the rest passes through ---
    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def create(self, path, mode, fi=None):
        # fusepy does not pass the open flags here: read and write, so that a program that
        # reads back through the handle it wrote with may.
        return os.open(self._path(path), os.O_RDWR | os.O_CREAT | os.O_TRUNC, mode)

    def open(self, path, flags):
        return os.open(self._path(path), flags)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        (os.fdatasync if datasync else os.fsync)(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0

    def truncate(self, path, length, fh=None):
        if fh is not None:
            os.ftruncate(fh, length)
        else:
            os.truncate(self._path(path), length)

    def getattr(self, path, fh=None):
        st = os.lstat(self._path(path))
        attrs = {k: getattr(st, k) for k in ("st_gid", "st_mode", "st_nlink", "st_size", "st_uid",
                                             "st_blocks")}
        attrs.update(st_atime=st.st_atime_ns, st_mtime=st.st_mtime_ns, st_ctime=st.st_ctime_ns)
        return attrs

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def readlink(self, path):
        return os.readlink(self._path(path))

    def mkdir(self, path, mode):
        os.mkdir(self._path(path), mode)

    def rmdir(self, path):
        os.rmdir(self._path(path))

    def mknod(self, path, mode, dev):
        os.mknod(self._path(path), mode, dev)

    def unlink(self, path):
        os.unlink(self._path(path))

    def symlink(self, name, target):
        os.symlink(target, self._path(name))

    def link(self, target, name):
        os.link(self._path(name), self._path(target))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def utimens(self, path, times=None):
        os.utime(self._path(path), ns=None if times is None else tuple(int(t) for t in times))

    def statfs(self, path):
        sv = os.statvfs(self._path(path))
        return {k: getattr(sv, k) for k in ("f_bavail", "f_bfree", "f_blocks", "f_bsize",
                                             "f_favail", "f_ffree", "f_files", "f_flag",
                                             "f_frsize", "f_namemax")}


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit("usage: throttle.py BACKING MOUNTPOINT MBPS [COUNTS]")
    backing, mountpoint, mbps = sys.argv[1], sys.argv[2], float(sys.argv[3])
    counts = sys.argv[4] if len(sys.argv) == 5 else None
    FUSE(Throttled(backing, Budget(mbps * 1e6), counts), mountpoint, foreground=True, nothreads=True,
         kernel_cache=True, big_writes=True, max_read=131072, max_write=131072,
         fsname="throttle")


if __name__ == "__main__":
    main()
