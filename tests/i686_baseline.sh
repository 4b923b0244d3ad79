#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that a 32-bit x86 PROGRAM holds no instruction that an i686-class
# CPU lacks, so that it runs on a CPU without SSE: it disassembles PROGRAM
# and fails on any use of an MMX, SSE or AVX register (%mm, %xmm, %ymm,
# %zmm, the AVX-512 masks %k) and on the instructions of later extensions
# that use none (fences, prefetches, non-temporal stores, the MXCSR, POPCNT,
# LZCNT, MOVBE, CRC32, BMI, RDRAND).  Allowed: all of the i686 set itself,
# CMOV and the x87 included; TZCNT, which GCC emits as REP BSF where the
# operand is never zero, and which a CPU without BMI runs as BSF, with the
# same result (the C library's formatted output has it); and, in a static
# binary, the C library's variants of its string and memory routines that
# it chooses at run time according to the CPU (ifunc): they are named after the extension they
# need (__memchr_sse2_bsf, __memcpy_ssse3, __strlen_avx2, ...) and are
# never called on a CPU without it.
#
#   i686_baseline.sh OBJDUMP PROGRAM
set -eu

if [ $# -ne 2 ]; then
	echo "usage: i686_baseline.sh OBJDUMP PROGRAM" >&2
	exit 2
fi

if ! listing=$("$1" -d --no-show-raw-insn "$2"); then
	echo "i686_baseline: cannot disassemble $2" >&2
	exit 1
fi

echo "$listing" | awk -v program="$2" '
	# A function begins: "00001234 <name>:".
	/^[0-9a-f]+ <.*>:$/ {
		function_name = $2
		sub(/^</, "", function_name)
		sub(/>:$/, "", function_name)
		chosen_at_run_time = function_name ~ /_(sse[0-9_]*|ssse3|avx[0-9]*|evex[0-9]*)([_.@]|$)/
		next
	}
	/^ *[0-9a-f]+:\t/ && !chosen_at_run_time {
		instruction = $0
		sub(/^ *[0-9a-f]+:\t/, "", instruction)
		if (instruction ~ /%(x|y|z)?mm[0-9]|%k[0-7]/ ||
		    instruction ~ /^(lfence|mfence|sfence|prefetch[a-z0-9]*|movnti|clflush[a-z]*|ldmxcsr|stmxcsr|popcnt|lzcnt|movbe|crc32[a-z]*|andn|bextr|blsi|blsr|blsmsk|bzhi|pdep|pext|rorx|sarx|shlx|shrx|rdrand|rdseed)( |$)/) {
			printf "%s: beyond i686 in %s: %s\n", program, function_name, instruction
			found++
		}
	}
	END {
		if (found) {
			printf "%s: %d instructions an i686 lacks\n", program, found
			exit 1
		}
		printf "%s: only i686 instructions outside the routines chosen at run time\n", program
	}
' >&2
