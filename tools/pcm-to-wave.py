#!/usr/bin/env python3
"""Wraps raw mono 16-bit PCM at 16 000 samples per second in a RIFF/WAVE file.

Usage: pcm-to-wave.py RAW OUT [--format-chunk 16|18] [--file-bytes N]

--format-chunk 18 writes the "fmt " chunk with its (zero) extension size;
--file-bytes pads the samples with silence to a file of exactly N bytes and
fails when they do not fit.
"""
import argparse
import struct
import sys

parser = argparse.ArgumentParser()
parser.add_argument("raw")
parser.add_argument("out")
parser.add_argument("--format-chunk", type=int, choices=(16, 18), default=16)
parser.add_argument("--file-bytes", type=int)
args = parser.parse_args()

samples = open(args.raw, "rb").read()
header_bytes = 12 + 8 + args.format_chunk + 8
if args.file_bytes is not None:
    data_bytes = args.file_bytes - header_bytes
    if len(samples) > data_bytes:
        sys.exit(f"{args.out}: the sound lasts {len(samples) / 32000:.2f} s, "
                 f"longer than the {data_bytes / 32000:.2f} s it has")
    samples += bytes(data_bytes - len(samples))
fmt = struct.pack("<HHIIHH", 1, 1, 16000, 32000, 2, 16)
if args.format_chunk == 18:
    fmt += struct.pack("<H", 0)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
open(args.out, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
