#!/usr/bin/python3
"""Where the real windows open and what their frames tell the window manager, as the X server
sees them: the login window centred on the screen, fixed in size (no resize function or handle
in _MOTIF_WM_HINTS), out of the task bar, a dialog and transient for no window; the check window
centred, sizable, in the task bar.
Exits 77 (skipped) where Xvfb, xdotool or the X utilities are missing.
"""
import os
import subprocess
import sys

from desktop import CHECK_TITLE, LOGIN_TITLE, Desktop, client_rect, window_property

BUILD_BIN, SOURCE_DIR, OUT_DIR = sys.argv[1], sys.argv[2], sys.argv[3]

# The Motif hints: flags, functions, decorations.
HINTS_FUNCTIONS, HINTS_DECORATIONS = 0x1, 0x2
FUNC_ALL, FUNC_RESIZE, FUNC_MOVE, FUNC_MINIMIZE, FUNC_MAXIMIZE, FUNC_CLOSE = 0x1, 0x2, 0x4, 0x8, 0x10, 0x20
DECOR_BORDER, DECOR_RESIZEH, DECOR_TITLE, DECOR_MENU, DECOR_MINIMIZE, DECOR_MAXIMIZE = 0x2, 0x4, 0x8, 0x10, 0x20, 0x40

failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: got {got!r}, expected {wanted!r}")


def motif_hints(window):
    value = window_property(window, "_MOTIF_WM_HINTS")
    if value is None:
        return None
    flags, functions, decorations = (int(v, 16) for v in value.split(",")[:3])
    return flags, functions, decorations


def transient_for(window):
    """The window WM_TRANSIENT_FOR names, or None without one (xprop prints it after ":")."""
    out = subprocess.run(["xprop", "-id", window, "WM_TRANSIENT_FOR"], check=True,
                         capture_output=True, text=True).stdout.strip()
    return None if "not found" in out else out.rsplit(" ", 1)[-1]


def main():
    with Desktop(BUILD_BIN, os.path.join(SOURCE_DIR, "fixture.sql"), OUT_DIR) as d:
        login = d.wait_window(LOGIN_TITLE)
        # 532 x 394 on 1280 x 1024, no window manager and so no frame: (1280-532)/2, (1024-394)/2.
        expect("login window's client area", client_rect(login), (374, 315, 532, 394))
        hints = motif_hints(login)
        expect("login window's Motif hints", hints,
               (HINTS_FUNCTIONS | HINTS_DECORATIONS, FUNC_MOVE | FUNC_CLOSE,
                DECOR_BORDER | DECOR_TITLE | DECOR_MENU))
        state = window_property(login, "_NET_WM_STATE") or ""
        expect("login window skips the task bar", "_NET_WM_STATE_SKIP_TASKBAR" in state, True)
        # A dialog transient for nothing: a window manager that takes the transient's owner for
        # a parent offers to minimise it there, and with no task bar entry it is lost.
        expect("login window's type", window_property(login, "_NET_WM_WINDOW_TYPE"),
               "_NET_WM_WINDOW_TYPE_DIALOG")
        expect("login window is transient for", transient_for(login), None)

        check = d.log_in()
        expect("check window's client area", client_rect(check), (244, 225, 792, 573))
        hints = motif_hints(check)
        sizable = hints is None or bool(hints[1] & (FUNC_ALL | FUNC_RESIZE))
        expect("check window is sizable", sizable, True)
        state = window_property(check, "_NET_WM_STATE") or ""
        expect("check window is in the task bar", "_NET_WM_STATE_SKIP_TASKBAR" in state, False)
        if d.tool.poll() is not None:
            failures.append(f"the tool ended with status {d.tool.returncode}")

    for f in failures:
        print(f)
    if not failures:
        print("both windows open where and as they should")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
