// A library's entries bound the first time they are asked for, by the main
// thread alone. A plain flag serves: a function-local static would have the
// compiler guard its initialisation with the C++ runtime's thread-safe
// guard, which brings the runtime's exception code into the executable.
// Objects of this class are constant-initialised, so they need no run-time
// constructor either.
#pragma once

template <typename Entries, Entries (*Bind)()> class BoundOnce {
public:
  const Entries& Get() {
    if (!bound_) {
      entries_ = Bind();
      bound_ = true;
    }
    return entries_;
  }

private:
  Entries entries_{};
  bool bound_ = false;
};
