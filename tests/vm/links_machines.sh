# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# The two emulated PCs of quelbar-links' captures, sourced by links_vm.sh,
# which boots them, and capture_acpi.sh, which takes their firmware's
# tables without booting: the machine and its PCI functions as QEMU
# arguments, so that both see the same PC.
#
# The caller sets vm_cpuopt (empty, or the 32-bit PC's -cpu option) and
# calls links_machine_args pc|q35, which prints the arguments one device a
# line, as qemu.txt keeps them; DISK stands for the disk's raw file.
# shellcheck disable=SC2154 # vm_cpuopt is the caller's

# Both machines: NICs and a disk in slots 3-5, which the firmware's table
# covers, a bridge in slot 6 with four functions behind it (one on each of
# the bridge's pins B, C and D; the virtio NIC at 1.2 with MSI-X, the one at
# 1.3 without; a second disk at 1.5, on pin B too, without MSI-X, so that
# reading it needs its pin's interrupt), and sound in slots the table
# lacks.  Both disks are the same raw file, read-only.  q35 adds a PCI Express
# port in slot 2 with a NIC behind it, and the chipset's USB at 00:1d.
behind_bridge() {
	echo "-device e1000,bus=bridge,addr=1"
	echo "-device virtio-net-pci,bus=bridge,addr=2"
	echo "-device virtio-net-pci,bus=bridge,addr=3,vectors=0"
	echo "-device virtio-blk-pci,drive=disk2,bus=bridge,addr=5,vectors=0"
}
pc_devices() {
	echo "-machine pc -m 256 -smp 1 $vm_cpuopt"
	echo "-device e1000,addr=3"
	echo "-device virtio-net-pci,addr=4"
	echo "-device virtio-blk-pci,drive=disk,addr=5"
	echo "-device pci-bridge,id=bridge,chassis_nr=1,addr=6"
	behind_bridge
	echo "-device ich9-intel-hda,addr=7 -device hda-duplex,audiodev=sound"
	echo "-device AC97,audiodev=sound,addr=8"
}
q35_devices() {
	echo "-machine q35,usb=on -m 256 -smp 1 $vm_cpuopt"
	echo "-device pcie-root-port,id=rport,chassis=2,addr=2,hotplug=off"
	echo "-device virtio-net-pci,bus=rport,vectors=0"
	echo "-device e1000,addr=3"
	echo "-device virtio-net-pci,addr=4"
	echo "-device virtio-blk-pci,drive=disk,addr=5"
	echo "-device pcie-pci-bridge,id=bridge,addr=6"
	behind_bridge
	echo "-device AC97,audiodev=sound,addr=7"
	echo "-device ich9-intel-hda,addr=1b -device hda-duplex,audiodev=sound"
}

# links_machine_args pc|q35: the machine, its devices, the sound backend
# they share and the disks' drives.
links_machine_args() {
	case $1 in
	pc) pc_devices ;;
	q35) q35_devices ;;
	*) return 1 ;;
	esac
	echo "-audiodev none,id=sound"
	echo "-drive file=DISK,format=raw,if=none,id=disk,readonly=on"
	echo "-drive file=DISK,format=raw,if=none,id=disk2,readonly=on"
}
