#!/usr/bin/env bash
# Builds and starts the standalone instrument. It needs a display and an
# audio device; without them it says so and shows how to render a note to a
# WAV file with vessik-render instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"

program="$root/build/plugin/TevarindVessik_artefacts/Release/Standalone/Tevarind Vessik"
render="$root/build/tools/vessik-render/vessik-render"

# The factory content's installer is not built yet: until it is, the sources
# made by the build are copied into the Music folder (found the way the
# instrument finds it) when no factory folder is there. Nothing is overwritten.
music="$HOME/Music"
if [ -f "$HOME/.config/user-dirs.dirs" ]; then
    line=$(grep -E '^[[:space:]]*XDG_MUSIC_DIR=' "$HOME/.config/user-dirs.dirs" | head -n 1 || true)
    if [ -n "$line" ]; then
        candidate=$(printf '%s' "${line#*=}" | sed -e 's/^"//' -e 's/"$//' -e "s|\$HOME|$HOME|")
        [ -d "$candidate" ] && music="$candidate"
    fi
fi
factory="$music/Brisko/Tevarind Vessik"
if [ ! -e "$factory" ]; then
    mkdir -p "$factory"
    cp -R "$root/build/factory/Brisko/Tevarind Vessik/." "$factory/"
    echo "Installed the factory sources into $factory"
fi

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
