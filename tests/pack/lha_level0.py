# Hand-made level-0 LHA headers for the command-line tests (imported by the
# snippets in pack_cli_test.sh).
import struct


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def level0(method, name, data, dos=0x58AF5000):
    body = method + struct.pack('<IIIBB', len(data), len(data), dos, 0x20, 0)
    body += bytes([len(name)]) + name + struct.pack('<H', crc16(data))
    return bytes([len(body), sum(body) & 0xFF]) + body + data
