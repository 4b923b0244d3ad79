#!/bin/sh
# SPDX-License-Identifier: MIT
# Boots an emulated PC with SeaBIOS and PCI functions in several slots and
# behind a bridge, lets their drivers bind and their functions raise
# interrupts, and brings back what shows how the guest's kernel routed
# them: lspci's dumps, /proc/interrupts, the kernel log with the routing
# code's debugging on, the kernel command line, the ACPI tables, and the
# BIOS window (64 KiB at 0xF0000) taken from the same boot through the
# QEMU monitor.  Optionally runs a given binary in the guest too.
#
#   links_vm.sh [--i386 CACHE] [--run BINARY ARGS] CONFIG OUTDIR
#
# CONFIG is one of
#   pc-pirq     pc,  acpi=off noapic  (Linux routes through the table)
#   pc-mptable  pc,  acpi=off         (the MP table decides)
#   q35-pirq    q35, acpi=off noapic
#   q35-acpi    q35, the kernel's default command line
#   pc-acpi     pc,  noapic           (ACPI routes, in its PIC model)
#   q35-acpi-links
#               q35, pci=nomsi        (ACPI routes, on the I/O APIC, every
#                                      function on its pin)
#   pc-apic     pc,  the kernel's defaults (ACPI on the I/O APIC), without
#               the AC'97 driver (snd-intel8x0): a function left disabled
#   q35-mptable q35, acpi=off         (the MP table decides)
#   q35-nomsi   q35, pci=nomsi        (ACPI on the I/O APIC, no MSI)
#   qboot       pc with qboot (no routing table), the kernel's defaults
#   qboot-mptable
#               pc with qboot, acpi=off
# pc-acpi, q35-acpi-links and qboot also give the guest ACPICA's acpiexec
# and iasl at /usr/bin, which quelbar-links --acpi runs.  Every boot logs the
# table's routing code and ACPI's PCI IRQ lookups (each pin's _PRT entry,
# each link device's possible IRQs).
#
# OUTDIR receives:
#   bios.bin          the BIOS window
#   lspci-xxx.txt     lspci -xxx (as root: the first 256 bytes of each function)
#   lspci-x.txt       lspci -x (the first 64 bytes)
#   lspci-nn.txt      lspci -nn
#   lspci-vv.txt      lspci -nnvv, for a reader
#   lspci-tree.txt    lspci -tv
#   pci-irqs.txt      each function's sysfs irq and msi_irqs
#   pci-enable.txt    each function's sysfs enable, "DEVICE N"
#   interrupts-before.txt
#                     /proc/interrupts, with the drivers loaded and the
#                     interfaces up, before the traffic
#   interrupts.txt    /proc/interrupts, after the traffic and some seconds
#   traffic.txt       what the traffic did, a line for each network
#                     interface, "net IFACE DEVICE TX-BEFORE TX-AFTER" (its
#                     tx_packets around the pings), and for each disk,
#                     "disk NAME DEVICE finished|hung" (whether direct reads
#                     of it ended within 10 seconds)
#   dmesg.txt         the kernel log, read after that
#   cmdline.txt       /proc/cmdline
#   modules.txt       the modules loaded, in order, and what insmod said
#   acpi-tables.tar   /sys/firmware/acpi/tables, where the guest has them
#   qemu.txt          the QEMU arguments of the machine and its devices
#   console.log       the guest's serial console
# With --run, BINARY (static or dynamic; its libraries are copied) runs in
# the guest once for each line of the file ARGS, the line's words its
# arguments, as root and as uid 65534; OUTDIR receives run.N.root.stdout,
# .stderr and .status and run.N.nobody.* for line N, and run.args.
#
# The guest is a PC of the host's kind with the host's kernel, its modules
# (/lib/modules/VERSION, VERSION from the kernel's file name
# vmlinuz-VERSION), busybox, setpriv, lspci and /usr/share/misc/pci.ids
# (and acpiexec and iasl for pc-acpi, q35-acpi-links and qboot).
# With --i386 it is the 32-bit PC of run_vm.sh, and the kernel, its
# modules, busybox, setpriv, lspci, acpiexec, iasl and their libraries
# come from CACHE, as fetch_i386.sh leaves it; pci.ids is the host's where
# it has one.
# Environment: QUELBAR_VM_KERNEL, QUELBAR_VM_TIMEOUT, QEMU, as vm_lib.sh
# says.
set -eu

usage() {
	echo "usage: links_vm.sh [--i386 CACHE] [--run BINARY ARGS] pc-pirq|pc-mptable|q35-pirq|q35-acpi|pc-acpi|q35-acpi-links|pc-apic|q35-mptable|q35-nomsi|qboot|qboot-mptable OUTDIR" >&2
	exit 2
}
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/vm_lib.sh"
vm_name=links_vm
vm_cache_option "$@" || usage
shift "$vm_shift"
run_bin=
run_args=
if [ "${1-}" = --run ]; then
	[ $# -ge 3 ] || usage
	run_bin=$2
	run_args=$3
	shift 3
fi
[ $# -eq 2 ] || usage
config=$1
vm_outdir=$2

# The kernel's debugging lines of the PCI IRQ routing through the table
# and of ACPI's (the _PRT entry of each pin the kernel looks up, and each
# link device's possible and chosen IRQs), kept in a log large enough for
# all of them.
debug='loglevel=8 log_buf_len=4M dyndbg="file arch/x86/pci/irq.c +p; file drivers/acpi/pci_irq.c +p; file drivers/acpi/pci_link.c +p"'
acpica=
firmware=
nodriver=
case $config in
pc-pirq) machine=pc append="acpi=off noapic" ;;
pc-mptable) machine=pc append="acpi=off" ;;
q35-pirq) machine=q35 append="acpi=off noapic" ;;
q35-acpi) machine=q35 append= ;;
pc-acpi) machine=pc acpica=yes append=noapic ;;
q35-acpi-links) machine=q35 acpica=yes append=pci=nomsi ;;
pc-apic) machine=pc nodriver=snd-intel8x0 append= ;;
q35-mptable) machine=q35 append="acpi=off" ;;
q35-nomsi) machine=q35 append="pci=nomsi" ;;
qboot) machine=pc firmware=/usr/share/qemu/qboot.rom acpica=yes append= ;;
qboot-mptable) machine=pc firmware=/usr/share/qemu/qboot.rom append="acpi=off" ;;
*) usage ;;
esac

vm_find_tools
if [ -n "$vm_cache" ]; then
	lspci=$vm_cache/usr/bin/lspci
	[ -x "$lspci" ] || vm_die "$lspci missing (fetch_i386.sh)"
else
	lspci=$(command -v lspci) || vm_die "lspci not found (Debian package pciutils)"
fi
if [ -n "$acpica" ]; then
	for tool in acpiexec iasl; do
		[ -x "$vm_cache/usr/bin/$tool" ] ||
			vm_die "$vm_cache/usr/bin/$tool missing (Debian package acpica-tools${vm_cache:+, fetch_i386.sh})"
	done
fi
pciids=$vm_cache/usr/share/misc/pci.ids
[ -r /usr/share/misc/pci.ids ] && pciids=/usr/share/misc/pci.ids
[ -r "$pciids" ] || vm_die "$pciids missing (Debian package pci.ids)"
version=${vm_kernel##*/vmlinuz-}
moddir=$vm_cache/lib/modules/$version
[ -d "$moddir" ] || vm_die "no $moddir for the kernel $vm_kernel"
command -v modprobe >/dev/null || vm_die "modprobe (kmod) not found"
if [ -n "$run_bin" ]; then
	[ -x "$run_bin" ] || vm_die "not an executable: $run_bin"
	[ -r "$run_args" ] || vm_die "cannot read $run_args"
fi
[ -z "$firmware" ] || [ -r "$firmware" ] || vm_die "$firmware missing (Debian package qemu-system-data)"
mkdir -p "$vm_outdir"

# --- the machine -----------------------------------------------------------
# links_machines.sh says which functions each machine has.
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/links_machines.sh"
{
	links_machine_args "$machine"
	[ -z "$firmware" ] || echo "-bios $firmware"
} >"$vm_outdir/qemu.txt"

# The drivers of those functions, and of the chipset's, but the one the
# configuration leaves out.
modules="e1000 virtio_pci virtio_net virtio_blk snd-hda-intel
	snd-hda-codec-generic snd-intel8x0"
case $machine in
pc) modules="$modules ata_piix" ;;
q35) modules="$modules ahci i2c-i801 lpc_ich uhci-hcd ehci-pci" ;;
esac
if [ -n "$nodriver" ]; then
	# shellcheck disable=SC2086 # the list is meant to split into words
	modules=$(printf '%s\n' $modules | grep -vx -- "$nodriver" | tr '\n' ' ')
fi

# --- initramfs -------------------------------------------------------------
vm_make_root
vm_copy_bin "$lspci" /usr/bin/lspci
mkdir -p "$vm_root/usr/share/misc"
cp "$pciids" "$vm_root/usr/share/misc/pci.ids"
if [ -n "$acpica" ]; then
	vm_copy_bin "$vm_cache/usr/bin/acpiexec" /usr/bin/acpiexec
	vm_copy_bin "$vm_cache/usr/bin/iasl" /usr/bin/iasl
fi

# Each module with those it needs before it, in the order to load them.
copy_modules() {
	# shellcheck disable=SC2086 # the list is meant to split into words
	modprobe -a -d "${vm_cache:-/}" -S "$version" --show-depends $modules |
		awk '$1 == "insmod" && !seen[$2]++ { print $2 }' |
		while read -r ko; do
			inside=/lib/modules/${ko#*/lib/modules/"$version"/}
			mkdir -p "$vm_root$(dirname "$inside")"
			cp "$ko" "$vm_root$inside"
			echo "$inside"
		done >"$vm_root/lib/modules.order"
}
copy_modules

if [ -n "$run_bin" ]; then
	vm_copy_bin "$run_bin" "/usr/local/bin/${run_bin##*/}"
	echo "${run_bin##*/}" >"$vm_root/lib/run.name"
	cp "$run_args" "$vm_root/lib/run.args"
	cp "$run_args" "$vm_outdir/run.args"
fi

cat >"$vm_root/init" <<'EOF'
#!/bin/busybox sh
# Guest side: load the drivers, make the functions work, collect what the
# kernel did, send it to the host, then wait for its word to power off.
. /lib/vm_guest.sh
vm_guest_start
cd /tmp

# virtio_blk probes its disks in the background, and last: where a disk's
# interrupts are lost, reading its partition table never ends, and every
# later insmod would wait for that probe; the boot must go on to show it.
load_modules() {
	while read -r ko; do
		case $ko in
		*/virtio_blk.ko) last=$ko ;;
		*)
			echo "insmod $ko"
			insmod "$ko" 2>&1
			;;
		esac
	done </lib/modules.order >modules.txt
	echo "insmod $last async_probe=1" >>modules.txt
	insmod "$last" async_probe=1 >>modules.txt 2>&1
}

# each_interface COMMAND: runs COMMAND IFACE N for each interface but lo,
# the Nth.  Each has a network of its own, 10.0.N.0/24, that nothing
# answers on, so that pinging it sends ARP requests out of that interface.
each_interface() {
	n=0
	for dev in /sys/class/net/*; do
		iface=${dev##*/}
		[ "$iface" = lo ] && continue
		n=$((n + 1))
		"$1" "$iface" "$n"
	done
}
bring_up() {
	ip link set "$1" up
	ip addr add "10.0.$2.1/24" dev "$1"
}
ping_network() {
	ping -c 3 -W 1 -I "$1" "10.0.$2.2" >/dev/null 2>&1 &
	ping_pids="$ping_pids $!"
}
# The PCI function (DDDD:BB:DD.F) under a /sys/class/net or /sys/block
# entry: the last one on the path of its device link.
pci_function() {
	readlink -f "$1/device" | tr '/' '\n' |
		grep -E '^[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\.[0-7]$' | tail -n 1
}
tx_packets() { cat "/sys/class/net/$1/statistics/tx_packets"; }
# Each disk read directly (past the page cache, so that each read is a
# request its interrupt ends), in the background; a read whose interrupt
# is lost never ends, and cannot be killed.
read_disks() {
	for disk in /sys/block/vd*; do
		[ -e "$disk" ] || continue
		name=${disk##*/}
		(dd if="/dev/$name" of=/dev/null bs=4096 count=64 iflag=direct 2>/dev/null &&
			echo "$name" >>disks-done) &
	done
}
# Waits up to 10 seconds for the reads (a few milliseconds where their
# interrupts are heard, even on a PC slowed by a loaded host), then tells
# which ended.
disks_result() {
	i=0
	while [ $i -lt 50 ]; do
		[ "$(wc -l <disks-done 2>/dev/null || echo 0)" -ge "$(ls -d /sys/block/vd* 2>/dev/null | wc -l)" ] && break
		sleep 0.2
		i=$((i + 1))
	done
	for disk in /sys/block/vd*; do
		[ -e "$disk" ] || continue
		name=${disk##*/}
		result=hung
		grep -qx "$name" disks-done 2>/dev/null && result=finished
		echo "disk $name $(pci_function "$disk") $result"
	done
}
net_before() { echo "$1 $(tx_packets "$1")" >>tx-before; }
net_result() {
	before=$(awk -v i="$1" '$1 == i { print $2 }' tx-before)
	echo "net $1 $(pci_function "/sys/class/net/$1") $before $(tx_packets "$1")"
}
# The pings end by themselves (-W), and are waited for; the disks' reads
# by disks_result, which does not wait for one that hangs.
make_traffic() {
	cat /proc/interrupts >interrupts-before.txt
	each_interface net_before
	read_disks
	ping_pids=
	each_interface ping_network
	# shellcheck disable=SC2086 # one pid a word
	wait $ping_pids
	{
		each_interface net_result
		disks_result
	} >traffic.txt
}

pci_irqs() {
	for dev in /sys/bus/pci/devices/*; do
		echo "${dev##*/} irq=$(cat "$dev/irq") msi_irqs=$(ls "$dev/msi_irqs" 2>/dev/null | tr '\n' ' ')"
	done
}
pci_enable() {
	for dev in /sys/bus/pci/devices/*; do
		echo "${dev##*/} $(cat "$dev/enable")"
	done
}

# Copied through cat: sysfs reads the tables on open, and tar would take
# their sizes from stat.
acpi_tables() {
	[ -d /sys/firmware/acpi/tables ] || return 0
	(cd /sys/firmware/acpi && find tables -type f) | while read -r t; do
		mkdir -p "acpi/$(dirname "$t")"
		cat "/sys/firmware/acpi/$t" >"acpi/$t"
	done
	tar -cf acpi-tables.tar acpi
}

# Each argument set on its own line; the words are the arguments.  The
# binary is found through PATH, so that it sees its own name as argv[0],
# as when a user types it.
run_under_test() {
	[ -e /lib/run.name ] || return 0
	read -r name </lib/run.name
	n=0
	while read -r line; do
		n=$((n + 1))
		# shellcheck disable=SC2086 # the line is meant to split into words
		PATH=/usr/local/bin:$PATH "$name" $line \
			>run.$n.root.stdout 2>run.$n.root.stderr
		echo $? >run.$n.root.status
		# shellcheck disable=SC2086 # the line is meant to split into words
		PATH=/usr/local/bin:$PATH /usr/local/bin/setpriv --reuid=65534 \
			--regid=65534 --clear-groups "$name" $line \
			>run.$n.nobody.stdout 2>run.$n.nobody.stderr
		echo $? >run.$n.nobody.status
	done </lib/run.args
}

# A line asserted that no driver claims takes the kernel 100,000
# interrupts, and on a PC slowed by a loaded host up to half a
# minute, to notice ("irq N: nobody cared").  On a boot meant to lose
# interrupts (/lib/storm-wait holds how many seconds), wait for the kernel
# to say so, or for that long; on any other, three seconds for the
# traffic's last interrupts.
settle() {
	sleep 3
	storm_seconds=$(cat /lib/storm-wait 2>/dev/null || echo 0)
	i=0
	while [ $i -lt $((storm_seconds * 2)) ] && ! dmesg -s 4194304 | grep -q 'nobody cared'; do
		sleep 0.5
		i=$((i + 1))
	done
}

load_modules
sleep 1
each_interface bring_up
make_traffic
settle
cat /proc/interrupts >interrupts.txt
/usr/bin/lspci -xxx >lspci-xxx.txt
/usr/bin/lspci -x >lspci-x.txt
/usr/bin/lspci -nn >lspci-nn.txt
/usr/bin/lspci -nnvv >lspci-vv.txt 2>&1
/usr/bin/lspci -tv >lspci-tree.txt
pci_irqs >pci-irqs.txt
pci_enable >pci-enable.txt
cat /proc/cmdline >cmdline.txt
acpi_tables
run_under_test
dmesg -s 4194304 >dmesg.txt

vm_guest_send *.txt
[ -e acpi-tables.tar ] && vm_guest_send acpi-tables.tar
for f in run.*; do [ -e "$f" ] && vm_guest_send "$f"; done
vm_guest_finish
EOF
# The boots meant to lose interrupts wait for the kernel to notice.
case $config in
pc-mptable | q35-mptable) echo 30 >"$vm_root/lib/storm-wait" ;;
esac
vm_pack

# --- boot ------------------------------------------------------------------
head -c 1048576 /dev/zero >"$vm_work/disk.raw"
# shellcheck disable=SC2046 # qemu.txt holds words to split
vm_boot "$config" "panic=-1 $debug${append:+ $append}" \
	$(sed "s|DISK|$vm_work/disk.raw|" "$vm_outdir/qemu.txt")

# --- results ---------------------------------------------------------------
# shellcheck disable=SC2046 # one name a line, none with blanks
vm_receive $(vm_sent_files)
cp "$vm_work/bios.bin" "$vm_work/console.log" "$vm_outdir/"
echo "links_vm: $config: booted and back in $(($(date +%s) - vm_start))s" >&2
