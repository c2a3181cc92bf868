#!/usr/bin/env python3
"""Writes x86-64 assembly that binds a shared library on first call instead of at start-up.

Every function the library exports gets a hidden stand-in of the same name that jumps through a
slot; each slot first points at a binder that opens the library (app/lazy_binding.cpp), looks the
real function up, stores it in the slot and goes on into it with the caller's arguments intact.
A program whose code paths never call into the library never loads it, nor what it depends on.

usage: lazy_library.py LIBRARY NAME OUTPUT.S [SKIP...]
SKIP: files of names already given stand-ins for another library, one a line (those are left out).
"""
import subprocess
import sys


def exported_functions(library):
    listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True,
                             text=True).stdout
    names = []
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in ("T", "W", "i") and "@" not in fields[2]:
            names.append(fields[2])
    return sorted(set(names))


def soname(library):
    dynamic = subprocess.run(["objdump", "-p", library], check=True, capture_output=True, text=True).stdout
    for line in dynamic.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "SONAME":
            return fields[1]
    raise SystemExit(f"{library} has no SONAME")


def main():
    library, name, output, *skip_files = sys.argv[1:]
    skip = set()
    for path in skip_files:
        with open(path, encoding="utf-8") as file:
            skip.update(line.strip() for line in file)
    functions = [function for function in exported_functions(library) if function not in skip]
    prefix = f"arena_lazy_{name}"
    lines = [f"# Stand-ins for the functions of {soname(library)}, bound on first call.",
             "    .section .rodata",
             f"{prefix}_soname:",
             f'    .asciz "{soname(library)}"']
    for index, function in enumerate(functions):
        lines += [f"{prefix}_name_{index}:", f'    .asciz "{function}"']
    lines += ["    .data", "    .p2align 3", f"{prefix}_names:"]
    lines += [f"    .quad {prefix}_name_{index}" for index in range(len(functions))]
    lines += [f"{prefix}_slots:"]
    lines += [f"    .quad {prefix}_bind_{index}" for index in range(len(functions))]
    # The library's record, as LazyLibrary in app/lazy_binding.cpp reads it.
    lines += [f"{prefix}:", f"    .quad {prefix}_soname", f"    .quad {prefix}_names", f"    .quad {prefix}_slots",
              "    .quad 0", "    .text"]
    for index, function in enumerate(functions):
        lines += [f"    .globl {function}", f"    .hidden {function}", f"    .type {function}, @function",
                  f"{function}:", f"    jmp *{prefix}_slots+{8 * index}(%rip)",
                  f"{prefix}_bind_{index}:", f"    pushq ${index}", f"    jmp {prefix}_bind"]
    # On entry the index is on top of the stack, above the caller's return address. Every
    # register that can carry an argument is kept, then the stack is 16-byte aligned for the call.
    registers = ["rdi", "rsi", "rdx", "rcx", "r8", "r9", "rax", "r10"]
    lines += [f"{prefix}_bind:"]
    lines += [f"    pushq %{register}" for register in registers]
    lines += ["    subq $128, %rsp"]
    lines += [f"    movdqu %xmm{i}, {16 * i}(%rsp)" for i in range(8)]
    lines += [f"    leaq {prefix}(%rip), %rdi", f"    movq {128 + 8 * len(registers)}(%rsp), %rsi",
              "    call arena_lazy_bind@PLT", "    movq %rax, %r11"]
    lines += [f"    movdqu {16 * i}(%rsp), %xmm{i}" for i in range(8)]
    lines += ["    addq $128, %rsp"]
    lines += [f"    popq %{register}" for register in reversed(registers)]
    lines += ["    addq $8, %rsp", "    jmp *%r11", '    .section .note.GNU-stack,"",@progbits', ""]
    with open(output, "w", encoding="utf-8") as file:
        file.write("\n".join(lines))
    with open(output + ".names", "w", encoding="utf-8") as file:
        file.write("\n".join(functions) + "\n")


if __name__ == "__main__":
    main()
