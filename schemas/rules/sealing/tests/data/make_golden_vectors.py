#!/usr/bin/python3
"""Writes golden_vectors.json: sealed content made by a second, independent implementation.

The C++ tests open every vector and, where the nonce is derived, seal the same plaintext again
and expect the very same bytes. Messages are encoded here by hand in the protobuf wire format,
in field-number order, so that the C++ side re-serializes them to the same bytes.

Run:  /usr/bin/python3 make_golden_vectors.py > golden_vectors.json
Needs python3-cryptography; zlib comes with Python.
"""

import hashlib
import hmac
import json
import sys
import zlib

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

COMPRESS_FROM = 1024  # serialized messages of this many bytes or more are tried with DEFLATE


# --- protobuf wire format -------------------------------------------------------------------

def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def field_varint(number, value):
    return varint(number << 3) + varint(value)


def field_bytes(number, value):
    if isinstance(value, str):
        value = value.encode("utf-8")
    return varint((number << 3) | 2) + varint(len(value)) + value


# --- sealing --------------------------------------------------------------------------------

def join(parts):
    for p in parts:
        assert p and "\0" not in p
    return b"\0".join(p.encode("utf-8") for p in parts)


def hkdf(key, info):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=info).derive(key)


def raw_deflate(data):
    c = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
    return c.compress(data) + c.flush()


def seal(key, epoch, labels, data, plaintext, random_nonce=None):
    payload, compression = plaintext, 0
    if len(plaintext) >= COMPRESS_FROM:
        deflated = raw_deflate(plaintext)
        if len(deflated) < len(plaintext):
            payload, compression = deflated, 1
    aad = join(data)
    if random_nonce is None:
        nonce_key = hkdf(key, join(labels + ["nonce"]))
        nonce = hmac.new(nonce_key, aad + b"\0" + payload, hashlib.sha256).digest()[:12]
    else:
        nonce = random_nonce
    ciphertext = AESGCM(hkdf(key, join(labels))).encrypt(nonce, payload, aad)
    return {"key_epoch": epoch, "nonce": nonce.hex(), "ciphertext": ciphertext.hex(),
            "compression": compression}


def pseudo_random(seed, length):
    out = bytearray()
    block = seed.encode()
    while len(out) < length:
        block = hashlib.sha256(block).digest()
        out += block
    return bytes(out[:length])


# --- the vectors ----------------------------------------------------------------------------

KEYS = {
    1: bytes(range(32)),
    2: hashlib.sha256(b"content key of epoch 2").digest(),
}

HISTORY_ID = "01JB8Z5N4W3X2Y1V0T9S8R7Q6P"
THREAD_ID = "thread-7f3a"
EVENT_ID = "5b0c2d8e-4f61-4a7b-9c3d-2e1f0a9b8c7d"


def timestamp(seconds, nanos):
    # proto3 leaves zero values out
    return (field_varint(1, seconds) if seconds else b"") + (field_varint(2, nanos) if nanos else b"")


def vectors():
    out = []

    def add(name, scope, args, message_type, plaintext, epoch=2, random_nonce=None):
        labels, data = SCOPES[scope](*args)
        out.append({
            "name": name,
            "scope": scope,
            "scope_args": list(args),
            "label_parts": labels,
            "data_parts": data,
            "message_type": message_type,
            "plaintext": plaintext.hex(),
            "nonce_mode": "derived" if random_nonce is None else "random",
            "sealed": seal(KEYS[epoch], epoch, labels, data, plaintext, random_nonce),
        })

    # Live intent: a ChannelMessage holding only a session_pin_intent (89).
    pin = field_bytes(1, HISTORY_ID) + field_varint(2, 1)
    add("live intent, derived nonce", "live_intent", ["01JB8Z6A0000000000000SENDR", EVENT_ID],
        "pubsub.v1.ChannelMessage", field_bytes(89, pin))
    add("live intent, random nonce", "live_intent",
        ["01JB8Z6A0000000000000SENDR", "01JB8Z7B0000000000000EVENT"],
        "pubsub.v1.ChannelMessage", field_bytes(89, pin),
        random_nonce=bytes.fromhex("a1b2c3d4e5f60718293a4b5c"))

    # History item: a session error.
    error = field_bytes(1, "wf-1") + field_bytes(2, HISTORY_ID) + field_bytes(3, "model quota exhausted")
    item = (field_bytes(1, "01JB8Z5P0000000000000ITEM1") + field_bytes(2, timestamp(1730000000, 5))
            + field_bytes(11, field_bytes(1, error) + field_bytes(2, HISTORY_ID)))
    add("history item, small", "history_item", [HISTORY_ID, "01JB8Z5P0000000000000ITEM1"],
        "pubsub.v1.SessionHistoryItem", item)

    # History item that compresses: a long chat summary.
    summary_text = "The user asked for a migration plan. " * 60
    item = (field_bytes(1, "01JB8Z5P0000000000000ITEM2") + field_bytes(2, timestamp(1730000100, 0))
            + field_bytes(12, field_bytes(1, summary_text) + field_bytes(2, "Migration plan")
                          + field_bytes(3, HISTORY_ID)))
    add("history item, deflated", "history_item", [HISTORY_ID, "01JB8Z5P0000000000000ITEM2"],
        "pubsub.v1.SessionHistoryItem", item)

    # Epoch 1, to show the epoch selects the key.
    add("history item, older epoch", "history_item", [HISTORY_ID, "01JB8Z5P0000000000000ITEM1"],
        "pubsub.v1.SessionHistoryItem", field_bytes(1, "01JB8Z5P0000000000000ITEM1"), epoch=1)

    # History summary: histories.v1.HistoryItem holding only short_summary (12).
    add("history summary", "history_summary", [HISTORY_ID], "histories.v1.HistoryItem",
        field_bytes(12, "Plan the database migration"))

    # Coding labels: CodingSessionMetadata with title (3) and name (6).
    add("coding labels", "coding_labels", [HISTORY_ID], "common.v1.CodingSessionMetadata",
        field_bytes(3, "Fix the flaky login test") + field_bytes(6, "login-fix"))

    # Coding event: an assistant message.
    def event_head(sequence, revision):
        return (field_bytes(1, HISTORY_ID) + field_bytes(2, THREAD_ID) + field_bytes(3, EVENT_ID)
                + field_varint(4, sequence) + field_varint(5, revision))

    message = (field_bytes(1, "msg_01") + field_varint(2, 2)
               + field_bytes(3, "Done: the test is fixed.") + field_varint(6, 1))
    add("coding event", "coding_event", [HISTORY_ID, THREAD_ID, EVENT_ID, 42, 3],
        "pubsub.v1.CodingThreadEvent", event_head(42, 3) + field_bytes(9, message))

    # Coding event that compresses.
    message = (field_bytes(1, "msg_02") + field_varint(2, 2)
               + field_bytes(3, "All tests pass now. " * 80) + field_varint(6, 1))
    add("coding event, deflated", "coding_event", [HISTORY_ID, THREAD_ID, EVENT_ID, 43, 1],
        "pubsub.v1.CodingThreadEvent", event_head(43, 1) + field_bytes(9, message))

    # Coding tool details: a CodingTool with output (4) and output_image_media_ids (6).
    tool = field_bytes(4, "ok\n3 passed") + field_bytes(6, "media-a") + field_bytes(6, "media-b")
    add("coding tool details", "coding_tool_details", [HISTORY_ID, THREAD_ID, EVENT_ID, 42, 3],
        "pubsub.v1.CodingTool", tool)

    # Context message: an LLMChatMessage (role 1, content 2).
    add("context message", "context_message", [], "llm.v1.LLMChatMessage",
        field_varint(1, 1) + field_bytes(2, "Summarise the meeting notes."))

    # A message of 1,024 bytes or more that does not shrink: an inline attachment of
    # pseudo-random bytes, content.parts.attachment.inline_data.data.
    blob = pseudo_random("incompressible", 1500)
    attachment = field_bytes(2, field_bytes(1, blob) + field_bytes(2, "application/octet-stream"))
    chat = field_varint(1, 1) + field_bytes(5, field_bytes(1, field_bytes(2, attachment)))
    add("context message, incompressible", "context_message", [], "llm.v1.LLMChatMessage", chat)

    return out


SCOPES = {
    "live_intent": lambda sender, event: (["direri live v1"], ["message", sender, event]),
    "history_item": lambda history, item: (["direri history v1", history], ["item", item]),
    "history_summary": lambda history: (["direri history v1", history], ["summary"]),
    "coding_labels": lambda history: (["direri history v1", history], ["labels"]),
    "coding_event": lambda history, thread, event, seq, rev: (
        ["direri history v1", history], ["event", thread, event, str(seq), str(rev)]),
    "coding_tool_details": lambda history, thread, event, seq, rev: (
        ["direri history v1", history], ["details", thread, event, str(seq), str(rev)]),
    "context_message": lambda: (["direri context v1"], ["message"]),
}


def main():
    fixture = {
        "keys": [{"epoch": e, "key": k.hex()} for e, k in sorted(KEYS.items())],
        "vectors": vectors(),
    }
    json.dump(fixture, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
