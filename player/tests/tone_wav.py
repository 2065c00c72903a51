"""Writes the test tone for the MP3 tests: one second of 16-bit stereo at 44.1 kHz, 440 Hz at
amplitude 12000 on the left and 660 Hz at amplitude 9000 on the right."""
import math
import struct
import sys
import wave

RATE_HZ = 44100
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(RATE_HZ)
    out.writeframes(b"".join(
        struct.pack("<hh", round(12000 * math.sin(2 * math.pi * 440 * i / RATE_HZ)),
                    round(9000 * math.sin(2 * math.pi * 660 * i / RATE_HZ)))
        for i in range(RATE_HZ)))
