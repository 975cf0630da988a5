#!/usr/bin/env python3
"""Checks what the demo lesson under Wine left in its folder (scripts/windows-test.sh):
the windows' places, the day's log, the traces, the preview pictures and the recording.
Prints one line per check; exits 1 when any fails.

    windows-check.py <demo folder>
"""
import glob
import json
import os
import re
import subprocess
import sys
from datetime import datetime

OUTER_TITLE = "KUV Classroom"
failures = []


def check(ok, what, detail=""):
    print(f"windows-check: {'ok' if ok else 'FAILED'}: {what}{': ' + detail if detail else ''}")
    if not ok:
        failures.append(what)
    return ok


# xwininfo -tree lines: 0x1a00007 "title": ("res" "class")  WxH+x+y  +absX+absY
WINDOW_LINE = re.compile(r'^\s*0x[0-9a-f]+ (?:"(?P<title>[^"]*)"|\(has no name\)).*?'
                         r'(?P<w>\d+)x(?P<h>\d+)[+-]-?\d+[+-]-?\d+\s+\+(?P<x>-?\d+)\+(?P<y>-?\d+)\s*$')


def read_windows(path):
    """The mapped windows of an xwininfo -root -tree listing: (title, x, y, w, h)."""
    windows = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = WINDOW_LINE.match(line)
            if m:
                windows.append((m.group("title"), int(m.group("x")), int(m.group("y")),
                                int(m.group("w")), int(m.group("h"))))
    return windows


def outer_rect(windows):
    """The controller's window (the largest of that title, Wine's client window inside it
    being smaller): left, top, right, bottom."""
    found = [w for w in windows if w[0] == OUTER_TITLE]
    if not found:
        return None
    _, x, y, w, h = max(found, key=lambda w: w[3] * w[4])
    return x, y, x + w, y + h


def has_window(windows, x, y, w, h):
    return any(c[1:] == (x, y, w, h) for c in windows)


def check_places(folder):
    """The twelve video windows in their two rows over the controller's window, the share
    dialog over its lower four fifths, and both rows again after the window moved."""
    # The windows in use at each moment of the lesson (examples/class.jsonl): at first every
    # window is placed; a move re-places the visible ones, four slots and two pop-up windows.
    every = (range(6), range(6))
    for shot, share, (slot_used, pop_used) in (("2-meeting", False, every), ("4-share", True, every),
                                               ("6-moved", False, (range(4), range(2)))):
        path = os.path.join(folder, "windows", shot + ".txt")
        if not check(os.path.exists(path), f"window list at {shot}"):
            continue
        windows = read_windows(path)
        outer = outer_rect(windows)
        if not check(outer is not None, f"{shot}: the controller's window is listed"):
            continue
        left, top, right, bottom = outer
        w = (right - left) // 6
        h = w * 9 // 16
        slots = [(left + i * w, top, w, h) for i in slot_used]
        pops = [(left + i * w, top + h, w, h) for i in pop_used]
        missing = [r for r in slots + pops if not has_window(windows, *r)]
        check(not missing, f"{shot}: {len(slots)} slot and {len(pops)} pop-up windows in their rows over the "
              f"controller's window at {outer}",
              f"missing {missing}" if missing else "")
        if share:
            dh = (bottom - top) * 8 // 10
            rect = (left, bottom - dh, right - left, dh)
            check(has_window(windows, *rect), f"{shot}: the share dialog over the lower four fifths {rect}")
    before = outer_rect(read_windows(os.path.join(folder, "windows", "2-meeting.txt"))) \
        if os.path.exists(os.path.join(folder, "windows", "2-meeting.txt")) else None
    after = outer_rect(read_windows(os.path.join(folder, "windows", "6-moved.txt"))) \
        if os.path.exists(os.path.join(folder, "windows", "6-moved.txt")) else None
    check(before is not None and after is not None and before != after,
          "the controller's window moved between the meeting and the last screenshot", f"{before} -> {after}")


def read_log(folder, what):
    """The day's log copied from the Wine user's Documents\\KUVLog, checked to be UTF-8 as a
    whole; None when there is none. `what` names the lesson in the checks."""
    logs = sorted(glob.glob(os.path.join(folder, "KUVLog", "*.log")))
    if not check(len(logs) >= 1, f"{what}: the day's log is in the Wine user's Documents\\KUVLog"):
        return None
    data = b"".join(open(p, "rb").read() for p in logs)
    try:
        text = data.decode("utf-8")
        check(True, f"{what}: the whole log is valid UTF-8", ", ".join(os.path.basename(p) for p in logs))
    except UnicodeDecodeError as e:
        check(False, f"{what}: the whole log is valid UTF-8", f"{e}: {data[max(0, e.start - 40):e.end + 20]!r}")
        text = data.decode("utf-8", errors="replace")
    return text


def check_log(folder):
    text = read_log(folder, "the lesson")
    if text is None:
        return
    lines = text.split("\r\n")
    # A logged message may hold line ends of its own (the link's indented JSON): only the
    # first line of a file must start with a time stamp; text mode writes every line end as CR LF.
    check(bool(re.match(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", text)) and text.count("\n") == text.count("\r\n"),
          "the log starts with a time stamp and its line ends are CR LF")
    check(any(l.endswith(" KUV start......") for l in lines), "the log's start line")
    check(any("[INFO][" in l for l in lines), "information lines: the level 2 came from kuv.ini")
    check(any("[INFO][" in l and "joinMeeting" in l for l in lines), "the lesson's commands are logged")


def check_chinese_log(folder):
    """The log of the short lesson under code page 936: the agent's Chinese texts, all UTF-8."""
    text = read_log(folder, "code page 936")
    if text is None:
        return
    # One entry per logged line; a sent message's indented JSON spans several lines of the file.
    entries = re.split(r"\r\n(?=\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)", text)
    cases = (
        ("the SDK failure's Chinese log text", lambda e: "[ERROR][" in e and "初如化CustomUIMgr失败" in e),
        ("a sendMsg line with a Chinese errMsg", lambda e: "sendMsg" in e and "获取自定义ui管理失败" in e),
        ("the over-long line's Chinese text", lambda e: re.fullmatch(r"[\d:\- ]{19}写日志数组越界\s*", e) is not None),
    )
    for what, found in cases:
        check(any(found(e) for e in entries), f"code page 936: {what}")
    recording = os.path.join(folder, "recording", "录像.avi")
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width",
                            "-of", "csv=p=0", recording], capture_output=True, text=True)
    check(probe.returncode == 0 and probe.stdout.strip() != "",
          "code page 936: a recording at C:\\kuv-课堂\\录像.avi that ffprobe reads", probe.stderr.strip())


def read_jsonl(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(l) for l in f if l.strip()]


def check_traces(folder):
    sdk = os.path.join(folder, "sdk-trace.jsonl")
    if check(os.path.exists(sdk), "the SDK trace at KUVSIM_TRACE (C:\\kuv-课堂\\sdk-trace.jsonl)"):
        text = open(sdk, encoding="utf-8").read()
        check("KUV_InitSDK" in text and "KUV_CreateMeetingService" in text, "the SDK trace names the entry points")
    rec = os.path.join(folder, "recorder-trace.jsonl")
    if check(os.path.exists(rec), "the recorder trace at KUVREC_TRACE (C:\\kuv-课堂\\recorder-trace.jsonl)"):
        starts = [e.get("result") for e in read_jsonl(rec) if e.get("op") == "recorder_start"]
        check(starts[:3] == [12, 12, 0], "KUVREC_SCENARIO (a Z:\\ path) refused two starts, the third recorded",
              f"starts answered {starts}")


def message_times(folder):
    """Receive times of the reports that started and stopped the recording."""
    started = stopped = None
    for entry in read_jsonl(os.path.join(folder, "kuvctl.jsonl")):
        msg = entry.get("msg", {})
        when = datetime.fromisoformat(entry["time"]) if "time" in entry else None
        if msg.get("type") == "startRecordIsSuc" and msg.get("isSuc"):
            started = when
        if msg.get("type") == "statusCb" and msg.get("status") == "stopRecord":
            stopped = when
    return started, stopped


def check_recording(folder):
    files = [p for p in glob.glob(os.path.join(folder, "recording", "*")) if os.path.isfile(p)]
    if not check(len(files) == 1, "one recording in recording/", ", ".join(files)):
        return
    path = files[0]
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height:format=duration", "-of", "json", path],
                           capture_output=True, text=True)
    info = json.loads(probe.stdout or "{}")
    streams = info.get("streams", [])
    if not check(probe.returncode == 0 and streams, "ffprobe reads a video stream", probe.stderr.strip()):
        return
    s = streams[0]
    check((s.get("width"), s.get("height")) == (1920, 1080), "the recording has the screen's size",
          f"{s.get('codec_name')} {s.get('width')}x{s.get('height')}")
    duration = float(info.get("format", {}).get("duration", 0))
    started, stopped = message_times(folder)
    if check(started is not None and stopped is not None, "the link shows the recording's start and stop"):
        span = (stopped - started).total_seconds()
        check(abs(duration - span) <= 1.0, "the recording's length is within a second of the time recorded",
              f"{duration:.2f} s in the file, {span:.2f} s between the reports")
    hashes = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"],
                            capture_output=True, text=True).stdout
    distinct = {l.split(",")[-1].strip() for l in hashes.splitlines() if l and not l.startswith("#")}
    check(len(distinct) > 1, "the recording's frames change", f"{len(distinct)} distinct frames")


def check_pictures(folder):
    pictures = glob.glob(os.path.join(folder, "pictures", "*.png"))
    check(len(pictures) >= 3, "the camera preview's pictures reached the controller", f"{len(pictures)} saved")
    shots = sorted(glob.glob(os.path.join(folder, "screenshots", "*.png")))
    check(len(shots) >= 5, "screenshots of the Wine desktop", ", ".join(os.path.basename(s) for s in shots))


def main():
    folder = sys.argv[1]
    check_places(folder)
    check_log(folder)
    check_traces(folder)
    check_pictures(folder)
    check_recording(folder)
    check_chinese_log(os.path.join(folder, "chinese"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
