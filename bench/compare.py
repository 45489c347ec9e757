#!/usr/bin/env python3
"""Side-by-side figures for our GIF export, MP4 export and video import.

Makes the frame sets at run time with the ffmpeg command line (synthetic,
camera-like sources), then runs, for each set, our command-line tool and the
comparison tools that are installed, and prints wall time, CPU time, peak
resident memory, file size and SSIM against the source frames.

    python3 bench/compare.py [--cpus 0,1] [--only gif,mp4,import,memory]

Run bench/setup_bench.sh first for the comparison tools. Not part of the
tests: nothing here can fail a build.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name, frames, width, height, ffmpeg source filter (before noise)
FRAME_SETS = [
    ("100 x 640 x 360 handheld", 100, 640, 360,
     "mandelbrot=size=960x540:rate=10:maxiter=160,"
     "crop=640:360:x='160+90*sin(1.9*t)+25*sin(13*t)':y='90+50*cos(1.3*t)+15*sin(17*t)',"
     "noise=alls=10:allf=t+u"),
    ("300 x 480 x 270 fixed", 300, 480, 270,
     "testsrc2=size=480x270:rate=10,gblur=sigma=0.7,noise=alls=6:allf=t+u"),
]

VIDEOS = [
    ("1280 x 720 H.264 camera", "camera.mp4",
     "mandelbrot=size=1600x900:rate=30:maxiter=120,"
     "crop=1280:720:x='160+100*sin(1.7*t)+20*sin(11*t)':y='90+60*cos(1.1*t)+12*sin(15*t)',"
     "noise=alls=8:allf=t+u",
     ["-c:v", "libx264", "-preset", "fast", "-crf", "23", "-pix_fmt", "yuv420p"], 10),
    ("768 x 576 MS-MPEG4 AVI", "clip.avi",
     "testsrc2=size=768x576:rate=25,noise=alls=6:allf=t+u",
     ["-c:v", "msmpeg4", "-q:v", "4"], 10),
]


def run(command, cpus=None, env=None, cwd=None):
    """Runs a command; wall seconds, CPU seconds and peak RSS (MiB) of it and its children."""
    if cpus:
        command = ["taskset", "-c", cpus] + command
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env=env, cwd=cwd)
    stderr = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if os.WEXITSTATUS(status) != 0:
        sys.stderr.write("failed (%d): %s\n%s\n" % (os.WEXITSTATUS(status), " ".join(command),
                                                    stderr.decode(errors="replace")[-2000:]))
        return None
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss": usage.ru_maxrss / 1024.0}


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + list(args), check=True)


def make_frames(folder, count, source):
    os.makedirs(folder, exist_ok=True)
    ffmpeg("-f", "lavfi", "-i", source, "-frames:v", str(count), "-pix_fmt", "rgb24",
           os.path.join(folder, "%04d.png"))
    return sorted(glob.glob(os.path.join(folder, "*.png")))


def ssim(gif, folder):
    result = subprocess.run(
        ["ffmpeg", "-hide_banner", "-i", gif, "-framerate", "10", "-i",
         os.path.join(folder, "%04d.png"), "-lavfi",
         "[0:v]format=rgb24,setpts=N/10/TB[a];[1:v]format=rgb24,setpts=N/10/TB[b];[a][b]ssim",
         "-f", "null", "-"], capture_output=True, text=True)
    match = re.search(r"All:([0-9.]+)", result.stderr)
    return float(match.group(1)) if match else float("nan")


def tool(name, *candidates):
    for candidate in candidates:
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return shutil.which(name)


class Tools:
    def __init__(self, cli):
        self.cli = cli
        # The real ImageMagick 6 program, not a wrapper that may stand in front of it.
        self.convert = tool("convert-im6.q16", "/usr/bin/convert-im6.q16") or shutil.which("convert")
        self.gifski = tool("gifski", os.path.join(ROOT, "bench/.tools/node_modules/gifski/bin/debian/gifski"))
        self.ffmpeg = shutil.which("ffmpeg")


def our_env(work):
    env = dict(os.environ)
    env["PELORIN_GIF_CONFIG_DIR"] = os.path.join(work, "config")
    return env


def gif_commands(tools, frames, folder, out):
    pattern = os.path.join(folder, "%04d.png")
    commands = [("ours", [tools.cli, "gif", "-o", out("ours"), "--delay", "0.1", "--colors", "256",
                          "--size", "first"] + frames)]
    if tools.convert:
        commands.append(("convert", [tools.convert, "-delay", "10", "-loop", "0"] + frames +
                         ["-layers", "Optimize", out("convert")]))
    if tools.ffmpeg:
        palette = out("palette") + ".png"
        script = ("ffmpeg -loglevel error -y -framerate 10 -i '%s' -vf palettegen=max_colors=256 '%s' && "
                  "ffmpeg -loglevel error -y -framerate 10 -i '%s' -i '%s' -lavfi paletteuse '%s'"
                  % (pattern, palette, pattern, palette, out("ffmpeg")))
        commands.append(("ffmpeg palette", ["sh", "-c", script]))
    if tools.gifski:
        commands.append(("gifski", [tools.gifski, "--quiet", "--fps", "10", "-o", out("gifski")] + frames))
    return commands


def print_row(name, figures, size=None, quality=None):
    if figures is None:
        print("  %-16s failed" % name)
        return
    line = "  %-16s wall %7.2f s  cpu %7.2f s  peak %7.1f MiB" % (
        name, figures["wall"], figures["cpu"], figures["rss"])
    if size is not None:
        line += "  size %7.2f MB" % (size / 1e6)
    if quality is not None:
        line += "  SSIM %.4f" % quality
    print(line, flush=True)


def bench_gif(tools, work, cpus):
    for name, count, width, height, source in FRAME_SETS:
        folder = os.path.join(work, "set-%dx%d" % (width, height))
        frames = sorted(glob.glob(os.path.join(folder, "*.png"))) or make_frames(folder, count, source)
        print("GIF %s (%s)" % (name, "cpus " + cpus if cpus else "all cpus"), flush=True)
        out = lambda who: os.path.join(work, "%s-%dx%d.gif" % (who.replace(" ", "_"), width, height))
        for who, command in gif_commands(tools, frames, folder, out):
            figures = run(command, cpus, our_env(work) if who == "ours" else None)
            target = out(who.split()[0] if who == "ffmpeg palette" else who)
            if figures and os.path.exists(target):
                print_row(who, figures, os.path.getsize(target), ssim(target, folder))
            else:
                print_row(who, None)


def bench_mp4(tools, work, cpus):
    name, count, width, height, source = FRAME_SETS[0]
    folder = os.path.join(work, "set-%dx%d" % (width, height))
    frames = sorted(glob.glob(os.path.join(folder, "*.png"))) or make_frames(folder, count, source)
    print("MP4 %s (%s)" % (name, "cpus " + cpus if cpus else "all cpus"), flush=True)
    ours = os.path.join(work, "ours.mp4")
    figures = run([tools.cli, "mp4", "-o", ours, "--delay", "0.1", "--size", "first", "--quality", "2",
                   "--profile", "high"] + frames, cpus, our_env(work))
    print_row("ours", figures, os.path.getsize(ours) if figures else None)
    # The encoder settings of our MP4 writer, on the x264 command line.
    anchor = os.path.join(work, "x264.mp4")
    figures = run(["ffmpeg", "-loglevel", "error", "-y", "-framerate", "10", "-i",
                   os.path.join(folder, "%04d.png"), "-vf", "fps=25", "-pix_fmt", "yuv420p",
                   "-c:v", "libx264", "-preset", "slow", "-tune", "zerolatency", "-profile:v", "high",
                   "-qmin", "10", "-qmax", "23", "-b:v", "256k", "-g", "128", "-bf", "0", anchor], cpus)
    print_row("x264 command", figures, os.path.getsize(anchor) if figures else None)


def bench_import(tools, work, cpus):
    for name, file_name, source, codec, seconds in VIDEOS:
        video = os.path.join(work, file_name)
        if not os.path.exists(video):
            ffmpeg("-f", "lavfi", "-i", source, "-t", str(seconds), *codec, video)
        print("Import %s (%s)" % (name, "cpus " + cpus if cpus else "all cpus"), flush=True)
        for who in ("ours", "ffmpeg -q:v 2"):
            target = os.path.join(work, "import-" + who.split()[0])
            shutil.rmtree(target, ignore_errors=True)
            os.makedirs(target)
            if who == "ours":
                command = [tools.cli, "import", video, "-o", target]
            else:
                command = ["ffmpeg", "-loglevel", "error", "-i", video, "-q:v", "2",
                           os.path.join(target, "out%04d.jpg")]
            figures = run(command, cpus, our_env(work) if who == "ours" else None)
            files = len(glob.glob(os.path.join(target, "*.jpg")))
            if figures:
                figures = dict(figures)
                print_row(who, figures)
                print("  %-16s %d frames, %.0f frames/s" % ("", files, files / figures["wall"]))
            else:
                print_row(who, None)


def bench_memory(tools, work, cpus):
    """1900 frames at 800 x 600 (190 different images in turn): peak RSS of our export."""
    folder = os.path.join(work, "set-800x600")
    frames = sorted(glob.glob(os.path.join(folder, "*.png"))) or make_frames(
        folder, 190, "mandelbrot=size=1000x750:rate=10:maxiter=120,"
        "crop=800:600:x='100+60*sin(1.9*t)':y='75+40*cos(1.3*t)',noise=alls=8:allf=t+u")
    listed = [frames[i % len(frames)] for i in range(1900)]
    print("GIF 1900 x 800 x 600 (%s)" % ("cpus " + cpus if cpus else "all cpus"), flush=True)
    target = os.path.join(work, "ours-1900.gif")
    figures = run([tools.cli, "gif", "-o", target, "--delay", "0.1", "--colors", "256",
                   "--size", "first"] + listed, cpus, our_env(work))
    print_row("ours", figures, os.path.getsize(target) if figures else None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(ROOT, "build/src/cli/pelorin-gif-cli"))
    parser.add_argument("--cpus", default="", help="taskset CPU list, e.g. 0,1 (default: all)")
    parser.add_argument("--only", default="gif,mp4,import,memory")
    parser.add_argument("--work", default="", help="folder to keep sources and results in")
    args = parser.parse_args()
    tools = Tools(args.cli)
    work = args.work or tempfile.mkdtemp(prefix="pelorin-compare-")
    os.makedirs(work, exist_ok=True)
    print("work folder %s; convert %s; gifski %s" % (work, tools.convert or "-", tools.gifski or "-"))
    steps = {"gif": bench_gif, "mp4": bench_mp4, "import": bench_import, "memory": bench_memory}
    for step in args.only.split(","):
        steps[step](tools, work, args.cpus)


if __name__ == "__main__":
    main()
