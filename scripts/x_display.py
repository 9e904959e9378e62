"""What the scripts that run the real program share: an X display of its own, and a process's memory."""
import os, subprocess


def own_display():
    """An Xvfb of its own: (process, display name). It keeps what clients set on it (the root window's
    properties) when the last one leaves, as a desktop's display does."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                             "-noreset"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def memory(pid, field):
    """A memory figure of /proc/PID/status in MB (VmRSS: now, VmHWM: the peak); -1 when gone."""
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    except OSError:
        pass
    return -1


def rss(pid):
    return memory(pid, "VmRSS")


def rss_peak(pid):
    return int(memory(pid, "VmHWM"))
