// SPDX-License-Identifier: MIT
// A file descriptor closed when its owner goes out of scope, on every way
// out of a function that reads through it.
#ifndef QUELBAR_LINKS_IO_OWNED_DESCRIPTOR_H_
#define QUELBAR_LINKS_IO_OWNED_DESCRIPTOR_H_

#include <unistd.h>

class owned_descriptor {
 public:
  // Takes `descriptor`, which may be -1 where opening it failed.
  explicit owned_descriptor(int descriptor) : descriptor_(descriptor) {}
  owned_descriptor(const owned_descriptor&) = delete;
  owned_descriptor& operator=(const owned_descriptor&) = delete;
  owned_descriptor(owned_descriptor&&) = delete;
  owned_descriptor& operator=(owned_descriptor&&) = delete;
  ~owned_descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

#endif  // QUELBAR_LINKS_IO_OWNED_DESCRIPTOR_H_
