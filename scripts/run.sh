#!/usr/bin/env bash
# Builds and starts the standalone instrument. It needs a display and an
# audio device; without them it says so and shows how to render a note to a
# WAV file with vessik-render instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"

program="$root/build/plugin/TevarindVessik_artefacts/Release/Standalone/Tevarind Vessik"
render="$root/build/tools/vessik-render/vessik-render"

missing=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    missing="a display"
fi
if ! grep -q '[0-9]' /proc/asound/cards 2>/dev/null && ! ls /dev/shm/jack* > /dev/null 2>&1; then
    missing="${missing:+$missing and }an audio device"
fi
if [ -n "$missing" ]; then
    echo "The standalone instrument needs $missing, and this machine has none."
    echo "Render a note to a WAV file instead (here A4 held for 2 seconds):"
    echo "    \"$render\" --note 69 --seconds 2 note.wav"
    echo "or a MIDI file:"
    echo "    \"$render\" --midi song.mid song.wav"
    exit 1
fi
exec "$program" "$@"
