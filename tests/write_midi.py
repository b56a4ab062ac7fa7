#!/usr/bin/python3
"""Writes a MIDI file with mido from a JSON description on standard input, for the import tests.

Run with Debian's /usr/bin/python3 (python3-mido): write_midi.py OUT.mid < spec.json. The spec:
{"type": 0 or 1, "ticks_per_beat": N, "tracks": [[[tick, type, {fields}], ...], ...]}, each
event at its absolute tick; meta types (set_tempo, time_signature, track_name, ...) become meta
messages. Each track is put in tick order (events of one tick keep their order) and ends with
end_of_track at its last tick, or at the tick of an explicit end_of_track.
"""
import json
import sys

import mido


def main():
    spec = json.load(sys.stdin)
    midi = mido.MidiFile(type=spec["type"], ticks_per_beat=spec["ticks_per_beat"])
    for events in spec["tracks"]:
        track = mido.MidiTrack()
        last = 0
        ended = False
        for tick, kind, fields in sorted(events, key=lambda e: e[0]):
            delta = tick - last
            last = tick
            if kind in mido.messages.specs.SPEC_BY_TYPE:
                track.append(mido.Message(kind, time=delta, **fields))
            else:
                track.append(mido.MetaMessage(kind, time=delta, **fields))
                ended = ended or kind == "end_of_track"
        if not ended:
            track.append(mido.MetaMessage("end_of_track", time=0))
        midi.tracks.append(track)
    midi.save(sys.argv[1])


if __name__ == "__main__":
    main()
