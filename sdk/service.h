// Services: the root interface of every object the player and a component share by reference
// count, the smart pointer that holds one, and the component side of service registration.
//
// The player is built by another compiler (MSVC), so every interface here is spelled with what
// both compilers lay out alike: scalars, pointers and references, no virtual destructor, no class
// returned by value from a virtual (an explicit out-pointer after `this` instead), overloads
// declared in the order MSVC gives them. No exception may cross between the two: every method a
// component offers catches everything itself.
#pragma once

#include "sdk/platform_types.h"

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

class service_base {
 public:
  // Reference counting: each returns the count after the call.
  virtual int service_release() noexcept = 0;
  virtual int service_add_ref() noexcept = 0;
  // When the object implements the interface cls: writes it into out with one reference added
  // (releasing what out held) and returns true. Every interface of the parent chain answers.
  virtual bool service_query(service_base*& out, const GUID& cls) = 0;

 protected:
  ~service_base() = default;
};

// A by-value smart pointer parameter (the player's calls play_callback::on_playback_new_track and
// on_playback_edited): MSVC passes the pointer itself on x86 and the address of a copy on x64.
// Either way the caller added one reference and the callee releases it.
#ifdef _WIN64
template <class T>
using service_by_value = T**;
#else
template <class T>
using service_by_value = T*;
#endif

// Stores value (with one reference added) into a `ptr<T>&` out-parameter slot, releasing the
// slot's old value.
inline void service_assign(service_base*& slot, service_base* value) {
  if (value) value->service_add_ref();
  if (slot) slot->service_release();
  slot = value;
}

// Holds one reference. One pointer wide, so `slot()` is what a `ptr<T>&` parameter expects.
template <class T>
class service_ptr {
 public:
  service_ptr() = default;
  explicit service_ptr(T* object) : object_(object) {
    if (object_) object_->service_add_ref();
  }
  service_ptr(const service_ptr& other) : service_ptr(other.object_) {}
  service_ptr& operator=(const service_ptr& other) {
    service_ptr copy(other);
    std::swap(object_, copy.object_);
    return *this;
  }
  ~service_ptr() { reset(); }

  // Takes over a reference the caller already owns.
  static service_ptr adopt(T* object) {
    service_ptr held;
    held.object_ = object;
    return held;
  }
  // Takes over the reference of a by-value parameter.
  static service_ptr adopt_by_value(service_by_value<T> argument) {
#ifdef _WIN64
    T* object = *argument;
    *argument = nullptr;
    return adopt(object);
#else
    return adopt(argument);
#endif
  }

  void reset() {
    if (object_) object_->service_release();
    object_ = nullptr;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For a host call that writes a `ptr<T>&` out-parameter.
  T*& slot() { return object_; }
  service_base*& base_slot() { return reinterpret_cast<service_base*&>(object_); }

 private:
  T* object_ = nullptr;
};

// The caller's side of a by-value smart pointer argument: adds the reference the callee releases,
// and on x64 keeps the copy whose address is passed alive for the call's full expression.
template <class T>
class service_argument {
 public:
  explicit service_argument(T* object) : object_(object) { object_->service_add_ref(); }
#ifdef _WIN64
  operator service_by_value<T>() { return &object_; }
#else
  operator service_by_value<T>() { return object_; }
#endif

 private:
  T* object_;
};

// Asks object for interface T (T::class_guid). Null when it does not implement it.
template <class T>
service_ptr<T> service_query_t(service_base* object) {
  service_base* found = nullptr;
  if (!object || !object->service_query(found, T::class_guid)) return {};
  return service_ptr<T>::adopt(static_cast<T*>(found));
}

// ---- Component side ----

namespace service_detail {
// Answers cls when it is I or any interface I derives from (each names its parent_interface).
template <class I, class Object>
bool query_chain(Object* self, service_base*& out, const GUID& cls) {
  if constexpr (std::is_same_v<I, service_base>) {
    return false;
  } else {
    if (cls == I::class_guid) {
      service_assign(out, static_cast<I*>(self));
      return true;
    }
    return query_chain<typename I::parent_interface>(self, out, cls);
  }
}
}  // namespace service_detail

// Every interface names itself: class_guid, interface_type (the interface itself) and
// parent_interface (the one it extends, service_base at the root); an entry-point interface also
// names entry_point, the class its factories are registered under (dsp_entry for dsp_entry_v2).
//
// A heap service, deleted at its last release. T implements an interface (T::interface_type).
template <class T>
class service_impl_t final : public T {
 public:
  using T::T;
  int service_add_ref() noexcept override { return ++count_; }
  int service_release() noexcept override {
    const int left = --count_;
    if (left == 0) delete this;
    return left;
  }
  bool service_query(service_base*& out, const GUID& cls) override {
    try {
      return service_detail::query_chain<typename T::interface_type>(this, out, cls);
    } catch (...) {
      return false;
    }
  }

 private:
  std::atomic<int> count_{0};
};

// A service of static lifetime (owned by its factory): the reference count is not kept.
template <class T>
class service_impl_single_t final : public T {
 public:
  using T::T;
  int service_add_ref() noexcept override { return 1; }
  int service_release() noexcept override { return 1; }
  bool service_query(service_base*& out, const GUID& cls) override {
    try {
      return service_detail::query_chain<typename T::interface_type>(this, out, cls);
    } catch (...) {
      return false;
    }
  }
};

// What the player reads of a component's factory: the vtable pointer with one slot, then two
// data members. A component registers each service with a file-scope static factory; the
// factories link themselves into one list (head: foobar2000_client::get_service_list).
class service_factory_base {
 public:
  // Writes the service into out with one reference added.
  virtual void instance_create(service_base*& out) = 0;

  service_factory_base* const next;  // null at the end of the list
  const GUID* const class_guid;      // the class of the service's entry-point interface

  // The component's list, most recently constructed first.
  static service_factory_base* list_head();

 protected:
  explicit service_factory_base(const GUID& entry_point_class);
  service_factory_base(const service_factory_base&) = delete;
  service_factory_base& operator=(const service_factory_base&) = delete;
  ~service_factory_base() = default;
};

// Holds one instance of T and registers it under its entry-point class. T implements an
// entry-point interface (interface_type, whose entry_point names the class registered).
template <class T>
class service_factory_single_t final : public service_factory_base {
 public:
  service_factory_single_t() : service_factory_base(T::interface_type::entry_point::class_guid) {}
  void instance_create(service_base*& out) override {
    try {
      service_assign(out, static_cast<typename T::interface_type*>(&instance_));
    } catch (...) {
    }
  }
  T& instance() { return instance_; }

 private:
  service_impl_single_t<T> instance_;
};
