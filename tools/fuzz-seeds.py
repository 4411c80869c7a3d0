#!/usr/bin/env python3
"""Writes the fuzzers' seed inputs that are not files of the tests already:
wire bytes of the answer exchange built from its layout, reply and version
texts, cipher inputs. Usage: fuzz-seeds.py CORPUS_DIR"""
import os
import struct
import sys


def frame(tag, payload):
    return b"<Msg" + tag + b">" + str(len(payload)).encode() + b"</Msg" + tag + b">" + payload


def chunks(tag, whole):
    wire = b""
    for index, offset in enumerate(range(0, len(whole), 8192)):
        piece = whole[offset:offset + 8192]
        wire += b"EMSG" + tag + struct.pack("<iii", len(whole), index, len(piece)) + piece
    return wire


def write(corpus, target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    corpus = sys.argv[1]
    # cap flag, cap, cut count, then the stream (see fuzz_chunk_reassembler.cpp)
    prefix = b"\x01\x00\x10\x02\x07\x0d"
    write(corpus, "fuzz_chunk_reassembler", "one-chunk", prefix + chunks(b"0011", frame(b"0011", b"hello")))
    write(corpus, "fuzz_chunk_reassembler", "two-chunks", prefix + chunks(b"0012", frame(b"0012", b"z" * 10000)))
    write(corpus, "fuzz_chunk_reassembler", "close-notice", prefix + chunks(b"0007", b"<Msg0007>0</Msg0007>"))
    # frame cap / 2 (2 bytes), cut count, cuts (2 bytes each), mode (bit 0: requests,
    # bit 1: tiniest near-match threshold), flip (3 bytes),
    # then the stream or the request texts (see fuzz_answer_connection.cpp)
    head = struct.pack("<HBHH", 0x8000, 2, 7, 100)
    write(corpus, "fuzz_answer_connection", "raw", head + b"\x00" + b"\x00" * 3 +
          chunks(b"0011", frame(b"0011", b"x" * 300)) + chunks(b"0007", b"<Msg0007>0</Msg0007>"))
    requests = "7\r\n问题一\r\n问题二\r\n\x00\r\nq\r\n未知\r\n".encode("gbk")
    write(corpus, "fuzz_answer_connection", "requests", head + b"\x01" + b"\x00" * 3 + requests)
    # the same requests near-matched at the tiniest threshold
    write(corpus, "fuzz_answer_connection", "requests-tiny-threshold", head + b"\x03" + b"\x00" * 3 + requests)
    reply = "3\r\n2\r\n第1题\r\nB、违规行为\r\n第2题\r\n答案\r\n".encode("gbk")
    write(corpus, "fuzz_answer_reply", "reply", reply)
    write(corpus, "fuzz_version_reply", "newer", "22\r\n新版本已发布".encode("gbk"))
    write(corpus, "fuzz_version_reply", "same", b"21\r\n")
    write(corpus, "fuzz_payload_cipher", "request", b"\x09mtw264053" + "id\r\n题1\r\n".encode("gbk"))


if __name__ == "__main__":
    main()
