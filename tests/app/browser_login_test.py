#!/usr/bin/env python3
"""A real browser links the payout account: the game (an economy tour that leaves the browser's
part to a browser) opens the authorization address StartLogin built; headless Chromium loads it,
approves on the sandbox's page and follows the redirect; the redirect's deep link goes back into
the running game through `pebble --open-url`, as the desktop entry does, and completes the login.

Chromium is driven over its DevTools pipe (file descriptors 3 and 4, NUL-separated JSON)."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    def __init__(self, profile):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def wire():
            # Out of the way first, in case a pipe end already sits on 3 or 4.
            r, w = 100, 101
            os.dup2(to_child_r, r)
            os.dup2(from_child_w, w)
            os.dup2(r, 3)
            os.dup2(w, 4)
            os.set_inheritable(3, True)
            os.set_inheritable(4, True)

        self.proc = subprocess.Popen(
            [chromium_path(), "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--remote-debugging-pipe", "--user-data-dir=" + profile, "about:blank"],
            close_fds=False, preexec_fn=wire, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        return self.wait(lambda m: m.get("id") == self.next_id)

    def wait(self, match, limit=2000):
        for event in list(self.events):
            if match(event):
                self.events.remove(event)
                return event
        for _ in range(limit):
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_child, 65536)
                if not chunk:
                    raise RuntimeError("the browser closed its pipe")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            message = json.loads(raw)
            if match(message):
                return message
            self.events.append(message)
        raise RuntimeError("no answer from the browser")

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        self.proc.wait(timeout=20)


def approve_in_browser(address, profile):
    """Loads the authorization page, presses Approve and returns where the sandbox redirects."""
    b = Browser(profile)
    try:
        target = b.send("Target.createTarget", {"url": "about:blank"})["result"]["targetId"]
        session = b.send("Target.attachToTarget", {"targetId": target, "flatten": True})["result"]["sessionId"]
        b.send("Page.enable", session=session)
        # The approval's answer is held at the response stage, where its redirect can be read.
        b.send("Fetch.enable", {"patterns": [{"urlPattern": "*oauth2/approve*", "requestStage": "Response"}]},
               session=session)
        b.send("Page.navigate", {"url": address}, session=session)
        b.wait(lambda m: m.get("method") == "Page.loadEventFired")
        title = b.send("Runtime.evaluate", {"expression": "document.title", "returnByValue": True},
                       session=session)["result"]["result"]["value"]
        if title != "Sandbox payout login":
            raise RuntimeError("the browser did not get the sandbox's login page: " + repr(title))
        b.send("Runtime.evaluate", {"expression": "document.querySelector('button[type=submit]').click()"},
               session=session)
        paused = b.wait(lambda m: m.get("method") == "Fetch.requestPaused")["params"]
        status = paused.get("responseStatusCode")
        headers = {h["name"].lower(): h["value"] for h in paused.get("responseHeaders", [])}
        b.send("Fetch.failRequest", {"requestId": paused["requestId"], "errorReason": "Aborted"}, session=session)
        if status != 302 or "location" not in headers:
            raise RuntimeError("the approval answered %s without a redirect" % status)
        return headers["location"]
    finally:
        b.close()


def main():
    pebble = sys.argv[1]
    if not chromium_path():
        print("SKIP: no chromium (scripts/packages.txt lists it)")
        return 77
    work = tempfile.mkdtemp()
    try:
        data = os.path.join(work, "d")
        env = dict(os.environ, PEBBLE_TOUR_BROWSER="external")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        game = subprocess.Popen([pebble, "--headless", "--autoplay=economy", "--levels", "0", "--data-dir", data],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        lines = []
        timer = threading.Timer(150, game.kill)
        timer.start()
        address = None
        for line in game.stdout:
            line = line.rstrip("\n")
            lines.append(line)
            print("game:", line)
            m = re.match(r"Open this address: (\S+/v0/oauth2/authorize\?\S+)$", line)
            if m:
                address = m.group(1)
                break
        if not address:
            print("FAIL: the game opened no authorization address")
            return 1
        redirect = approve_in_browser(address, os.path.join(work, "profile"))
        print("browser: redirected to", re.sub(r"code=[^&]+", "code=<code>", redirect))
        handed = subprocess.run([pebble, "--open-url", redirect, "--data-dir", data], timeout=30)
        if handed.returncode != 0:
            print("FAIL: pebble --open-url exited", handed.returncode)
            return 1
        for line in game.stdout:
            line = line.rstrip("\n")
            lines.append(line)
            print("game:", line)
        game.wait(timeout=60)
        timer.cancel()
        err = game.stderr.read()
        ok = game.returncode == 0 and "linked: sandbox-player" in lines and any(l.startswith("withdraw: ") for l in lines)
        code = re.search(r"code=([^&]+)", redirect).group(1)
        log = open(os.path.join(data, "pebble.log")).read()
        if code in log or code in err or any(code in l for l in lines):
            print("FAIL: the authorization code reached the log or the output")
            ok = False
        if not ok:
            print("FAIL: the login did not complete (exit %s)\n%s" % (game.returncode, err))
            return 1
        print("ok: the browser's redirect linked the account in the running game")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
