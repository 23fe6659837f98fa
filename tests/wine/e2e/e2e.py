"""What the end-to-end scripts share: a fresh Wine prefix, runs of Windows programs in it,
the registry read back with `wine reg query`, shortcuts read with lnkinfo, a virtual X
display with its message boxes, and the checks with their report."""

import getpass
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)
    return condition


def finish():
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        sys.exit(1)
    print("all checks passed", flush=True)


def windows_path(unix_path):
    """The path of a host file as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


class Prefix:
    """A fresh Wine prefix of its own under the build tree."""

    def __init__(self, wine_run, path):
        self.wine_run = wine_run
        self.path = os.path.abspath(path)
        self.kill()
        shutil.rmtree(self.path, ignore_errors=True)
        for leftover in (self.path + ".lock",):
            if os.path.exists(leftover):
                os.remove(leftover)
        self.user = getpass.getuser()
        # Creates the prefix (wine-run does it once) and starts its wineserver.
        self.run_cmd(["cmd", "/c", "exit"])

    @property
    def env(self):
        # Read when used: a display started later is seen by the programs run after it.
        # As wine-run sets them: no menu builder to mirror shortcuts into the host's menus.
        return dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all",
                    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    # --- paths ---
    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def user_dir(self, *parts):
        return self.drive_c("users", self.user, *parts)

    def install_dir(self, *parts):
        return self.user_dir("AppData", "Local", "Programs", "tessaro", *parts)

    def programs_dir(self, *parts):
        return self.user_dir("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", *parts)

    def temp_dir(self, *parts):
        return self.user_dir("Temp", *parts)

    def install_dir_win(self):
        return f"C:\\users\\{self.user}\\AppData\\Local\\Programs\\tessaro"

    def user_data_win(self):
        return f"C:\\users\\{self.user}\\AppData\\Local\\tessaro"

    # --- running ---
    def run_cmd(self, argv, env=None, timeout=300):
        # Files, not pipes: a program that the run starts may keep the streams open after it.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run([self.wine_run, self.path] + argv, stdout=out, stderr=err,
                                  env=dict(self.env, **(env or {})), timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            return code, out.read(), err.read()

    def run(self, exe, args=(), env=None, timeout=300):
        """Runs a Windows program by its host path; the exit code and both streams."""
        return self.run_cmd([exe] + list(args), env=env, timeout=timeout)

    def start(self, exe, args=(), env=None, stdin=None, stdout=subprocess.PIPE):
        return subprocess.Popen([self.wine_run, self.path, exe] + list(args), stdin=stdin, stdout=stdout,
                                stderr=subprocess.DEVNULL, env=dict(self.env, **(env or {})))

    def kill(self):
        if os.path.isdir(getattr(self, "path", "")):
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=self.path),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait(self):
        subprocess.run(["wineserver", "-w"], env=self.env)

    # --- the registry, read with wine's own reg tool ---
    def reg_query(self, key):
        """The values of HKCU\\key as {name: (type, data)}, or None when the key does not exist.
        A query that fails for any other reason (reg, Wine or its server) raises RegistryQueryFailed:
        taken for an absent key, it would report a change that nobody made."""
        # reg's messages in English whatever the host's language: its message is all that tells an
        # absent key from a failed run of reg, both of which end with exit code 1.
        code, out, err = self.run_cmd(["reg", "query", "HKCU\\" + key], env={"LC_ALL": "C.UTF-8"})
        lines = [line.rstrip("\r") for line in out.decode("utf-8", "replace").splitlines()]
        if code == 1 and "reg: Unable to find the specified registry key" in lines:
            return None
        # reg names the key as it was asked for before its values.
        if code != 0 or "HKEY_CURRENT_USER\\" + key.rstrip("\\") not in lines:
            raise RegistryQueryFailed(key, code, out, err)
        values = {}
        for line in lines:
            match = re.match(r"^    (.*?)    (REG_\w+)    ?(.*)$", line)
            if match:
                name = "" if match.group(1) == "(Default)" else match.group(1)
                values[name] = (match.group(2), match.group(3))
        return values


class RegistryQueryFailed(Exception):
    def __init__(self, key, code, out, err):
        super().__init__(f"wine reg query HKCU\\{key}: exit {code}, stdout {out!r}, stderr {err!r}")


class Hold:
    """hold-file.exe holding a file without sharing, from now until `seconds` have passed or, with
    no seconds, until the test lets go."""

    def __init__(self, prefix, hold_file, path, seconds=None):
        self.holder = prefix.start(hold_file, [path], stdin=subprocess.PIPE)
        line = self.holder.stdout.readline()
        check(line.strip() == b"held", f"hold-file.exe {path}: said {line!r}")
        self.timer = threading.Timer(seconds, self.let_go) if seconds is not None else None
        if self.timer:
            self.timer.start()

    def let_go(self):
        """Closes the file now: the end of the holder's input."""
        self.holder.stdin.close()

    def released(self):
        """Waits until it has let go; a hold with no seconds lets go now."""
        if self.timer:
            self.timer.join()
        else:
            self.let_go()
        self.holder.wait(timeout=60)


def lnkinfo(path):
    """The fields that lnkinfo prints for a link file, by name."""
    result = subprocess.run(["lnkinfo", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    fields = {}
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        match = re.match(r"^\t([^\t:][^:]*?)\s*: (.*)$", line)
        if match and match.group(1) not in fields:
            fields[match.group(1)] = match.group(2)
    return result.returncode, fields


def tree(folder):
    """Every file below folder with its bytes, by path relative to folder."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Display:
    """One virtual X display for the whole script."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                        "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.name
        return self

    def __exit__(self, *exc):
        self.server.kill()
        self.server.wait()

    def find_window(self, caption, timeout=30):
        """The id of the window named exactly caption, once it is on screen; None after timeout.
        A message box shares its caption with the progress window that owns it and stands above
        it: of several, the topmost."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(caption) + "$"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            ids = result.stdout.split()
            if ids:
                return ids[-1].decode()
            time.sleep(0.1)
        return None

    def press(self, window, key):
        subprocess.run(["xdotool", "windowactivate", "--sync", window], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", "--window", window, key], stderr=subprocess.DEVNULL)

    def wait_gone(self, window, timeout=30):
        """Waits until the window no longer exists; whether it went."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if subprocess.run(["xdotool", "getwindowname", window], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode != 0:
                return True
            time.sleep(0.1)
        return False

    def answer(self, process, caption, key, timeout=30):
        """Waits for the box captioned caption, presses key and returns the program's exit code,
        or None when no box came."""
        window = self.find_window(caption, timeout)
        if window is None:
            process.kill()
            return None
        self.press(window, key)
        try:
            return process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            return None
