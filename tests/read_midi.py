#!/usr/bin/python3
"""Prints what mido reads from a MIDI file, as JSON, for the export tests.

Run with Debian's /usr/bin/python3 (python3-mido). Output: {"type", "ticks_per_beat",
"length" (seconds, mido's own reckoning), "tracks": [{"name", "messages": [...]}]}, each
message as mido gives it with its delta time replaced by the absolute tick ("tick").
"""
import json
import sys

import mido


def main():
    midi = mido.MidiFile(sys.argv[1])
    tracks = []
    for track in midi.tracks:
        tick = 0
        messages = []
        for message in track:
            tick += message.time
            fields = message.dict()
            fields.pop("time", None)
            fields["tick"] = tick
            messages.append(fields)
        tracks.append({"name": track.name, "messages": messages})
    json.dump({"type": midi.type, "ticks_per_beat": midi.ticks_per_beat,
               "length": midi.length, "tracks": tracks}, sys.stdout)


if __name__ == "__main__":
    main()
