#!/usr/bin/env python3
"""Writes the C++ source of the update key: the CNG RSA public-key blob of a 3072-bit key.

    update_key_blob.py PUBLIC.pem OUT.cpp

PUBLIC.pem holds only the public half (openssl pkey -pubout). The script refuses a file that
holds a private key, so the private half never passes through the build.
"""
import re
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: update_key_blob.py PUBLIC.pem OUT.cpp")
    pem_path, out_path = sys.argv[1], sys.argv[2]
    with open(pem_path, "r", encoding="ascii") as f:
        pem = f.read()
    if "PRIVATE" in pem:
        sys.exit("refusing a file with a private key: give the public half only")
    text = subprocess.run(["openssl", "rsa", "-pubin", "-in", pem_path, "-noout", "-text"],
                          check=True, capture_output=True, text=True).stdout
    modulus_hex = subprocess.run(["openssl", "rsa", "-pubin", "-in", pem_path, "-noout", "-modulus"],
                                 check=True, capture_output=True, text=True).stdout.strip()
    modulus = bytes.fromhex(modulus_hex.split("=", 1)[1])
    exponent_match = re.search(r"Exponent:\s*(\d+)", text)
    if not exponent_match:
        sys.exit("no exponent found")
    exponent = int(exponent_match.group(1)).to_bytes(3, "big")
    if len(modulus) != 384:
        sys.exit("the key must be RSA-3072 (384-byte modulus), got %d bytes" % len(modulus))
    magic = 0x31415352  # "RSA1", a public key
    header = b"".join(v.to_bytes(4, "little") for v in (magic, 3072, 3, 384, 0, 0))
    blob = header + exponent + modulus
    assert len(blob) == 411
    lines = []
    for i in range(0, len(blob), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in blob[i:i + 16]) + ",")
    source = (
        "// The public half of the update signing key, made by scripts/update_key_blob.py from "
        + pem_path.replace("\\", "/").split("/")[-1] + ".\n"
        "#include \"install/UpdateCrypto.h\"\n\n"
        "extern const unsigned char kUpdatePublicKeyBlob[kUpdateKeyBlobSize] = {\n"
        + "\n".join(lines) + "\n};\n")
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write(source)


if __name__ == "__main__":
    main()
