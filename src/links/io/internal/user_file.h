// SPDX-License-Identifier: MIT
// The files the user names (-f, -F, --dmesg, --interrupts, --cmdline,
// --acpi-tables), read one way: opened without blocking on a FIFO or a
// device and never as the controlling terminal, judged by the descriptor
// before a byte is read, and read no further than the most each input
// takes.  A device (but /dev/null, an empty file to whoever names it) or
// a directory named by mistake is refused at once, never waited on nor
// read without end; a pipe (`<(journalctl -k)`) is read to its end where
// the input takes one, and a FIFO nobody writes to reads as empty at once.
#ifndef QUELBAR_LINKS_IO_USER_FILE_H_
#define QUELBAR_LINKS_IO_USER_FILE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How much of an input is read: the most bytes, and the option that names
// it, as a refusal of a larger file says them; and whether the file is
// read on past the size its descriptor tells, as a file of /proc, which
// tells 0, must be (/proc/interrupts itself given to --interrupts).  An
// input that /proc/kmsg could be given to must not be: reading it takes
// the kernel's messages from whoever else reads them.  And whether a pipe
// or a FIFO is taken: read to its end, waiting on a writer that has it
// open, where the input is read once by this program (not a dump, which
// libpci opens again by its name).
struct input_limit {
  std::size_t most;
  std::string_view option;  // "--dmesg"
  bool past_size = false;
  bool takes_pipes = false;
};

// `path` opened to be read, without blocking on a FIFO or a device, and
// never as the controlling terminal; -1, errno set, where it cannot be.
int open_to_read(const std::string& path);

// The size of the regular file open as `file`; none for anything else.
std::optional<std::size_t> regular_size(int file);

// Up to `count` bytes of `file` from where it is, fewer at its end; none,
// errno set, where reading fails or no memory can be had for them.
std::optional<std::string> read_up_to(int file, std::size_t count);

// Why a file was not read.
enum class file_fault {
  none,
  system,       // opening or reading failed, or it is a directory: `error`
  not_regular,  // a FIFO, a device, a socket
  too_large,    // past the input's limit
  // /proc/kmsg, in whichever procfs and by whatever name: its reads wait
  // for the kernel's messages and take them from the system's logger.
  kernel_messages,
};

// Why /proc/kmsg is not read, after its name.
inline constexpr const char* kernel_messages_refused =
    "the kernel's message queue: reading it would take messages from the "
    "system's logger";

// What judging a file the user named gave: where it is no fault, the
// regular file's size as its descriptor tells it, or that it is a pipe.
struct file_judgement {
  file_fault fault = file_fault::none;
  int error = 0;  // the errno of file_fault::system
  std::size_t size = 0;
  bool pipe = false;  // a pipe or FIFO, read to its end: `size` is 0
};

// Judges the file open as `file` (-1 where opening failed, errno set): a
// regular file of no more than `limit.most` bytes, and not /proc/kmsg
// (known by procfs's magic number and the inode /proc/kmsg has), or with
// `limit.takes_pipes` a pipe or FIFO, which it sets to block on its reads
// from then on, so that a writer is waited on (a FIFO nobody has open for
// writing reads as empty at once).  A directory is refused in the system's
// words for reading one (EISDIR).
file_judgement judge_file(int file, const input_limit& limit);

// A file the user named, read whole, or why it was not.
struct user_file {
  std::string bytes;
  file_judgement judgement;
  bool read() const { return judgement.fault == file_fault::none; }
};

// Reads the regular file at `path`, all of it, where that is no more than
// `limit.most` bytes; with `limit.past_size`, or for a pipe the input takes,
// on to its end, and refused past `limit.most` bytes all the same.  Memory
// that cannot be had for it fails the read (ENOMEM), as an error of the
// read itself does: never a part taken for the whole.
user_file read_user_file(const std::string& path, const input_limit& limit);

// Why `judgement` refused `path`, in one line without the program's
// prefix: "FILE: No such file or directory", "FILE: not a regular file",
// "FILE: larger than 64 MiB, the most --dmesg reads", "/proc/kmsg: the
// kernel's message queue: ...".
std::string refusal(const std::string& path, const file_judgement& judgement,
                    const input_limit& limit);

#endif  // QUELBAR_LINKS_IO_USER_FILE_H_
