// The small host objects every interface uses: the string a method writes its text through, the
// abort flag, byte streams and bit masks. The component calls them; the player (or whoever owns
// the object) implements them.
#pragma once

#include "sdk/platform_types.h"

#include <cstddef>
#include <cstdint>

// Receives UTF-8 text.
class string_receiver {
 public:
  // len bytes of text, or up to its NUL when len is SIZE_MAX.
  virtual void add_string(const char* text, size_t len) = 0;

 protected:
  ~string_receiver() = default;
};

// The player's string object (UTF-8). A method writes its result through set_string.
class string_base : public string_receiver {
 public:
  virtual const char* get_ptr() const = 0;
  virtual void set_string(const char* text, size_t len) = 0;
  virtual void truncate(size_t len) = 0;
  virtual size_t get_length() const = 0;
  virtual char* lock_buffer(size_t len) = 0;
  virtual void unlock_buffer() = 0;

 protected:
  ~string_base() = default;
};

// Tells a long operation to stop. Test is_aborting(); nothing here throws.
class abort_callback {
 public:
  virtual bool is_aborting() const = 0;
  virtual HANDLE get_abort_event() const = 0;

 protected:
  ~abort_callback() = default;
};

// Never aborts: for the legacy calls that have no abort object of their own.
class abort_callback_never final : public abort_callback {
 public:
  bool is_aborting() const override { return false; }
  HANDLE get_abort_event() const override { return nullptr; }
};

// Byte streams of the player. Both throw (the player's exceptions) on error or abort, so a
// component calls them only where a failure may end the operation anyway.
class stream_reader {
 public:
  virtual size_t read(void* buffer, size_t bytes, abort_callback& abort) = 0;  // bytes read
  virtual void read_object(void* buffer, size_t bytes, abort_callback& abort) = 0;
  virtual uint64_t skip(uint64_t bytes, abort_callback& abort) = 0;
  virtual void skip_object(uint64_t bytes, abort_callback& abort) = 0;

 protected:
  ~stream_reader() = default;
};

class stream_writer {
 public:
  virtual void write(const void* buffer, size_t bytes, abort_callback& abort) = 0;

 protected:
  ~stream_writer() = default;
};

// A set of indices, implemented by whoever calls a remove_mask.
class bit_array {
 public:
  virtual bool get(size_t index) const = 0;
  // The first index in [start, start + count) whose bit is value (searching backwards for a
  // negative count), or start + count when there is none.
  virtual size_t find(bool value, size_t start, ptrdiff_t count) const = 0;

 protected:
  ~bit_array() = default;
};

// find() in terms of get(), for the masks below.
inline size_t bit_array_find(const bit_array& mask, bool value, size_t start, ptrdiff_t count) {
  const size_t end = start + count;
  if (count >= 0) {
    for (size_t i = start; i < end; ++i)
      if (mask.get(i) == value) return i;
  } else {
    for (size_t i = start; i != end; --i)
      if (mask.get(i) == value) return i;
  }
  return end;
}

// Every bit the same.
class bit_array_value final : public bit_array {
 public:
  explicit bit_array_value(bool value) : value_(value) {}
  bool get(size_t) const override { return value_; }
  size_t find(bool value, size_t start, ptrdiff_t count) const override {
    return bit_array_find(*this, value, start, count);
  }

 private:
  bool value_;
};

// The bits of an array of count flags; false beyond it.
class bit_array_flags final : public bit_array {
 public:
  bit_array_flags(const bool* flags, size_t count) : flags_(flags), count_(count) {}
  bool get(size_t index) const override { return index < count_ && flags_[index]; }
  size_t find(bool value, size_t start, ptrdiff_t count) const override {
    return bit_array_find(*this, value, start, count);
  }

 private:
  const bool* flags_;
  size_t count_;
};
