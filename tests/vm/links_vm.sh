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
#               q35, the kernel's defaults (ACPI routes, on the I/O APIC)
# The last two also log the kernel's ACPI lookups (each pin's _PRT entry,
# each link device's possible IRQs) and give the guest ACPICA's acpiexec
# and iasl at /usr/bin, which quelbar-links --acpi runs.
#
# OUTDIR receives:
#   bios.bin          the BIOS window
#   lspci-xxx.txt     lspci -xxx (as root: the first 256 bytes of each function)
#   lspci-x.txt       lspci -x (the first 64 bytes)
#   lspci-nn.txt      lspci -nn
#   lspci-vv.txt      lspci -nnvv, for a reader
#   lspci-tree.txt    lspci -tv
#   pci-irqs.txt      each function's sysfs irq and msi_irqs
#   interrupts.txt    /proc/interrupts, after some seconds of activity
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
# (and acpiexec and iasl for pc-acpi and q35-acpi-links).
# With --i386 it is the 32-bit PC of run_vm.sh, and the kernel, its
# modules, busybox, setpriv, lspci, acpiexec, iasl and their libraries
# come from CACHE, as fetch_i386.sh leaves it; pci.ids is the host's where
# it has one.
# Environment: QUELBAR_VM_KERNEL, QUELBAR_VM_TIMEOUT, QEMU, as vm_lib.sh
# says.
set -eu

usage() {
	echo "usage: links_vm.sh [--i386 CACHE] [--run BINARY ARGS] pc-pirq|pc-mptable|q35-pirq|q35-acpi|pc-acpi|q35-acpi-links OUTDIR" >&2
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

# The kernel's debugging lines of the PCI IRQ routing, kept in a log large
# enough for all of them.
debug='loglevel=8 log_buf_len=4M dyndbg="file arch/x86/pci/irq.c +p"'
# Those of ACPI's routing besides: the _PRT entry of each pin the kernel
# looks up, and each link device's possible and chosen IRQs.
acpi_debug='loglevel=8 log_buf_len=4M dyndbg="file arch/x86/pci/irq.c +p; file drivers/acpi/pci_irq.c +p; file drivers/acpi/pci_link.c +p"'
acpica=
case $config in
pc-pirq) machine=pc append="acpi=off noapic" ;;
pc-mptable) machine=pc append="acpi=off" ;;
q35-pirq) machine=q35 append="acpi=off noapic" ;;
q35-acpi) machine=q35 append= ;;
pc-acpi) machine=pc debug=$acpi_debug acpica=yes append=noapic ;;
q35-acpi-links) machine=q35 debug=$acpi_debug acpica=yes append= ;;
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
mkdir -p "$vm_outdir"

# --- the machine -----------------------------------------------------------
# links_machines.sh says which functions each machine has.
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/links_machines.sh"
links_machine_args "$machine" >"$vm_outdir/qemu.txt"

# The drivers of those functions, and of the chipset's.
modules="e1000 virtio_pci virtio_net virtio_blk snd-hda-intel
	snd-hda-codec-generic snd-intel8x0"
case $machine in
pc) modules="$modules ata_piix" ;;
q35) modules="$modules ahci i2c-i801 lpc_ich uhci-hcd ehci-pci" ;;
esac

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

load_modules() {
	while read -r ko; do
		echo "insmod $ko"
		insmod "$ko" 2>&1
	done </lib/modules.order >modules.txt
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
}
make_traffic() {
	each_interface ping_network
	for disk in /dev/vd?; do
		[ -b "$disk" ] && dd if="$disk" of=/dev/null bs=4096 count=64 2>/dev/null
	done
	wait
}

pci_irqs() {
	for dev in /sys/bus/pci/devices/*; do
		echo "${dev##*/} irq=$(cat "$dev/irq") msi_irqs=$(ls "$dev/msi_irqs" 2>/dev/null | tr '\n' ' ')"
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
		# shellcheck disable=SC2086
		PATH=/usr/local/bin:$PATH /usr/local/bin/setpriv --reuid=65534 \
			--regid=65534 --clear-groups "$name" $line \
			>run.$n.nobody.stdout 2>run.$n.nobody.stderr
		echo $? >run.$n.nobody.status
	done </lib/run.args
}

load_modules
sleep 1
each_interface bring_up
make_traffic
sleep 3
cat /proc/interrupts >interrupts.txt
/usr/bin/lspci -xxx >lspci-xxx.txt
/usr/bin/lspci -x >lspci-x.txt
/usr/bin/lspci -nn >lspci-nn.txt
/usr/bin/lspci -nnvv >lspci-vv.txt 2>&1
/usr/bin/lspci -tv >lspci-tree.txt
pci_irqs >pci-irqs.txt
cat /proc/cmdline >cmdline.txt
acpi_tables
run_under_test
dmesg -s 4194304 >dmesg.txt

vm_guest_send *.txt
[ -e acpi-tables.tar ] && vm_guest_send acpi-tables.tar
for f in run.*; do [ -e "$f" ] && vm_guest_send "$f"; done
vm_guest_finish
EOF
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
