#!/usr/bin/env python3
"""Checks that a binary runs on every x86-64 processor: no function uses instructions beyond SSE2
(VEX or EVEX encodings, the 256- and 512-bit registers) except the ones chosen at run time after
asking the processor, namely
  - functions whose (mangled) name contains "avx" (as "avx2" and "avx_lanes" do): our kernels'
    wider builds, and
  - functions that FFTW's archive defines: FFTW picks its own codelets by the processor.

    scripts/check_baseline_isa.py BINARY [FFTW_ARCHIVE]

Needs objdump and nm (binutils). Exits 1 and lists the offending functions when there are any.
"""

import re
import subprocess
import sys

LABEL = re.compile(r"^[0-9a-f]+ <(?P<name>[^>]+)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+(?P<mnemonic>\S+)\s*(?P<operands>.*)$")
WIDE_REGISTER = re.compile(r"%[yz]mm\d+|%k[0-7]\b")
VECTOR_REGISTER = re.compile(r"%[xyz]mm\d+")


def needs_more_than_sse2(mnemonic, operands):
    if WIDE_REGISTER.search(operands):
        return True
    # VEX and EVEX forms of the SSE instructions all start with "v" and use vector registers.
    return mnemonic.startswith("v") and VECTOR_REGISTER.search(operands) is not None


def archive_symbols(archive):
    out = subprocess.run(["nm", "--defined-only", archive], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            names.add(parts[2])
    return names


def offending_functions(binary, allowed):
    disassembly = subprocess.Popen(["objdump", "-d", "--no-show-raw-insn", binary], stdout=subprocess.PIPE, text=True)
    offenders = {}
    function = None
    for line in disassembly.stdout:
        # Millions of lines: the cheap tests first. A label ends in ">:", and only an instruction
        # on vector or mask registers can need more than SSE2.
        if line.rstrip().endswith(">:"):
            label = LABEL.match(line)
            if label:
                function = label.group("name")
                continue
        if "mm" not in line and "%k" not in line:
            continue
        if function is None or "avx" in function or function in allowed:
            continue
        instruction = INSTRUCTION.match(line)
        if instruction and needs_more_than_sse2(instruction.group("mnemonic"), instruction.group("operands")):
            offenders.setdefault(function, line.strip())
    if disassembly.wait() != 0:
        raise SystemExit(f"objdump failed on {binary}")
    return offenders


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    allowed = archive_symbols(sys.argv[2]) if len(sys.argv) == 3 else set()
    offenders = offending_functions(sys.argv[1], allowed)
    for function, first in sorted(offenders.items()):
        print(f"{function}: {first}")
    if offenders:
        print(f"{len(offenders)} function(s) need more than SSE2 without a run-time choice")
        return 1
    print(f"{sys.argv[1]}: only run-time chosen code goes beyond SSE2")
    return 0


if __name__ == "__main__":
    sys.exit(main())
