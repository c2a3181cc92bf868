#!/bin/sh
# Runs a test program on a private virtual X display; exits 77 (skipped) when Xvfb is missing.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIPPED: Xvfb is not installed (apt-get install xvfb xauth); the screenshot test needs a virtual display"
    exit 77
fi
# Mesa's llvmpipe draws in software; a machine with a GPU under Xvfb must not try to use it.
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_VIDEODRIVER=x11
exec xvfb-run --auto-servernum --server-args="-screen 0 1600x900x24 -nolisten tcp" "$@"
